/*
 * Carries out the disk side of renaming, creating new folders, and copying, moving and removing
 * whole folders, using plain POSIX calls. Each new name is placed through PlaceWithoutReplacing,
 * so a rename, a copied file or a moved folder never overwrites an existing item. A copy walks the
 * tree with lstat, recursing through CopyEntry and writing each file under a temporary name beside
 * its target first. MoveFolderTree falls back to CopyFolderTree and then RemoveTree when source
 * and target are on different file systems. Every failure reports the first reason as text in the
 * caller's error string.
 */
#include "explorer/FileCommands.h"

#include "explorer/FolderListing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumora {

namespace {

// Folder trees deeper than this are not walked (a safety net for hostile
// trees; links are never followed, so no loop can form).
constexpr int MaxDepth = 512;

// Turns an errno value into the system's text for the messages built here.
std::string Reason(int err) {
    return std::strerror(err);
}

std::string NameOfPath(const std::string& path) {
    return FolderName(path);
}

// Copies one regular file. The content goes to a hidden temporary file in the target's folder,
// which is renamed onto the target only when complete, so the target name never shows a partial
// file. Returns true with no error when the source is no longer a regular file.
bool CopyFile(const std::string& source, const std::string& target, std::string& error) {
    // O_NONBLOCK keeps the open from hanging if the path has become a pipe or device since the
    // caller's lstat; the fstat below then passes it over.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        error = "Cannot read " + source + ": " + Reason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return true; // not a regular file any more: passed over
    }
    // mkstemp replaces the six X characters with a unique suffix and creates the file, so two
    // copies into one folder cannot collide. Keeping it in the target's folder keeps the final
    // rename on one file system.
    std::string temp = WithTrailingSlash(ParentFolder(target)) + ".lumora-copy-XXXXXX";
    int out = ::mkstemp(temp.data());
    if (out < 0) {
        error = "Cannot write into " + ParentFolder(target) + ": " + Reason(errno);
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried; any other error stops the copy with its errno
        // kept.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            err = errno;
            break;
        }
        if (n == 0) break;
        // write may take fewer bytes than asked, so this loop writes the rest of the chunk. Its
        // break leaves only this inner loop, which is why ok is tested again after it.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                ok = false;
                err = errno;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // Permission bits, including the setuid, setgid and sticky bits, and the access and
    // modification times come from the source. Their results are not checked, so a file system
    // that cannot keep them still gets the copy.
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // close can report a delayed write error, so its failure fails the copy too; an earlier error
    // keeps its own errno.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    // The temporary file is renamed onto the target only now, without replacing anything; errno is
    // read before unlink below can change it.
    if (ok && !PlaceWithoutReplacing(temp, target)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "Cannot copy " + source + ": " + Reason(err);
    }
    return ok;
}

// Copies one entry of any type, with depth counting folder levels below the top call
// (source/a/b.jpg is copied at depth 2). It stops at the first failing child with error set and
// leaves the partial target for the caller to remove.
bool CopyEntry(const std::string& source, const std::string& target, int depth,
               std::string& error) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        if (errno == ENOENT) return true; // vanished meanwhile
        error = "Cannot read " + source + ": " + Reason(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link's st_size is the length of its text; when that is 0 or at least 65536, 4095 bytes
        // are allowed. One extra byte holds the terminating zero that readlink does not write.
        std::vector<char> link(size_t(st.st_size > 0 && st.st_size < 65536 ? st.st_size : 4095) +
                               1);
        ssize_t n = ::readlink(source.c_str(), link.data(), link.size() - 1);
        if (n < 0) return true;
        link[size_t(n)] = 0;
        // The link text is copied unchanged, not resolved, so a relative link keeps pointing
        // relative to its new place.
        if (::symlink(link.data(), target.c_str()) != 0) {
            error = "Cannot copy " + source + ": " + Reason(errno);
            return false;
        }
        return true;
    }
    if (S_ISREG(st.st_mode)) return CopyFile(source, target, error);
    // Devices, pipes and sockets count as done without being copied.
    if (!S_ISDIR(st.st_mode)) return true;
    if (depth > MaxDepth) {
        error = "Cannot copy " + source + ": the folder tree is too deep.";
        return false;
    }
    // The folder is created for its owner only so it can be filled whatever the source's mode is;
    // the source's mode is applied after its content, at the chmod below.
    if (::mkdir(target.c_str(), 0700) != 0) {
        error = "Cannot create " + target + ": " + Reason(errno);
        return false;
    }
    DIR* dir = ::opendir(source.c_str());
    if (!dir) {
        error = "Cannot read " + source + ": " + Reason(errno);
        return false;
    }
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        // Skips "." and "..", which would recurse into the same folder or its parent.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        if (!CopyEntry(source + "/" + n, target + "/" + n, depth + 1, error)) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    ::chmod(target.c_str(), st.st_mode & 07777);
    return ok;
}

