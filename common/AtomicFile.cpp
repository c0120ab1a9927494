#include "common/AtomicFile.h"

#include "common/Stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

class FdStream : public TStream {
public:
    explicit FdStream(int fd) : fd_(fd) {}
    size_t Read(void* buffer, size_t count) override {
        ssize_t n = ::read(fd_, buffer, count);
        return n < 0 ? 0 : size_t(n);
    }
    size_t Write(const void* buffer, size_t count) override {
        size_t done = 0;
        const char* p = static_cast<const char*>(buffer);
        while (done < count) {
            ssize_t n = ::write(fd_, p + done, count - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            done += size_t(n);
        }
        return done;
    }
    int64_t Seek(int64_t offset, SeekOrigin origin) override {
        int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
        off_t r = ::lseek(fd_, off_t(offset), whence);
        if (r < 0) throw EStreamError("Stream seek error");
        return int64_t(r);
    }

private:
    int fd_;
};

struct TempFileGuard {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TempFileGuard() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

} // namespace

void WriteFileAtomically(const std::string& path, const std::function<void(TStream&)>& write) {
    std::string folder = ".";
    std::string name = path;
    if (auto slash = path.find_last_of('/'); slash != std::string::npos) {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    TempFileGuard temp;
    temp.path = (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".XXXXXX";
    temp.fd = ::mkstemp(temp.path.data());
    if (temp.fd < 0) {
        temp.path.clear();
        throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    }
    // mkstemp creates 0600; give the file the mode a plain create would, or the
    // existing target's mode.
    struct stat st {};
    mode_t mode;
    const bool replacing = ::stat(path.c_str(), &st) == 0;
    if (replacing) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(temp.fd, mode);

    FdStream stream(temp.fd);
    write(stream);
    // When an existing file is replaced, its new content must be on the disk
    // before the rename, or a crash could leave neither version. A new file
    // risks nothing of the user's, so it skips the (slow) flush.
    if (replacing && ::fsync(temp.fd) != 0 && errno != EINVAL) throw EStreamError("Stream write error");
    int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) throw EStreamError("Stream write error");
    if (::rename(temp.path.c_str(), path.c_str()) != 0)
        throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    temp.keep = true;
}

} // namespace lumora
