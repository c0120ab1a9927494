/*
 * Carries out trashing, permanent deletion, copying and moving of the user's files with POSIX
 * calls. Each public operation hands a list of paths and a per-file step (TrashOne or TransferOne)
 * to RunBatch, which calls the progress callback, counts failures and shows one error box at the
 * end. Steps store their reason through Fail in lastError_, and RunBatch keeps the first of these
 * texts. Copies go through CopyToTemporary and then PlaceFile, so a finished file appears at the
 * target only through a rename or a link. Trashing writes the .trashinfo record before it moves
 * the file, and removes the record again when the move fails.
 */
#include "viewer/FileOperations.h"

#include "common/TextFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

// The text after the last slash. A path that ends in '/' gives "", which the step functions report
// as ENOENT.
std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty folder becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Trailing slashes are dropped first, but a lone "/" is kept. So "/a/b/" gives "/a", "/a" gives
// "/" and "name" gives ".". For "/" and "." the result equals the input, which ends the recursion
// in MakeFolders.
std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string SystemError(int err) {
    return std::strerror(err);
}

// A relative path is joined to the working directory. When getcwd fails, the path comes back
// unchanged.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return path;
    return WithSlash(buffer) + path;
}

// Works like mkdir -p. An existing path succeeds only if it is a directory. Parents are made
// first, and EEXIST is accepted in case another process made the folder in between.
bool MakeFolders(const std::string& folder, mode_t mode) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = ParentOf(folder);
    if (parent != folder && !MakeFolders(parent, mode)) return false;
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

// "name.2.ext" for the second file called "name.ext" (a leading dot is part of the name).
std::string NumberedName(const std::string& name, int n) {
    // Examples: ("photo.jpg", 2) gives "photo.2.jpg", ("README", 2) gives "README.2" and
    // (".bashrc", 3) gives ".bashrc.3". For n of 1 or less the name is unchanged.
    if (n <= 1) return name;
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

// Loops over partial writes and retries on EINTR. Any other write error returns false with errno
// left as write set it.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies the regular file source into a new temporary file in folder, with
// the source's permission bits and times. Returns the temporary path, or ""
// with errno set.
std::string CopyToTemporary(const std::string& source, const std::string& folder) {
    // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat rejects anything
    // that is not a regular file.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return {};
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(in);
        errno = err;
        return {};
    }
    // mkstemp fills in the XXXXXX inside temp's own buffer and creates the file exclusively. The
    // leading dot hides it in listings until it is renamed.
    std::string temp = WithSlash(folder) + ".lumora-copy-XXXXXX";
    int out = ::mkstemp(temp.data());
    if (out < 0) {
        int err = errno;
        ::close(in);
        errno = err;
        return {};
    }
    static constexpr size_t ChunkSize = 1 << 20;
    std::vector<char> buffer(ChunkSize);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 is end of file. A read error other than EINTR, or a failed write, abandons
        // the copy.
        if (n < 0 || (n > 0 && !WriteAll(out, buffer.data(), size_t(n)))) {
            ok = false;
            break;
        }
        if (n == 0) break;
    }
    // errno is saved here because the calls below could change it. Failures of fchmod and futimens
    // do not fail the copy.
    int err = errno;
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (::fsync(out) != 0) {
            ok = false;
            err = errno;
        }
    }
    // A close error counts only if nothing failed earlier, so the first error is the one reported.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    // On any failure the temporary file is removed and errno is restored to the saved error.
    if (!ok) {
        ::unlink(temp.c_str());
        errno = err;
        return {};
    }
    return temp;
}

// Renames from to to; without replace an existing target makes it fail with EEXIST.
bool PlaceFile(const std::string& from, const std::string& to, bool replace) {
    // With replace, a plain rename overwrites the target in one step. Otherwise RENAME_NOREPLACE
    // is used, and EINVAL or ENOSYS means the file system or kernel lacks it.
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: a hard link never replaces.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Local time in the form YYYY-MM-DDThh:mm:ss, without a zone, as the DeletionDate= line writes it.
std::string DeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The top folder of the mounted file system that holds path.
std::string MountTopOf(const std::string& path, dev_t device) {
    std::string current = ParentOf(path);
    for (int depth = 0; depth < 4096 && current != "/"; ++depth) {
        std::string parent = ParentOf(current);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
        current = parent;
    }
    return current;
}

// Both subfolders are made with mode 0700.
bool PrepareTrash(const std::string& trash) {
    return MakeFolders(trash + "files", 0700) && MakeFolders(trash + "info", 0700);
}

} // namespace

