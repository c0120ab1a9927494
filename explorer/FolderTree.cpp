/*
 * Lists the visible subfolders of a folder for a tree, sorted by the locale's collation, each
 * marked with whether it holds subfolders of its own. NeighbourFolder uses that listing and the
 * path helpers to pick where to go when the current folder is gone; the caller supplies the
 * existence check.
 */
#include "explorer/FolderTree.h"

#include "explorer/FolderListing.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace lumora {

namespace {

bool IsDot(const char* n) {
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// Whether folder holds at least one folder that the tree would show.
bool HasSubFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    int looked = 0;
    while (dirent* e = ::readdir(dir)) {
        // Names beginning with a dot, including "." and "..", are never counted.
        if (e->d_name[0] == '.') continue;
        // A DT_DIR type counts at once. DT_UNKNOWN needs lstat, which does not follow links, and
        // other types, links included, are skipped.
        if (e->d_type == DT_DIR) {
            found = true;
        } else if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            found = ::lstat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        // A folder of very many files says "maybe" rather than reading it all.
        if (found || ++looked > 20000) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

bool FolderExistsAt(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListSubFolders(const std::string& folder, std::vector<SubFolder>& out) {
    out.clear();
    const std::string dir = WithTrailingSlash(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        if (IsDot(e->d_name) || e->d_name[0] == '.') continue;
        // Entries the file system types as anything but a folder or unknown are skipped without an
        // lstat; lstat then excludes links to folders.
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        struct stat st {};
        if (::lstat((dir + e->d_name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        out.push_back({e->d_name, false, int64_t(st.st_mtim.tv_sec)});
        if (out.size() >= 1000000) break;
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const SubFolder& a, const SubFolder& b) {
        return std::strcoll(a.name.c_str(), b.name.c_str()) < 0;
    });
    // Runs after sorting and opens every listed subfolder once, so the cost grows with the number
    // of subfolders.
    for (auto& s : out)
        s.hasChildren = HasSubFolder(dir + s.name);
    return true;
}

std::string NeighbourFolder(const std::string& folder, const std::string& home,
                            const std::function<bool(const std::string&)>& exists) {
    std::string current = WithoutTrailingSlash(folder);
    // Climbs at most two levels. Each step picks the last sibling that sorts before the gone name,
    // or else the parent. For example, if "/a/c" is gone and "/a" holds "b" and "d", the candidate
    // is "/a/b". If no candidate exists after two steps, home is used.
    for (int step = 0; step < 2 && current != "/"; ++step) {
        std::string parent = ParentFolder(current);
        std::string name = FolderName(current);
        std::string candidate = parent;
        std::vector<SubFolder> siblings;
        if (ListSubFolders(parent, siblings)) {
            for (const auto& s : siblings)
                if (std::strcoll(s.name.c_str(), name.c_str()) < 0) candidate = parent + s.name;
        }
        if (exists(candidate)) return WithTrailingSlash(candidate);
        current = WithoutTrailingSlash(candidate);
    }
    return WithTrailingSlash(home);
}

} // namespace lumora
