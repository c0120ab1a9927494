#include "common/AtomicFile.h"

#include "common/ExitCleanup.h"
#include "common/Stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace lumora {

namespace {

constexpr const char* TempMarker = ".lumora-";
constexpr size_t RandomLength = 6;
constexpr int MaxLinkHops = 40;
// A temporary file untouched for this long may be removed once its process is gone.
constexpr time_t StaleAfterSeconds = 120;
constexpr int MaxEntriesScanned = 1'000'000;

class FdStream : public TStream {
public:
    explicit FdStream(int fd) : fd_(fd) {}
    size_t Read(void* buffer, size_t count) override {
        for (;;) {
            ssize_t n = ::read(fd_, buffer, count);
            if (n >= 0) return size_t(n);
            if (errno != EINTR) return 0;
        }
    }
    size_t Write(const void* buffer, size_t count) override {
        size_t done = 0;
        const char* p = static_cast<const char*>(buffer);
        while (done < count) {
            ssize_t n = ::write(fd_, p + done, count - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (error_ == 0) error_ = errno;
                break;
            }
            done += size_t(n);
        }
        return done;
    }
    int64_t Seek(int64_t offset, SeekOrigin origin) override {
        int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                     : origin == SeekOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
        off_t r = ::lseek(fd_, off_t(offset), whence);
        if (r < 0) throw EStreamError("Stream seek error");
        return int64_t(r);
    }
    // The first errno of a failed write (0 when every write succeeded).
    int Error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

struct TempFileGuard {
    ExitCleanupEntry cleanup; // declared first: unregistered after the unlink below
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TempFileGuard() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

[[noreturn]] void CannotCreate(const std::string& path, const std::string& reason) {
    throw EFOpenError("Cannot create file \"" + path + "\". " + reason);
}

std::string FolderOfPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RandomSuffix() {
    static constexpr char Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof Alphabet - 2);
    std::string suffix(RandomLength, 'A');
    for (char& c : suffix)
        c = Alphabet[pick(generator)];
    return suffix;
}

// Creates the hidden temporary file beside the target with O_EXCL; mode is
// passed to open, so the umask (and a default ACL) applies as to any new file.
// Signals that remove live temporary files are held off until the file is
// in the table.
void CreateTemporary(TempFileGuard& temp, const std::string& folder, const std::string& name,
                     mode_t mode) {
    const std::string tag = std::string(TempMarker) + std::to_string(::getpid()) + "-";
    // Long names are shortened so the hidden name still fits the folder's limit.
    const size_t room = NAME_MAX - 1 - tag.size() - RandomLength;
    const std::string stem = name.substr(0, std::min(name.size(), room));
    const std::string prefix = (folder == "/" ? std::string("/") : folder + "/") + "." + stem + tag;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + RandomSuffix();
        ExitSignalsBlocked blocked;
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            temp.fd = fd;
            temp.path = std::move(candidate);
            temp.cleanup.Register(temp.path);
            return;
        }
        if (errno != EEXIST) return;
    }
    errno = EEXIST;
}

// Scans each folder once per run: a later write into it finds nothing new.
void RemoveStaleOnce(const std::string& folder) {
    static std::mutex mutex;
    static std::unordered_set<std::string> scanned;
    {
        std::lock_guard lock(mutex);
        if (scanned.size() > 4096) scanned.clear();
        if (!scanned.insert(folder).second) return;
    }
    RemoveStaleTemporaryFiles(folder);
}

bool ProcessGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

std::string WithSystemReason(const std::string& text, int error) {
    const std::string reason = std::strerror(error);
    if (text.size() >= reason.size() &&
        text.compare(text.size() - reason.size(), reason.size(), reason) == 0)
        return text;
    return text + ": " + reason;
}

std::string ResolveWriteTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char link[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), link, sizeof link);
        if (n <= 0) return current; // changed meanwhile: the write reports what it finds
        if (size_t(n) >= sizeof link) CannotCreate(path, std::strerror(ENAMETOOLONG));
        std::string text(link, size_t(n));
        if (text[0] == '/' || current.find('/') == std::string::npos)
            current = text;
        else
            current = FolderOfPath(current) + "/" + text;
    }
    CannotCreate(path, std::strerror(ELOOP));
}

