#include "engine/FileCopier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/MainWindowServices.h"
#include "engine/RunLeftovers.h"
#include "platform/ArchiveOwner.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace stowlark {

bool TFileCopier::CopyTo(const std::string& target) {
    const TFileOpInfo info{TFileAction::faCopy, FileName, target};
    percent_ = 0;
    if (OnStart) OnStart(info);

    int source = -1;
    std::string temp;
    // Claimed while it is written: a run that finds it later unclaimed knows the copy was
    // left unfinished by a run that ended, and removes it.
    FileClaim claim;
    const auto fail = [&](int error) {
        if (source >= 0) ::close(source);
        if (!temp.empty()) ::unlink(temp.c_str());
        claim.Release();
        if (OnError) OnError(info, error);
        return false;
    };

    // Non-blocking, so that a FIFO in the archive's place cannot stall the program.
    source = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) return fail(errno);
    struct stat from {
    }, to{};
    if (::fstat(source, &from) != 0) return fail(errno);
    if (!S_ISREG(from.st_mode)) return fail(EINVAL);
    if (::stat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return fail(SameFileError);
    // A short name of its own: the target's name may already be as long as names can be.
    const std::string folder = ExtractFilePath(target);
    const std::string name = CreateFreeName(folder, CopyTemporaryPattern, {}, nullptr, &claim);
    if (name.empty()) return fail(errno);
    temp = IncludeTrailingPathDelimiter(folder) + name;
    const int copy = claim.Descriptor();

    char buffer[BufferSize];
    int64_t done = 0;
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;
        if (!WriteAll(copy, std::string_view(buffer, static_cast<size_t>(n)))) return fail(errno);
        done += n;
        percent_ = from.st_size > 0
                       ? static_cast<int>(std::min<int64_t>(done * 100 / from.st_size, 100))
                       : 100;
        if (OnProgress) OnProgress(info);
        MainWindow().ProcessMessages();
    }
    percent_ = 100;
    const timespec times[2] = {from.st_atim, from.st_mtim};
    // The copy tells which configuration made the archive, as the archive does.
    CopyArchiveOwner(source, copy, FileName, target);
    if (::futimens(copy, times) != 0 || ::fsync(copy) != 0) return fail(errno);
    // Still claimed while it takes the target's name.
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
    temp.clear();
    claim.Release();
    ::close(source);
    if (OnEnd) OnEnd(info);
    return true;
}

}  // namespace stowlark
