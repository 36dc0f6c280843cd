// A new archive file on a medium that takes only so many bytes, for the writer's tests: the
// writes past that room come back short, as on a full disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "zip/ZipStreams.h"

namespace stowlark::testing {

class TLimitedOutput : public TLFNFileStream {
public:
    TLimitedOutput(const std::string& name, int64_t room, int32_t bufferSize)
        : TLFNFileStream(name, fmCreate | fmCreateExclusive, false, bufferSize), room_(room) {}
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t take = std::clamp<int64_t>(room_, 0, count);
        room_ -= take;
        return TLFNFileStream::Write(buffer, take);
    }

private:
    int64_t room_;
};

}  // namespace stowlark::testing
