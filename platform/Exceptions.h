// The exception classes of the runtime layer: one base with a message, list errors and
// the stream errors (opening, creating, reading, writing a file).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace stowlark {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class EListError : public Exception {
public:
    using Exception::Exception;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
    EReadError(const std::string& message, std::string reason)
        : EStreamError(message), reason_(std::move(reason)) {}
    // The system's reason ("Input/output error"); empty when there is none to tell.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

}  // namespace stowlark
