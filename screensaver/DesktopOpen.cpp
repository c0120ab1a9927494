/*
 * Starts external programs without a shell. FindInPath and FindOpenTools locate xdg-open, xdg-mime
 * and the Lumora candidates. CaptureOutput runs xdg-mime under a deadline to learn whether the
 * desktop handles the script type, and StartDetached launches the chosen opener through a double
 * fork, so no child is left to reap. OpenScript tries xdg-open first, then each Lumora candidate
 * in order. A failed exec reports its errno back over a close-on-exec pipe.
 */
#include "screensaver/DesktopOpen.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace somnia {

namespace {

// It must be a regular file this process may execute, so a directory with its x bit set is
// rejected.
bool IsProgram(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// readlink does not NUL-terminate, so n bytes are taken. The result keeps its trailing slash; with
// no '/' in the path, rfind + 1 is 0 and the result is "".
std::string SelfFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string self(path, size_t(n));
    return self.substr(0, self.rfind('/') + 1);
}

// The pointers borrow argv's strings, so argv must outlive the result unchanged. The trailing
// nullptr ends the list execv reads.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// In a forked child: only async-signal-safe calls from here on.
[[noreturn]] void ExecOrReport(char* const* argv, int reportFd, int stdoutFd) {
    // The signal mask is inherited across fork and exec, so it is cleared for the new program.
    // stdin always comes from /dev/null, and stderr stays inherited.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, 0);
        if (stdoutFd < 0) ::dup2(devNull, 1);
    }
    // The pipe end was made with O_CLOEXEC, but its dup2 copy on descriptor 1 is not
    // close-on-exec, so the program keeps writing into the pipe.
    if (stdoutFd >= 0) ::dup2(stdoutFd, 1);
    ::execv(argv[0], argv);
    const int error = errno;
    if (reportFd >= 0) (void)!::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

void WaitFor(pid_t pid, int* status) {
    // Only EINTR is retried; any other error leaves status as it was.
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // "<=" visits the piece after the last colon as well: "/bin:" yields "/bin", then ""
    // (skipped).
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue; // never the current folder
        const std::string candidate = folder + "/" + name;
        if (IsProgram(candidate)) return candidate;
    }
    return {};
}

OpenTools FindOpenTools() {
    OpenTools tools;
    tools.xdgOpen = FindInPath("xdg-open");
    tools.xdgMime = FindInPath("xdg-mime");
    const std::string self = SelfFolder();
    if (!self.empty()) {
        tools.lumora.push_back(self + "Lumora");
        tools.lumora.push_back(self + "../Lumora/Lumora");
    }
    if (std::string inPath = FindInPath("Lumora"); !inPath.empty())
        tools.lumora.push_back(std::move(inPath));
    return tools;
}

// The child calls setsid, forks the grandchild that execs, and then exits at once, so the parent
// waits only briefly. The report pipe reaches EOF once every write end is closed: on a successful
// exec (close-on-exec) and at the child's _exit. It carries an errno instead when the exec or the
// second fork fails.
bool StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || !IsProgram(argv[0])) return false;
    std::vector<char*> args = ArgvOf(argv);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // The program gets a session of its own and is reparented at once, so
        // it outlives Somnia and never becomes its zombie.
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) ExecOrReport(args.data(), report[1], -1);
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    WaitFor(child, &status);
    // The pipe closes on a successful exec; a failed one sends its errno.
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // 0 bytes means EOF, so the exec succeeded; errno bytes or a failed read mean it did not.
    return got == 0;
}

// The child gets its own process group and writes stdout into the pipe. The parent polls until
// EOF, the deadline or the 64 KiB cap, then reaps the child and accepts only exit status 0.
std::optional<std::string> CaptureOutput(const std::vector<std::string>& argv, int timeoutMs) {
    if (argv.empty() || !IsProgram(argv[0])) return std::nullopt;
    std::vector<char*> args = ArgvOf(argv);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(output[0]);
        ::close(output[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // Its own process group, so that a timeout also ends what it started.
        ::setpgid(0, 0);
        ExecOrReport(args.data(), -1, output[1]);
    }
    ::close(output[1]);
    std::string text;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{output[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means poll waited out the time left; the next pass sees left <= 0 and counts a
        // timeout.
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(output[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // EOF arrives once the child and everything it started have closed the write end.
        if (n <= 0) break;
        // Example: after 65,000 bytes, a further 4,096 would pass 65,536, so the run is ended as
        // if it had timed out.
        if (text.size() + size_t(n) > 65536) {
            timedOut = true; // a helper that talks without end is cut off too
            break;
        }
        text.append(buffer, size_t(n));
    }
    ::close(output[0]);
    if (timedOut) {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    WaitFor(child, &status);
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// Both questions are bounded by queryTimeoutMs. Only the first line of each answer counts, with
// trailing blanks and CRs removed. The path must be typed exactly as ScriptMimeType, and the
// default application answer must not be empty.
bool DesktopOpensScripts(const OpenTools& tools, const std::string& path) {
    if (tools.xdgOpen.empty() || tools.xdgMime.empty()) return false;
    auto firstLine = [](std::string text) {
        text = text.substr(0, text.find('\n'));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
            text.pop_back();
        return text;
    };
    const auto type =
        CaptureOutput({tools.xdgMime, "query", "filetype", path}, tools.queryTimeoutMs);
    if (!type || firstLine(*type) != ScriptMimeType) return false;
    const auto application =
        CaptureOutput({tools.xdgMime, "query", "default", ScriptMimeType}, tools.queryTimeoutMs);
    return application && !firstLine(*application).empty();
}

bool OpenScript(const OpenTools& tools, const std::string& path) {
    // StartDetached succeeding means only that the opener started, not that it handled the file;
    // after a start failure each Lumora candidate is tried.
    if (DesktopOpensScripts(tools, path) && StartDetached({tools.xdgOpen, path})) return true;
    for (const auto& lumora : tools.lumora)
        if (StartDetached({lumora, path})) return true;
    return false;
}

} // namespace somnia
