/*
 * Finds a slide file that is not at its recorded path, and lists the volume roots that the search
 * may use. The lookup tries the path itself first, then the script folder plus the bare file name,
 * then each volume root joined to the part of the path below the longest root that prefixes it.
 * Volume roots come from the text of a mounts table. Pseudo file system types are dropped unless
 * they hold "/", repeats are removed, and longer roots are sorted first, so the second loop of
 * FindSlideFile tries nested mounts before the mounts that hold them.
 */
#include "slideshow/SlideSearch.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace lumora {

namespace {

// The empty path is refused before stat is called; stat follows symbolic links, so a link to a
// folder counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends one slash unless the folder already ends with one; an empty folder becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The mounts table escapes blanks and a few others as octal "\040".
std::string UnescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three digits must follow the backslash, so i + 3 has to be inside the field; a backslash
        // without them is copied as it is. Example: "a\040b" gives 0*64 + 4*8 + 0 = 32, a blank,
        // so the result is "a b".
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(uint8_t(field[i + 1])) &&
            std::isdigit(uint8_t(field[i + 2])) && std::isdigit(uint8_t(field[i + 3]))) {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            // Skips the three digits here; the loop's ++i then moves past the last of them.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> FindSlideFile(const std::string& path, const std::string& scriptFolder,
                                         const std::vector<std::string>& volumeRoots) {
    // An existing regular file is returned unchanged, before any search.
    if (IsRegularFile(path)) return path;
    const size_t slash = path.rfind('/');
    // The bare file name is everything after the last slash, or the whole path when it has none.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!scriptFolder.empty()) {
        const std::string beside = WithSlash(scriptFolder) + name;
        if (IsRegularFile(beside)) return beside;
    }
    // The part of path below the mount point that holds it.
    std::string relative = path;
    // Keeps the longest root that prefixes path; r.size() > 1 excludes "/", so a path held only by
    // "/" keeps the whole path as relative. Example: with roots "/media" and "/media/disc" and
    // path "/media/disc/a/b.jpg", "/media/disc/" wins with size 12, and relative becomes
    // "/a/b.jpg".
    size_t best = 0;
    for (const std::string& root : volumeRoots) {
        const std::string r = WithSlash(root);
        if (r.size() > 1 && r.size() > best && path.compare(0, r.size(), r) == 0) {
            best = r.size();
            relative = path.substr(r.size() - 1); // keeps its leading "/"
        }
    }
    // A path without a leading slash gains one, so that joining it to a root gives exactly one
    // separator.
    if (relative.empty() || relative.front() != '/') relative.insert(relative.begin(), '/');
    // Because relative starts with "/", cut is never npos; folderPart keeps the trailing slash,
    // for example "/a/" from "/a/b.jpg".
    const size_t cut = relative.rfind('/');
    const std::string folderPart = relative.substr(0, cut + 1);
    for (const std::string& root : volumeRoots) {
        std::string base = root;
        // Trailing slashes are stripped so that base + relative has one separator; the root "/"
        // becomes empty, which tries relative on its own.
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        // A root is tried only where the file's folder exists under it.
        if (!IsFolder(base + folderPart)) continue;
        const std::string candidate = base + relative;
        // A candidate equal to path was already tested at the start, so it is skipped.
        if (candidate != path && IsRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> VolumeRootsOf(const std::string& mountsText) {
    static const char* const pseudo[] = {
        "proc",     "sysfs",     "devtmpfs",   "devpts",  "tmpfs",    "cgroup",
        "cgroup2",  "pstore",    "bpf",        "tracefs", "debugfs",  "securityfs",
        "mqueue",   "hugetlbfs", "configfs",   "fusectl", "autofs",   "binfmt_misc",
        "efivarfs", "nsfs",      "rpc_pipefs", "overlay", "squashfs", "ramfs"};
    std::vector<std::string> roots;
    std::istringstream in(mountsText);
    std::string line;
    // Reading stops once 4096 roots have been collected.
    while (std::getline(in, line) && roots.size() < 4096) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Lines with fewer than three fields are skipped.
        if (!(fields >> device >> mountPoint >> type)) continue;
        bool skip = false;
        for (const char* p : pseudo)
            skip = skip || type == p;
        // The root stays whatever holds it (containers mount "/" as an overlay).
        mountPoint = UnescapeMountField(mountPoint);
        if (mountPoint != "/" && skip) continue;
        if (std::find(roots.begin(), roots.end(), mountPoint) == roots.end())
            roots.push_back(mountPoint);
    }
    // "/" is always present, even when the text is empty or unreadable.
    if (std::find(roots.begin(), roots.end(), "/") == roots.end()) roots.push_back("/");
    // Longest first: a volume mounted inside another is tried before it.
    std::stable_sort(roots.begin(), roots.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    return roots;
}

std::vector<std::string> MountedVolumeRoots() {
    std::ifstream in("/proc/self/mounts");
    std::string text;
    if (in) {
        std::ostringstream all;
        all << in.rdbuf();
        // Only the first 1 MiB of the table is parsed; when the file cannot be opened the text
        // stays empty, and the result is just "/".
        text = all.str().substr(0, 1 << 20);
    }
    return VolumeRootsOf(text);
}

} // namespace lumora
