// A folder on a file system that keeps no user extended attributes, as vfat and exFAT disks
// do: a ramfs mounted for the test. Mounting needs the right to mount; without it the folder
// is empty and the test skips.
#pragma once

#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/Files.h"

namespace stowlark::testing {

class NoAttributesFolder {
public:
    explicit NoAttributesFolder(const std::string& path) {
        if (!ForceDirectories(path) || ::mount("ramfs", path.c_str(), "ramfs", 0, "") != 0) return;
        mounted_ = path;
        const std::string probe = path + "/probe";
        std::ofstream(probe) << "x";
        const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
        ::unlink(probe.c_str());
        if (!kept && (errno == ENOTSUP || errno == EOPNOTSUPP)) path_ = path;
    }
    ~NoAttributesFolder() {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    }
    NoAttributesFolder(const NoAttributesFolder&) = delete;
    NoAttributesFolder& operator=(const NoAttributesFolder&) = delete;

    // The folder; empty when no such file system could be had here.
    const std::string& path() const { return path_; }

private:
    std::string mounted_, path_;
};

}  // namespace stowlark::testing