std::optional<pid_t> TemporaryFileOwner(const std::string& entryName) {
    const std::string_view name = entryName;
    const size_t markerLength = std::strlen(TempMarker);
    // ".", a name of at least one byte, the marker, the pid, "-", the random part.
    if (name.size() < 1 + 1 + markerLength + 1 + 1 + RandomLength || name[0] != '.')
        return std::nullopt;
    size_t end = name.size() - RandomLength;
    for (size_t i = end; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return std::nullopt;
    if (name[--end] != '-') return std::nullopt;
    size_t digits = end;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    if (digits == end || end - digits > 10 || name[digits] == '0') return std::nullopt;
    if (digits < 2 + markerLength || name.substr(digits - markerLength, markerLength) != TempMarker)
        return std::nullopt;
    long long pid = std::stoll(std::string(name.substr(digits, end - digits)));
    if (pid <= 0 || pid > INT_MAX) return std::nullopt;
    return pid_t(pid);
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir);
    const uid_t user = ::geteuid();
    const time_t now = std::time(nullptr);
    int removed = 0;
    int seen = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++seen > MaxEntriesScanned) break;
        auto owner = TemporaryFileOwner(entry->d_name);
        if (!owner || *owner == ::getpid()) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != user) continue;
        if (st.st_mtime > now - StaleAfterSeconds) continue;
        if (!ProcessGone(*owner)) continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

struct TPreparedFile::Impl {
    TempFileGuard temp;
    std::string path, target;
};

TPreparedFile::TPreparedFile(const std::string& path, const std::function<void(TStream&)>& write)
    : impl_(std::make_unique<Impl>()) {
    const std::string target = ResolveWriteTarget(path);
    const std::string folder = FolderOfPath(target);
    const std::string name = target.substr(target.find_last_of('/') + 1);
    impl_->path = path;
    impl_->target = target;

    // The target must be something a plain write could change in place.
    struct stat st {};
    bool replacing = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) CannotCreate(path, "It is a folder, not a file.");
        if (!S_ISREG(st.st_mode))
            CannotCreate(path, "It is not a regular file (a device, pipe or socket).");
        // Opening for writing asks the system exactly what a plain write would;
        // a file with no write bit at all stays untouched even for root.
        int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) CannotCreate(path, std::strerror(errno));
        const bool known = ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!known || !S_ISREG(st.st_mode))
            CannotCreate(path, "It is not a regular file (a device, pipe or socket).");
        if ((st.st_mode & 0222) == 0) CannotCreate(path, std::strerror(EACCES));
        replacing = true;
    } else if (errno != ENOENT) {
        CannotCreate(path, std::strerror(errno));
    }
    if (name.empty())
        CannotCreate(path, target.empty() ? std::strerror(ENOENT) : "It is a folder, not a file.");

    RemoveStaleOnce(folder);
    TempFileGuard& temp = impl_->temp;
    CreateTemporary(temp, folder, name, replacing ? 0600 : 0666);
    if (temp.fd < 0) {
        const int error = errno;
        std::string reason = std::strerror(error);
        // The file itself may be writable; say that it is the folder that refuses.
        if (error == EACCES || error == EPERM || error == EROFS)
            reason += " (no file can be added to the folder \"" + folder + "\")";
        CannotCreate(path, reason);
    }
    if (replacing) {
        // The replacement is the same file to its users: same owner, group and
        // permissions (set-id bits are dropped, as any write drops them). When
        // the group cannot be kept, the group's rights are not handed to ours.
        mode_t mode = st.st_mode & 01777;
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(temp.fd, st.st_uid, st.st_gid) != 0 &&
            ::fchown(temp.fd, uid_t(-1), st.st_gid) != 0)
            mode &= ~mode_t(070);
        ::fchmod(temp.fd, mode);
    }

    FdStream stream(temp.fd);
    try {
        write(stream);
    } catch (const std::exception& e) {
        if (stream.Error() != 0) throw EStreamError(WithSystemReason(e.what(), stream.Error()));
        throw;
    }
    // A writer that ignored a short write has still not written the file.
    if (stream.Error() != 0)
        throw EStreamError(WithSystemReason("Stream write error", stream.Error()));
    // When an existing file is replaced, its new content must be on the disk
    // before the rename, or a crash could leave neither version. A new file
    // risks nothing of the user's, so it skips the (slow) flush.
    if (replacing && ::fsync(temp.fd) != 0 && errno != EINVAL)
        throw EStreamError(WithSystemReason("Stream write error", errno));
    int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) throw EStreamError(WithSystemReason("Stream write error", errno));
}

TPreparedFile::TPreparedFile(TPreparedFile&&) noexcept = default;
TPreparedFile& TPreparedFile::operator=(TPreparedFile&&) noexcept = default;
TPreparedFile::~TPreparedFile() = default;

void TPreparedFile::Commit() {
    if (!impl_ || impl_->temp.keep) return;
    TempFileGuard& temp = impl_->temp;
    ExitSignalsBlocked blocked;
    if (::rename(temp.path.c_str(), impl_->target.c_str()) != 0)
        CannotCreate(impl_->path, std::strerror(errno));
    temp.keep = true;
    temp.cleanup.Unregister();
}

void WriteFileAtomically(const std::string& path, const std::function<void(TStream&)>& write) {
    TPreparedFile(path, write).Commit();
}

} // namespace lumora