bool RegularFileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An XDG_DATA_HOME that is not absolute is ignored. A missing or relative HOME gives
// "/.local/share/Trash/".
std::string HomeTrashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return WithSlash(data) + "Trash/";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "/";
    return WithSlash(base) + ".local/share/Trash/";
}

std::string PercentEncodePath(std::string_view path) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // Bytes are taken as unsigned, so each byte of a multi-byte UTF-8 character becomes its own
    // %XX. For example, a space gives "%20".
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

// Only stores the text. RunBatch or DeletePermanently shows it.
void TFileOperations::Fail(const std::string& text) {
    lastError_ = text;
}

TFileOperations::Step TFileOperations::TrashOne(const std::string& path) {
    const std::string name = NameOf(path);
    const std::string failure = "Cannot move \"" + name + "\" to the Trash.\n";
    const std::string absolute = AbsolutePath(path);
    struct stat source {};
    // lstat is used, so a symbolic link is trashed itself rather than its target.
    if (name.empty() || ::lstat(absolute.c_str(), &source) != 0) {
        Fail(failure + SystemError(name.empty() ? ENOENT : errno));
        return Step::Failed;
    }

    // Files on another file system go to that file system's own Trash, so
    // that trashing is a rename there as well; the home Trash takes a copy
    // when that Trash cannot be made.
    std::string trash = HomeTrashFolder();
    if (!PrepareTrash(trash)) {
        Fail(failure + "The Trash folder " + trash + " cannot be created.");
        return Step::Failed;
    }
    struct stat trashStat {};
    ::stat((trash + "files").c_str(), &trashStat);
    // The trash is used only when it lies on another device. It is then "<mount
    // top>/.Trash-<uid>/". If that trash cannot be prepared, the home trash stays in use and the
    // EXDEV copy path below applies.
    if (trashStat.st_dev != source.st_dev) {
        std::string top = MountTopOf(absolute, source.st_dev);
        std::string topTrash = WithSlash(top) + ".Trash-" + std::to_string(::getuid()) + "/";
        if (PrepareTrash(topTrash)) trash = topTrash;
    }

    std::string trashName;
    // Tries "photo.jpg", "photo.2.jpg", "photo.3.jpg" and so on, up to 100000 names. A name is
    // skipped if files/ already holds it. The info record is created with O_EXCL, so two trashings
    // cannot claim the same name.
    for (int n = 1; n <= 100000 && trashName.empty(); ++n) {
        std::string candidate = NumberedName(name, n);
        struct stat st {};
        if (::lstat((trash + "files/" + candidate).c_str(), &st) == 0) continue;
        std::string infoPath = trash + "info/" + candidate + ".trashinfo";
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            Fail(failure + SystemError(errno));
            return Step::Failed;
        }
        std::string info = "[Trash Info]\nPath=" + PercentEncodePath(absolute) +
                           "\nDeletionDate=" + DeletionDate() + "\n";
        bool written = WriteAll(fd, info.data(), info.size());
        int err = errno;
        // A failed close also counts as a failed write. The partial record is then removed.
        if (::close(fd) != 0) written = false;
        if (!written) {
            ::unlink(infoPath.c_str());
            Fail(failure + SystemError(err));
            return Step::Failed;
        }
        trashName = candidate;
    }
    if (trashName.empty()) {
        Fail(failure + "No free name in the Trash.");
        return Step::Failed;
    }

    const std::string infoPath = trash + "info/" + trashName + ".trashinfo";
    const std::string target = trash + "files/" + trashName;
    // When the trash lies on the same file system, one rename moves the file.
    if (::rename(absolute.c_str(), target.c_str()) == 0) {
        lastTrashedAs_ = target;
        return Step::Done;
    }
    int err = errno;
    // Only regular files get the cross-device copy. If the source then cannot be unlinked, the
    // placed copy is removed so the file is not left in both places. Directories and links on
    // another device fail.
    if (err == EXDEV && S_ISREG(source.st_mode)) {
        std::string temp = CopyToTemporary(absolute, trash + "files");
        if (!temp.empty() && PlaceFile(temp, target, false)) {
            if (::unlink(absolute.c_str()) == 0) {
                lastTrashedAs_ = target;
                return Step::Done;
            }
            err = errno;
            ::unlink(target.c_str());
        } else {
            err = errno;
            if (!temp.empty()) ::unlink(temp.c_str());
        }
    }
    ::unlink(infoPath.c_str());
    // The info record was removed just above, so a failure leaves no record without a file.
    Fail(failure + SystemError(err));
    return Step::Failed;
}