// Removes depth-first. Because lstat describes a link itself, links are unlinked rather than
// followed, and a path that is already gone counts as removed.
bool RemoveEntry(const std::string& path, int depth, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        if (depth > MaxDepth) {
            error = "Cannot delete " + path + ": the folder tree is too deep.";
            return false;
        }
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            error = "Cannot delete " + path + ": " + Reason(errno);
            return false;
        }
        // The names are collected and the stream closed before anything is deleted, so the folder
        // does not change while readdir is still walking it.
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            names.emplace_back(n);
        }
        ::closedir(dir);
        for (const auto& n : names)
            if (!RemoveEntry(path + "/" + n, depth + 1, error)) return false;
        if (::rmdir(path.c_str()) != 0) {
            error = "Cannot delete " + path + ": " + Reason(errno);
            return false;
        }
        return true;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "Cannot delete " + path + ": " + Reason(errno);
        return false;
    }
    return true;
}

} // namespace

// RENAME_NOREPLACE makes the existence test and the rename a single step in the kernel. EINVAL or
// ENOSYS means the file system or kernel does not offer that flag; an lstat test and a plain
// rename are then used instead, with EEXIST set by hand so callers see the same errno either way.
bool PlaceWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string IllegalCharactersText() {
    return "Illegal characters.  Avoid these characters " + std::string(IllegalNameCharacters);
}

bool HasIllegalCharacters(std::string_view name) {
    return name.find_first_of(IllegalNameCharacters) != std::string_view::npos;
}

RenameOutcome RenameInFolder(const std::string& folder, const std::string& oldName,
                             const std::string& newName, std::string& error) {
    // Checks run in this order: nothing to do, an illegal name, a name already taken, then the
    // rename. Renaming "a.jpg" to "b:c.jpg" gives Illegal without touching the disk.
    if (newName.empty() || newName == oldName) return RenameOutcome::Unchanged;
    if (HasIllegalCharacters(newName) || newName == "." || newName == ".." ||
        newName.find('\0') != std::string::npos)
        return RenameOutcome::Illegal;
    const std::string dir = WithTrailingSlash(folder);
    const std::string from = dir + oldName;
    const std::string to = dir + newName;
    struct stat st {};
    // lstat makes a dangling symbolic link with the new name count as used.
    if (::lstat(to.c_str(), &st) == 0) return RenameOutcome::AlreadyUsed;
    if (PlaceWithoutReplacing(from, to)) return RenameOutcome::Renamed;
    // EEXIST covers a name taken by another program between the lstat and the rename.
    if (errno == EEXIST) return RenameOutcome::AlreadyUsed;
    error = "Cannot rename \"" + oldName + "\": " + Reason(errno);
    return RenameOutcome::Failed;
}

