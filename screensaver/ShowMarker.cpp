/*
 * Decides whether Lumora's marker names a live process. MarkerFolder picks the folder from an
 * absolute XDG_RUNTIME_DIR, else a per-uid folder under /tmp; ShowRunning checks the folder's
 * owner and type, reads the marker's digits and probes that process id with signal 0.
 */
#include "screensaver/ShowMarker.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace somnia {

std::string MarkerFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string folder = runtime;
        if (folder.back() != '/') folder += '/';
        return folder + "lumora/";
    }
    return "/tmp/lumora-" + std::to_string(::getuid()) + "/";
}

bool ShowRunning(const std::string& folder) {
    std::string base = folder;
    // Trailing slashes go so that lstat sees the folder entry itself: a symbolic link in its place
    // then fails S_ISDIR.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // A folder that another user made (possible under /tmp) is not trusted.
    struct stat st {};
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const std::string path = base + "/SSQ running";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    char text[32];
    const ssize_t got =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, text, sizeof text) : -1;
    ::close(fd);
    // Filling the whole buffer means the file may be longer than any valid id, so it is rejected.
    if (got <= 0 || size_t(got) == sizeof text) return false;
    size_t n = size_t(got);
    if (text[n - 1] == '\n') --n;
    // At most 9 digits keeps the id within long and pid_t.
    if (n == 0 || n > 9) return false;
    long pid = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        pid = pid * 10 + (text[i] - '0');
    }
    // kill with pid 0 would address the caller's process group, so 0 is refused.
    if (pid <= 0) return false;
    // Signal 0 only checks; success or EPERM (the process exists under another user) both mean it
    // lives.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace somnia
