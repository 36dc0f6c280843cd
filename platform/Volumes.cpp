/*
 * Answers volume questions for a path: a system service from sysfs, statvfs and
 * /dev/disk/by-label, and a fake service over folders with a capacity. The system service maps a
 * path to its block device's sysfs folder through the device numbers of the path, or of its
 * nearest existing parent. It then reads the removable flag from that folder and matches label
 * links by device name. Volumes() hands out the installed fake when one is set, otherwise one
 * shared system service built on first use.
 */
#include "platform/Volumes.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <string>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace stowlark {
namespace {

// Null means Volumes() answers with the system service.
VolumeService* g_service = nullptr;

// stat of the path or of its nearest existing parent folder.
bool StatNearest(std::string_view path, struct stat& info) {
    std::string current = ExcludeTrailingPathDelimiter(path.empty() ? "." : path);
    while (true) {
        // Climbs toward the root until stat succeeds, so a file still to be created is answered
        // for the folder that will hold it.
        if (::stat(current.c_str(), &info) == 0) return true;
        const std::string parent = ExtractFileDir(current);
        // A bare relative name has no folder part and lies in the current folder.
        if (parent.empty()) return ::stat(".", &info) == 0;
        // No parent is left to try.
        if (parent == current) return false;
        current = parent;
    }
}

std::string FirstLine(const std::string& file) {
    const auto text = ReadFileText(file);
    if (!text) return {};
    // Without a newline, npos makes this the whole text. An unreadable file gives empty.
    return text->substr(0, text->find('\n'));
}

// udev writes unusual bytes of a label in its link name as \xHH.
std::string UnescapeLabel(std::string_view name) {
    std::string label;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned value = 0;
        // Needs the backslash, 'x' and two more characters, so that "My\x20Disk" gives "My Disk".
        // Any other backslash is kept as it is.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::sscanf(std::string(name.substr(i + 2, 2)).c_str(), "%2x", &value) == 1) {
            label += static_cast<char>(value);
            i += 3;
        } else {
            label += name[i];
        }
    }
    return label;
}

}  // namespace

// The sysfs folder of the block device that holds the path; empty for volumes without one
// (tmpfs, network and FUSE file systems).
std::string SystemVolumeService::BlockDeviceFolder(std::string_view path) const {
    struct stat info {};
    if (!StatNearest(path, info)) return {};
    // The link is named by the device's major and minor numbers, e.g. "/sys/dev/block/8:1".
    // Resolving it gives the device's own folder, and a missing link makes realpath fail, giving
    // empty.
    const std::string link = sysRoot_ + "/dev/block/" + std::to_string(major(info.st_dev)) + ':' +
                             std::to_string(minor(info.st_dev));
    char resolved[PATH_MAX];
    return ::realpath(link.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool SystemVolumeService::IsRemovable(std::string_view path) {
    const std::string device = BlockDeviceFolder(path);
    if (device.empty()) return false;
    // A partition carries no flag of its own: its disk (the parent folder) does.
    std::string flag = FirstLine(device + "/removable");
    // Only the exact text "1" means removable. A missing flag in both places gives false.
    if (flag.empty()) flag = FirstLine(ExtractFileDir(device) + "/removable");
    return flag == "1";
}

int64_t SystemVolumeService::FreeBytes(std::string_view path) {
    std::string existing = ExcludeTrailingPathDelimiter(path.empty() ? "." : path);
    struct statvfs volume {};
    while (::statvfs(existing.c_str(), &volume) != 0) {
        // A bare name lies in the current folder.
        std::string parent = ExtractFileDir(existing);
        if (parent.empty()) parent = ".";
        // Nothing above the path could be read.
        if (parent == existing) return -1;
        existing = parent;
    }
    // f_bavail counts the blocks open to unprivileged users, which can be fewer than all free
    // blocks.
    return int64_t(volume.f_bavail) * int64_t(volume.f_frsize);
}

std::string SystemVolumeService::ReadLabel(std::string_view path) {
    const std::string device = BlockDeviceFolder(path);
    if (device.empty()) return {};
    const std::string deviceName = ExtractFileName(device);
    const std::string labels = devRoot_ + "/disk/by-label/";
    // Each label link resolves to a device node such as /dev/sda1. Its file name is compared with
    // the sysfs folder's name. The first match in listing order gives the label.
    for (const DirEntry& entry : ListDirectory(labels)) {
        char resolved[PATH_MAX];
        if (::realpath((labels + entry.name).c_str(), resolved) &&
            ExtractFileName(resolved) == deviceName)
            return UnescapeLabel(entry.name);
    }
    return {};
}

bool SystemVolumeService::WriteLabel(std::string_view, std::string_view) {
    // Labels are never written on Linux.
    return false;
}

void FakeVolumeService::AddVolume(std::string_view folder, int64_t capacity, bool removable,
                                  std::string_view label) {
    volumes_.push_back(
        {IncludeTrailingPathDelimiter(folder), capacity, removable, std::string(label)});
}

FakeVolumeService::Volume* FakeVolumeService::Find(std::string_view path) {
    const std::string folder = IncludeTrailingPathDelimiter(path);
    Volume* found = nullptr;
    for (Volume& volume : volumes_)
        if (folder.rfind(volume.folder, 0) == 0 &&
            (!found || volume.folder.size() > found->folder.size()))
            found = &volume;
    return found;
}

bool FakeVolumeService::IsRemovable(std::string_view path) {
    const Volume* volume = Find(path);
    return volume && volume->removable;
}

int64_t FakeVolumeService::FreeBytes(std::string_view path) {
    const Volume* volume = Find(path);
    if (!volume) return -1;
    int64_t used = 0;
    // Walks the tree with a stack in place of recursion. Symlinks are skipped, so no loop and no
    // file outside the volume is counted. Files of volumes nested below also count.
    std::vector<std::string> folders{volume->folder};
    while (!folders.empty()) {
        const std::string folder = folders.back();
        folders.pop_back();
        for (const DirEntry& entry : ListDirectory(folder)) {
            if (entry.isSymlink) continue;
            if (entry.isDirectory)
                folders.push_back(folder + entry.name + '/');
            else if (entry.isRegular)
                used += entry.size;
        }
    }
    // Clamped at zero: capacity 1000 with 1200 bytes of files gives 0, and with 300 plus 200 bytes
    // gives 500.
    return used < volume->capacity ? volume->capacity - used : 0;
}

std::string FakeVolumeService::ReadLabel(std::string_view path) {
    const Volume* volume = Find(path);
    return volume ? volume->label : std::string();
}

bool FakeVolumeService::WriteLabel(std::string_view path, std::string_view label) {
    Volume* volume = Find(path);
    // An unwritable fake behaves like the system service, even for a known volume.
    if (!volume || !labelsWritable) return false;
    volume->label = label;
    return true;
}

VolumeService& Volumes() {
    // Built on first use with the real /sys and /dev.
    static SystemVolumeService system;
    return g_service ? *g_service : system;
}

void SetVolumeService(VolumeService* service) {
    g_service = service;
}

}  // namespace stowlark