// With "New Folder" and "New Folder (2)" present, the answer is "New Folder (3)". Any lstat
// failure counts as a free name, and "" comes back after 99998 numbered names.
std::string FreeNewFolderName(const std::string& folder) {
    const std::string dir = WithTrailingSlash(folder);
    struct stat st {};
    if (::lstat((dir + "New Folder").c_str(), &st) != 0) return "New Folder";
    for (int n = 2; n < 100000; ++n) {
        std::string name = "New Folder (" + std::to_string(n) + ")";
        if (::lstat((dir + name).c_str(), &st) != 0) return name;
    }
    return {};
}

std::string CreateNewFolder(const std::string& folder, std::string& error) {
    const std::string dir = WithTrailingSlash(folder);
    // Another program may take the name between the test and mkdir: try on.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt searches again from "New Folder", so a name taken meanwhile leads to the
        // next free one.
        std::string name = FreeNewFolderName(dir);
        if (name.empty()) break;
        if (::mkdir((dir + name).c_str(), 0777) == 0) return name;
        if (errno != EEXIST) {
            error = "Cannot create \"" + name + "\": " + Reason(errno);
            return {};
        }
    }
    error = "Cannot create a new folder in " + dir;
    return {};
}

bool IsSameOrInside(const std::string& path, const std::string& folder) {
    std::string p = WithTrailingSlash(path);
    std::string f = WithTrailingSlash(folder);
    // Both paths end with "/", so the prefix test matches whole names only. "/a/bc/" does not
    // begin with "/a/b/", while "/a/b" and "/a/b/" both become "/a/b/" and match.
    return p.compare(0, f.size(), f) == 0;
}

bool CopyFolderTree(const std::string& source, const std::string& targetFolder,
                    std::string& error) {
    std::string src = WithoutTrailingSlash(source);
    std::string target = WithTrailingSlash(targetFolder) + NameOfPath(src);
    // A target inside the source is refused, since the walk would otherwise copy its own output.
    if (IsSameOrInside(targetFolder, src)) {
        error = "Cannot copy \"" + NameOfPath(src) + "\" into itself.";
        return false;
    }
    struct stat st {};
    // An existing target is refused before anything is written, so the cleanup below removes only
    // what this copy created.
    if (::lstat(target.c_str(), &st) == 0) {
        error = "\"" + NameOfPath(src) + "\" already exists in " + WithTrailingSlash(targetFolder);
        return false;
    }
    // On failure, error keeps CopyEntry's reason because the cleanup reports into a separate
    // string.
    if (CopyEntry(src, target, 0, error)) return true;
    std::string ignored;
    RemoveTree(target, ignored); // no half copy stays behind
    return false;
}

bool MoveFolderTree(const std::string& source, const std::string& targetFolder,
                    std::string& error) {
    std::string src = WithoutTrailingSlash(source);
    std::string target = WithTrailingSlash(targetFolder) + NameOfPath(src);
    if (IsSameOrInside(targetFolder, src)) {
        error = "Cannot move \"" + NameOfPath(src) + "\" into itself.";
        return false;
    }
    if (PlaceWithoutReplacing(src, target)) return true;
    // Some systems report ENOTEMPTY instead of EEXIST when a non-empty folder already has the
    // target name.
    if (errno == EEXIST || errno == ENOTEMPTY) {
        error = "\"" + NameOfPath(src) + "\" already exists in " + WithTrailingSlash(targetFolder);
        return false;
    }
    // EXDEV means source and target are on different file systems; it is the only failure that
    // falls back to copying.
    if (errno != EXDEV) {
        error = "Cannot move \"" + NameOfPath(src) + "\": " + Reason(errno);
        return false;
    }
    // The source is removed only after the whole copy has succeeded. If the removal fails, false
    // is returned with the copy already in place.
    if (!CopyFolderTree(src, targetFolder, error)) return false;
    return RemoveTree(src, error);
}

bool RemoveTree(const std::string& path, std::string& error) {
    // Stripping a trailing slash makes lstat describe a link to a folder as the link itself rather
    // than the folder it points at.
    return RemoveEntry(WithoutTrailingSlash(path), 0, error);
}

} // namespace lumora
