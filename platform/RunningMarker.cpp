/*
 * Keeps a marker file holding the running show's process id, inside a folder the effective user
 * owns. Create writes the id, and Owner reads it back under strict format checks. Exists and
 * Delete both pass that id to a liveness check, so a marker left by a dead process counts as
 * absent and may be removed.
 */
#include "platform/RunningMarker.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "platform/AppFolders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::platform {

namespace {

bool ProcessAlive(pid_t pid) {
    if (pid <= 0) return false;
    if (pid == ::getpid()) return true;
    // Signal 0 only tests delivery; EPERM means the process exists but belongs to another user, so
    // it still counts as alive.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A folder that another user made (possible under /tmp) is not trusted.
bool FolderIsOurs(const std::string& folder) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place is not a directory
    // here.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

RunningMarker::RunningMarker() : RunningMarker(AppFolders::RuntimeFolder()) {}

RunningMarker::RunningMarker(std::string folder) : folder_(std::move(folder)) {
    // The trailing slash lets path_ be folder_ plus FileName, and lets the checks strip one
    // character to get the bare folder.
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
    path_ = folder_ + FileName;
}

pid_t RunningMarker::Owner() const {
    if (!FolderIsOurs(folder_.substr(0, folder_.size() - 1))) return 0;
    // Only a regular file counts, and opening never waits (a pipe in its place would).
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st {};
    char text[32];
    ssize_t got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, text, sizeof text) : -1;
    ::close(fd);
    if (got < 0) return 0;
    size_t n = size_t(got);
    // Decimal digits, optionally ended by one line feed, and nothing else.
    if (n == sizeof text) return 0;
    if (n > 0 && text[n - 1] == '\n') --n;
    // At most nine digits keep the value below 1000000000, inside pid_t; "1234\n" trims to four
    // digits and gives 1234.
    if (n == 0 || n > 9) return 0;
    long pid = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        pid = pid * 10 + (text[i] - '0');
    }
    return pid_t(pid);
}

bool RunningMarker::Exists() const {
    return ProcessAlive(Owner());
}

void RunningMarker::Create() {
    if (!AppFolders::EnsureFolder(folder_, true) ||
        !FolderIsOurs(folder_.substr(0, folder_.size() - 1)))
        throw EFOpenError("Cannot create folder \"" + folder_ + "\".");
    std::string text = std::to_string(::getpid()) + "\n";
    WriteFileAtomically(path_, [&](TStream& out) { out.WriteBuffer(text.data(), text.size()); });
}

bool RunningMarker::Delete() {
    if (!FolderIsOurs(folder_.substr(0, folder_.size() - 1))) return false;
    pid_t owner = Owner();
    // An owner of 0 (missing or malformed) is not alive, so such a file is removed; only another
    // live process keeps its marker.
    if (owner != ::getpid() && ProcessAlive(owner)) return false;
    return ::unlink(path_.c_str()) == 0;
}

} // namespace lumora::platform
