// A source file that fails part-way through, for the writer's tests: after so many bytes
// every read raises the error a bad sector or a lost network file gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Exceptions.h"
#include "zip/ZipStreams.h"

namespace stowlark::testing {

class TFailingSource : public TLFNFileStream {
public:
    TFailingSource(const std::string& name, int64_t after)
        : TLFNFileStream(name, fmOpenRead, false, 4096), left_(after) {}
    int64_t Read(void* buffer, int64_t count) override {
        if (left_ <= 0)
            throw EReadError("Cannot read file \"" + FileName() + "\". Input/output error",
                             "Input/output error");
        const int64_t n = TLFNFileStream::Read(buffer, std::min(count, left_));
        left_ -= n;
        return n;
    }

private:
    int64_t left_;
};

}  // namespace stowlark::testing
