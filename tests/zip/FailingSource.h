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
        return Took(TLFNFileStream::Read(buffer, Allowed(count)));
    }
    int64_t ReadSome(void* buffer, int64_t count) override {
        return Took(TLFNFileStream::ReadSome(buffer, Allowed(count)));
    }

private:
    int64_t Allowed(int64_t count) const {
        if (left_ <= 0)
            throw EReadError("Cannot read file \"" + FileName() + "\". Input/output error",
                             "Input/output error");
        return std::min(count, left_);
    }
    int64_t Took(int64_t n) {
        left_ -= n;
        return n;
    }

    int64_t left_;
};

}  // namespace stowlark::testing
