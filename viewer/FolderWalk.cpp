/*
 * Lists the pictures in a folder in natural order and steps through them. NaturalCompare orders
 * names ignoring ASCII letter case and compares runs of digits by their value. NaturalLess breaks
 * its ties byte by byte, so the order is total. FolderPictures::List caches the sorted paths and
 * rereads the folder only when the folder name or its modification time changes. Step finds a path
 * in that list by binary search and wraps around at either end.
 */
#include "viewer/FolderWalk.h"

#include "viewer/PathParts.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace lumora {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// <0, 0, >0 in natural order, ignoring letter case.
int NaturalCompare(std::string_view a, std::string_view b) {
    // Example: for "img9" and "img10" the letters match, then the digit runs "9" and "10" differ
    // in length, so "img9" sorts first. Other bytes are compared lowercased as unsigned values.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t zi = i, zj = j;
            while (zi < a.size() && a[zi] == '0')
                ++zi;
            while (zj < b.size() && b[zj] == '0')
                ++zj;
            size_t ei = zi, ej = zj;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            // Without leading zeros the longer run is the larger number;
            // equal lengths compare digit by digit. No overflow on long runs.
            if (ei - zi != ej - zj) return ei - zi < ej - zj ? -1 : 1;
            for (size_t k = 0; k < ei - zi; ++k)
                if (a[zi + k] != b[zj + k]) return a[zi + k] < b[zj + k] ? -1 : 1;
            // Same value: fewer leading zeros first ("7" before "007").
            if (zi - i != zj - j) return zi - i < zj - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const char x = Lower(a[i]), y = Lower(b[j]);
        if (x != y) return (unsigned char)x < (unsigned char)y ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter name sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    const int c = NaturalCompare(a, b);
    // Names that compare equal, such as "IMG" and "img", fall back to byte order, which puts "IMG"
    // first.
    return c != 0 ? c < 0 : a < b;
}

const std::vector<std::string>& FolderPictures::List(const std::string& folder) {
    struct stat st {};
    // A missing folder, or a path that is not a directory, drops the cache and gives an empty
    // list.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        valid_ = false;
        paths_.clear();
        return paths_;
    }
    // The cache is reused only when the folder name and its modification time, down to the
    // nanosecond, both match. Adding, removing or renaming an entry changes that time.
    if (valid_ && folder == folder_ && st.st_mtim.tv_sec == modified_.tv_sec &&
        st.st_mtim.tv_nsec == modified_.tv_nsec)
        return paths_;
    folder_ = folder;
    modified_ = st.st_mtim;
    valid_ = true;
    paths_.clear();
    // If opendir fails, the cache stays valid with an empty list until the folder's modification
    // time changes.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return paths_;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir.get())) {
        if (names.size() >= MaxEntries) break;
        if (e->d_name[0] == '.') continue;
        // Links and DT_UNKNOWN entries, which some file systems report, are checked with stat. So
        // only regular files are kept, with links followed. isPicture_ runs before that stat.
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        std::string path = folder + e->d_name;
        if (!isPicture_(path)) continue;
        if (e->d_type != DT_REG) {
            struct stat target {};
            if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
        }
        names.push_back(e->d_name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    paths_.reserve(names.size());
    for (const std::string& name : names)
        paths_.push_back(folder + name);
    return paths_;
}

std::optional<std::string> FolderPictures::Step(const std::string& path, int step) {
    const std::string folder = FolderOf(path);
    const std::string name = FileNameOf(path);
    const std::vector<std::string>& list = List(folder);
    if (list.empty() || step == 0) return std::nullopt;
    const size_t n = list.size();
    const size_t prefix = folder.size();
    // The first listed picture not before path.
    auto at = std::lower_bound(list.begin(), list.end(), name,
                               [prefix](const std::string& entry, const std::string& key) {
                                   return NaturalLess(std::string_view(entry).substr(prefix), key);
                               });
    size_t pos = size_t(at - list.begin());
    const bool listed = pos < n && list[pos] == path;
    size_t target;
    // Example with [a, b, c]. From b, forward gives c and backward gives a. From an unlisted "bb"
    // (pos 2), forward gives c and backward gives b. From c, forward wraps to a.
    if (step > 0)
        target = listed ? (pos + 1) % n : pos % n;
    else
        target = pos == 0 ? n - 1 : pos - 1;
    // A path that is the only listed picture steps back onto itself, which gives nullopt.
    if (listed && target == pos) return std::nullopt;
    return list[target];
}

} // namespace lumora