TFileOperations::Step TFileOperations::TransferOne(const std::string& source,
                                                   const std::string& folder, bool move,
                                                   bool batch) {
    const std::string name = NameOf(source);
    const std::string verb = move ? "move" : "copy";
    const std::string target = WithSlash(folder) + name;
    const std::string failure =
        "Cannot " + verb + " \"" + name + "\" to " + WithSlash(folder) + ".\n";

    struct stat src {};
    // A missing source, or a path ending in '/', fails before any question is asked.
    if (name.empty() || ::lstat(source.c_str(), &src) != 0) {
        Fail(failure + SystemError(name.empty() ? ENOENT : errno));
        return Step::Failed;
    }
    struct stat dst {};
    bool replace = false;
    // The same-file test is made both with and without following links. This way neither the
    // source itself nor a link to it is replaced by the source's own data.
    if (::lstat(target.c_str(), &dst) == 0) {
        struct stat srcFollowed {
        }, dstFollowed{};
        bool same = ::stat(source.c_str(), &srcFollowed) == 0 &&
                    ::stat(target.c_str(), &dstFollowed) == 0 &&
                    srcFollowed.st_dev == dstFollowed.st_dev &&
                    srcFollowed.st_ino == dstFollowed.st_ino;
        if (same || (src.st_dev == dst.st_dev && src.st_ino == dst.st_ino)) {
            Fail("\"" + name + "\" cannot be " + (move ? "moved" : "copied") + " onto itself.");
            return Step::Failed;
        }
        // A folder at the target is refused without asking.
        if (S_ISDIR(dst.st_mode)) {
            Fail(failure + "A folder of that name exists there.");
            return Step::Failed;
        }
        // Cancel is offered only in a batch. No gives Skipped, and any answer other than Yes or
        // Cancel does too.
        platform::ButtonSet buttons =
            batch ? platform::ButtonSet{Button::Yes, Button::No, Button::Cancel}
                  : platform::ButtonSet{Button::Yes, Button::No};
        Button answer = prompts_.Ask(
            MessageKind::Confirmation,
            "\"" + name + "\" already exists in " + WithSlash(folder) + ".\nReplace it?", buttons);
        if (answer == Button::Cancel) return Step::Cancelled;
        if (answer != Button::Yes) return Step::Skipped;
        replace = true;
    }

    // A move tries a rename first. EXDEV falls through to copy-then-unlink, and any other error
    // fails.
    if (move) {
        if (PlaceFile(source, target, replace)) return Step::Done;
        if (errno != EXDEV) {
            Fail(failure + SystemError(errno));
            return Step::Failed;
        }
    }
    // A copy, or a move to another file system: copy, then remove the source.
    std::string temp = CopyToTemporary(source, folder);
    if (temp.empty()) {
        Fail(failure + SystemError(errno));
        return Step::Failed;
    }
    // The target is overwritten only after the user said Yes. Without that, a target that appeared
    // since the check makes PlaceFile fail with EEXIST.
    if (!PlaceFile(temp, target, replace)) {
        int err = errno;
        ::unlink(temp.c_str());
        Fail(failure + SystemError(err));
        return Step::Failed;
    }
    if (move && ::unlink(source.c_str()) != 0) {
        // Both copies are kept: nothing is lost, but the move did not complete.
        Fail(failure +
             "The copy was made, but the original cannot be removed: " + SystemError(errno));
        return Step::Failed;
    }
    return Step::Done;
}

