#include "platform/SystemInfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

namespace stowlark {

std::string ComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string UserName() {
    // The user database is read from disk at every lookup, and a run names its user for
    // every file it packs: the name is looked up once per effective user.
    static std::mutex guard;
    static uid_t known = static_cast<uid_t>(-1);
    static std::string name;
    const uid_t user = geteuid();
    std::lock_guard lock(guard);
    if (user == known) return name;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    known = user;
    name = found->pw_name;
    return name;
}

std::string ProcessorType() {
    utsname names{};
    if (uname(&names) != 0) return {};
    return names.machine;
}

}  // namespace stowlark
