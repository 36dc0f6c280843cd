// A folder on an exFAT disk mounted through FUSE, as desktops often mount a USB disk: names
// that differ in case are one file there, no user extended attributes are kept, and a file
// looked up by two names gets a number of its own under each. The disk is an image in the
// given folder on a loop device; mounting needs root and the exFAT tools (mkfs.exfat,
// mount.exfat-fuse). Without them the folder is empty and the test skips.
#pragma once

#include <sys/mount.h>

#include <string>

#include "platform/Files.h"
#include "tests/support/OutsideTools.h"

namespace stowlark::testing {

class CaseBlindFolder {
public:
    explicit CaseBlindFolder(const std::string& folder) {
        const std::string image = folder + "/exfat.img", mountPoint = folder + "/exfat";
        if (!HaveTool("mkfs.exfat") || !HaveTool("mount.exfat-fuse") || !HaveTool("losetup") ||
            !ForceDirectories(mountPoint))
            return;
        const std::string quoted = ShellQuoted(image);
        if (RunTool("truncate -s 8M " + quoted + " && mkfs.exfat " + quoted).status != 0) return;
        const ToolResult loop = RunTool("losetup --find --show " + quoted);
        if (loop.status != 0) return;
        device_ = loop.output.substr(0, loop.output.find('\n'));
        if (RunTool("mount.exfat-fuse " + ShellQuoted(device_) + " " + ShellQuoted(mountPoint))
                .status != 0)
            return;
        path_ = mountPoint;
    }
    ~CaseBlindFolder() {
        if (!path_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
        if (!device_.empty()) RunTool("losetup -d " + ShellQuoted(device_));
    }
    CaseBlindFolder(const CaseBlindFolder&) = delete;
    CaseBlindFolder& operator=(const CaseBlindFolder&) = delete;

    // The folder; empty when no such disk could be mounted here.
    const std::string& path() const { return path_; }

private:
    std::string device_, path_;
};

}  // namespace stowlark::testing
