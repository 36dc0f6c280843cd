// An in-memory stream for the ZIP tests: it counts the calls that reach it and can play a
// medium that runs full after a given number of bytes, or one that fails there with an
// error, as a file does on an I/O error.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace stowlark::testing {

class MemoryStream : public TStream {
public:
    explicit MemoryStream(std::string initial = {}) : data(std::move(initial)) {}

    int64_t Read(void* buffer, int64_t count) override {
        ++reads;
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, size() - position));
        if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    int64_t Write(const void* buffer, int64_t count) override {
        ++writes;
        int64_t n = count;
        if (capacity >= 0 && position + n > capacity) {
            n = std::max<int64_t>(0, capacity - position);
            error = ENOSPC;
        }
        if (position + n > size()) data.resize(static_cast<size_t>(position + n));
        if (n > 0) std::memcpy(data.data() + position, buffer, static_cast<size_t>(n));
        position += n;
        if (n < count && raiseWhenFull) throw EWriteError("Cannot write file. Input/output error");
        return n;
    }
    int64_t Seek(int64_t offset, int origin) override {
        ++seeks;
        position = origin == soFromBeginning ? offset
                   : origin == soFromCurrent ? position + offset
                                             : size() + offset;
        return position;
    }
    int64_t Size() override { return size(); }
    int LastError() const override { return error; }

    int64_t size() const { return static_cast<int64_t>(data.size()); }

    std::string data;
    int64_t position = 0;
    int64_t capacity = -1;       // bytes the medium takes; -1: no limit
    bool raiseWhenFull = false;  // past the capacity: raise EWriteError instead of a short count
    int error = 0;
    int reads = 0, writes = 0, seeks = 0;
};

}  // namespace stowlark::testing
