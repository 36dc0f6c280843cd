// What the program asks of the volume (disk) that holds a path: whether it is removable,
// its free bytes and its label. Linux offers no way to write a label for any file system,
// so writing one is reported as not done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stowlark {

class VolumeService {
public:
    virtual ~VolumeService() = default;
    virtual bool IsRemovable(std::string_view path) = 0;
    // Bytes the user may still write on the volume; -1 when that cannot be read.
    virtual int64_t FreeBytes(std::string_view path) = 0;
    // Empty when the volume has no label or it cannot be read.
    virtual std::string ReadLabel(std::string_view path) = 0;
    // True when the label was written.
    virtual bool WriteLabel(std::string_view path, std::string_view label) = 0;
};

// The system's volumes: the removable flag of the block device in sysfs, statvfs, and the
// label from /dev/disk/by-label. A path that does not exist yet is answered for its
// nearest existing parent folder. Tests may point it at folders of their own in place of
// /sys and /dev.
class SystemVolumeService : public VolumeService {
public:
    explicit SystemVolumeService(std::string sysRoot = "/sys", std::string devRoot = "/dev")
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}
    bool IsRemovable(std::string_view path) override;
    int64_t FreeBytes(std::string_view path) override;
    std::string ReadLabel(std::string_view path) override;
    bool WriteLabel(std::string_view path, std::string_view label) override;

private:
    std::string BlockDeviceFolder(std::string_view path) const;
    std::string sysRoot_, devRoot_;
};

// Volumes for tests: folders with a capacity. The free bytes are the capacity less the
// sizes of the files below the folder. A path outside every folder is not removable, has
// unknown free bytes and no label.
class FakeVolumeService : public VolumeService {
public:
    void AddVolume(std::string_view folder, int64_t capacity, bool removable = true,
                   std::string_view label = {});
    bool labelsWritable = false;

    bool IsRemovable(std::string_view path) override;
    int64_t FreeBytes(std::string_view path) override;
    std::string ReadLabel(std::string_view path) override;
    bool WriteLabel(std::string_view path, std::string_view label) override;

private:
    struct Volume {
        std::string folder;  // ends in '/'
        int64_t capacity = 0;
        bool removable = true;
        std::string label;
    };
    Volume* Find(std::string_view path);
    std::vector<Volume> volumes_;
};

// The service the program uses; tests put a fake in place (nullptr: the system's again).
VolumeService& Volumes();
void SetVolumeService(VolumeService* service);

}  // namespace stowlark
