// The file-copy component that copies a finished archive to a second folder: it copies in
// blocks of 4096 bytes, keeps the file's times, lets the window handle its messages after
// every block and reports its start, progress, end and errors through events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace stowlark {

enum class TFileAction : uint8_t { faCopy = 1 };

// What every event of the component carries.
struct TFileOpInfo {
    TFileAction Action = TFileAction::faCopy;
    std::string Source;
    std::string Target;
};

class TFileCopier {
public:
    static constexpr int64_t BufferSize = 4096;
    // The error code of a copy whose source and target are the same file; every other
    // error code is the system's error number.
    static constexpr int SameFileError = -1;

    // The file to copy.
    std::string FileName;

    // Start comes first, then Progress after every block, then End when the copy is in
    // place, or Error (with its code) instead of End.
    std::function<void(const TFileOpInfo&)> OnStart;
    std::function<void(const TFileOpInfo&)> OnProgress;
    std::function<void(const TFileOpInfo&)> OnEnd;
    std::function<void(const TFileOpInfo&, int errorCode)> OnError;

    // How much of the file has been copied, 0 to 100.
    int Percent() const { return percent_; }

    // Copies FileName to target, which it replaces, with its times and its owner record. The
    // data go to a temporary file beside the target ("~CPY<n>.TMP", claimed while it is
    // written), which takes the target's name only once it is complete and on disk, so a
    // failed copy never leaves a partial file and never harms an existing target. True when
    // the copy is complete.
    bool CopyTo(const std::string& target);

private:
    int percent_ = 0;
};

}  // namespace stowlark
