#include "platform/Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/Paths.h"

extern char** environ;

namespace stowlark {

namespace {

// How long a wait sleeps between two pumps of the caller's messages.
constexpr int PumpIntervalMs = 20;

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

// The file a command names, as an absolute path; empty when there is none.
std::string LocateCommand(const std::string& command, const std::string& folder) {
    if (command.empty()) return {};
    const std::string base = IncludeTrailingPathDelimiter(folder);
    if (command.find('/') != std::string::npos) {
        const std::string path = command.front() == '/' ? command : base + command;
        return Exists(path) ? Absolute(path) : std::string();
    }
    // A bare name is a program of PATH, never a file of the folder: a file planted in the
    // folder a command runs in must not run in its place.
    return Absolute(FindInPath(command));
}

struct Launch {
    std::string program;
    std::vector<std::string> arguments;  // without the program's own name
};

int ReadStartError(int fd) {
    int error = 0;
    ssize_t n;
    do {
        n = ::read(fd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// The part of a child that runs between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const char* program, char* const* argv, const char* folder, int devNull,
                            int errorPipe, bool ownSession) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // What this program ignores for itself (a closed pipe, a file past the size limit are
    // errors it reports) is no choice of the program it starts.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    sigaction(SIGXFSZ, &dfl, nullptr);
    if (ownSession) ::setsid();
    int error = 0;
    if (folder && ::chdir(folder) != 0) error = errno;
    if (error == 0 && ::dup2(devNull, STDIN_FILENO) < 0) error = errno;
    if (error == 0) {
#ifdef SYS_close_range
        // Descriptors the program inherited without asking for it end at the exec.
        ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
        ::execve(program, argv, environ);
        error = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

void WaitForEnd(pid_t pid, ProcessOutcome& outcome, const std::function<void()>& pump,
                const std::function<bool()>& stop) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            outcome.finished = true;
            outcome.exitCode = ExitCodeOf(status);
            break;
        }
        if (done < 0 && errno != EINTR) {
            outcome.finished = true;  // reaped elsewhere: the code is lost
            break;
        }
        if (stop && stop()) break;
        if (pump) pump();
        // Sleeps until the program ends or the next pump is due.
        pollfd p{pidfd, POLLIN, 0};
        ::poll(pidfd >= 0 ? &p : nullptr, pidfd >= 0 ? 1 : 0, PumpIntervalMs);
    }
    if (pidfd >= 0) ::close(pidfd);
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inArgument = true;
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

std::string FindInPath(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        // An empty entry would mean the current folder; a bare name never runs from there.
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + std::string(name);
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

void OpenMissingStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is this one: those below it are open by now.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

ProcessOutcome RunProgram(const std::string& command, const std::vector<std::string>& arguments,
                          const std::string& folder, bool wait, const std::function<void()>& pump,
                          const std::function<bool()>& stop) {
    ProcessOutcome outcome;
    Launch launch;
    const std::string file = LocateCommand(command, folder);
    if (file.empty()) {
        outcome.error = ENOENT;
        return outcome;
    }
    if (IsExecutableFile(file)) {
        launch = {file, arguments};
    } else {
        launch = {FindInPath("xdg-open"), {file}};
        if (launch.program.empty()) {
            outcome.error = ENOENT;
            return outcome;
        }
    }

    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    argv.push_back(launch.program.data());
    for (std::string& a : launch.arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* dir = folder.empty() ? nullptr : folder.c_str();
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int errorPipe[2];
    if (devNull < 0 || ::pipe2(errorPipe, O_CLOEXEC) != 0) {
        outcome.error = errno;
        if (devNull >= 0) ::close(devNull);
        return outcome;
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (wait) ExecChild(launch.program.c_str(), argv.data(), dir, devNull, errorPipe[1], false);
        // A program not waited for runs as a grandchild that nobody has to reap; this
        // middle process ends at once.
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            ExecChild(launch.program.c_str(), argv.data(), dir, devNull, errorPipe[1], true);
        if (grandchild < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t n = ::write(errorPipe[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(errorPipe[1]);
    ::close(devNull);
    if (pid < 0) {
        ::close(errorPipe[0]);
        outcome.error = forkError;
        return outcome;
    }
    // Ends at the exec (the pipe closes) or with the reason it failed.
    outcome.error = ReadStartError(errorPipe[0]);
    ::close(errorPipe[0]);
    outcome.started = outcome.error == 0;
    if (!wait || !outcome.started) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return outcome;
    }
    WaitForEnd(pid, outcome, pump, stop);
    return outcome;
}

}  // namespace stowlark