// Progress is called before each file, and a false answer stops the batch before that file. Failed
// steps are counted and the first one's text is kept. Cancelled breaks off at once.
FileOpResult TFileOperations::RunBatch(const std::vector<std::string>& paths,
                                       const std::function<Step(const std::string&)>& step,
                                       const std::string& failureText) {
    lastError_.clear();
    size_t failed = 0;
    bool stopped = false;
    std::string firstError;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (progress_ && !progress_(i, paths.size(), paths[i])) {
            stopped = true;
            break;
        }
        Step s = step(paths[i]);
        if (s == Step::Failed) {
            if (failed++ == 0) firstError = lastError_;
        } else if (s == Step::Skipped) {
            // A Skipped step stops nothing more. It turns the result into Aborted only when the
            // batch holds a single file.
            stopped = stopped || paths.size() == 1;
        } else if (s == Step::Cancelled) {
            stopped = true;
            break;
        }
    }
    if (progress_) progress_(paths.size(), paths.size(), std::string());
    if (failed > 0) {
        lastError_ = firstError;
        // A single file shows its error alone. A batch shows, for example, "2 of 5 files could not
        // be moved." followed by the first error.
        std::string text = paths.size() == 1 ? firstError
                                             : Format(failureText.c_str(), failed, paths.size()) +
                                                   "\n" + firstError;
        prompts_.Error(text);
        return FileOpResult::Failed;
    }
    return stopped ? FileOpResult::Aborted : FileOpResult::Done;
}

FileOpResult TFileOperations::Recycle(const std::string& path) {
    return Recycle(std::vector<std::string>{path});
}

FileOpResult TFileOperations::Recycle(const std::vector<std::string>& paths) {
    // Each trashed file overwrites this value, so after the batch it holds the last file that
    // reached the trash.
    lastTrashedAs_.clear();
    return RunBatch(
        paths, [this](const std::string& p) { return TrashOne(p); },
        "%zu of %zu files could not be moved to the Trash.");
}

// Runs outside RunBatch, so the progress callback is not called. Any answer other than Yes gives
// Aborted.
FileOpResult TFileOperations::DeletePermanently(const std::string& path) {
    lastError_.clear();
    const std::string name = NameOf(path);
    Button answer =
        prompts_.Ask(MessageKind::Confirmation,
                     "Delete \"" + name + "\" permanently?\nIt cannot be restored from the Trash.",
                     {Button::Yes, Button::No});
    if (answer != Button::Yes) return FileOpResult::Aborted;
    struct stat st {};
    // A directory is refused with EISDIR. Because lstat is used, a symbolic link is unlinked
    // itself.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        errno = EISDIR;
    else if (::unlink(path.c_str()) == 0)
        return FileOpResult::Done;
    Fail("Cannot delete \"" + name + "\".\n" + SystemError(errno));
    prompts_.Error(lastError_);
    return FileOpResult::Failed;
}

// A single-file copy, with no Cancel button.
FileOpResult TFileOperations::Copy(const std::string& source, const std::string& folder) {
    return RunBatch(
        {source}, [&](const std::string& p) { return TransferOne(p, folder, false, false); },
        "%zu of %zu files could not be copied.");
}

FileOpResult TFileOperations::Move(const std::string& source, const std::string& folder) {
    return RunBatch(
        {source}, [&](const std::string& p) { return TransferOne(p, folder, true, false); },
        "%zu of %zu files could not be moved.");
}

FileOpResult TFileOperations::Move(const std::vector<std::string>& sources,
                                   const std::string& folder) {
    // Cancel is offered only when there is more than one source.
    bool batch = sources.size() > 1;
    return RunBatch(
        sources, [&](const std::string& p) { return TransferOne(p, folder, true, batch); },
        "%zu of %zu files could not be moved.");
}

} // namespace lumora
