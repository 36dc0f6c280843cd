// A folder whose path is longer than the system takes (PATH_MAX): it cannot be listed by its
// path, whoever runs the test, root included. Made and removed through descriptors, since no
// call takes the whole path.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace stowlark::testing {

class TooLongPath {
public:
    // Below `folder` (which ends in '/'): a chain of folders with long names, the last of
    // which, `Unlistable()`, holds a file that no walk by path can reach.
    explicit TooLongPath(const std::string& folder) {
        const std::string component(200, 'd');
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        std::string path = folder;
        // Until the path, with its terminating NUL, no longer fits; the parent's still does.
        while (fd >= 0 && path.size() < PATH_MAX) {
            ::mkdirat(fd, component.c_str(), 0755);
            const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
            fds_.push_back(fd);
            fd = next;
            path += component + "/";
        }
        if (fd >= 0) {
            const int file = ::openat(fd, "lost.txt", O_WRONLY | O_CREAT, 0644);
            if (file >= 0) ::close(file);
            fds_.push_back(fd);
        }
        unlistable_ = path;
    }
    ~TooLongPath() {
        // From the bottom up, each folder by its name in the one above it.
        const std::string component(200, 'd');
        if (!fds_.empty()) ::unlinkat(fds_.back(), "lost.txt", 0);
        for (size_t i = fds_.size(); i-- > 0;) {
            if (i + 1 < fds_.size()) ::unlinkat(fds_[i], component.c_str(), AT_REMOVEDIR);
            ::close(fds_[i]);
        }
    }
    TooLongPath(const TooLongPath&) = delete;
    TooLongPath& operator=(const TooLongPath&) = delete;

    // The folder whose path passes the limit, ending in '/'; its parent can still be listed.
    const std::string& Unlistable() const { return unlistable_; }
    // The first folder of the chain, relative to the folder given.
    static std::string FirstName() { return std::string(200, 'd'); }

private:
    std::vector<int> fds_;  // the given folder, then each folder of the chain
    std::string unlistable_;
};

}  // namespace stowlark::testing
