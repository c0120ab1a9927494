/*
 * Builds the list of network places from two sources. The first is the mounted volumes whose
 * file-system type is in a fixed list. The second is the entries of the desktop's user-space mount
 * folder, named by parsing their "kind:key=value,..." form. One adding step gives every path a
 * trailing "/", drops a path already listed and stops at MaxPlaces, so a system mount keeps its
 * place when a desktop entry names the same path.
 */
#include "explorer/NetworkPlaces.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace lumora {

namespace {

constexpr size_t MaxPlaces = 256;

// Splits on commas and keeps each field at its first "="; a field without "=" is dropped and a
// repeated key keeps its last value, so "server=nas,share=photos" gives server→nas and
// share→photos. The loop runs while start <= size so the field after the last comma is read too.
std::map<std::string, std::string> Fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string field = text.substr(start, end - start);
        const size_t eq = field.find('=');
        if (eq != std::string::npos) fields[field.substr(0, eq)] = field.substr(eq + 1);
        start = end + 1;
    }
    return fields;
}

} // namespace

bool IsNetworkFileSystem(const std::string& type) {
    static const char* const types[] = {
        "nfs",         "nfs4",        "cifs",      "smb3",           "smbfs", "ncpfs",
        "afs",         "9p",          "ceph",      "glusterfs",      "davfs", "fuse.sshfs",
        "fuse.davfs2", "fuse.rclone", "fuse.s3fs", "fuse.gvfsd-fuse"};
    // Exact, case-sensitive match: "fuse.sshfs" counts, plain "fuse" or "NFS" does not.
    return std::find_if(std::begin(types), std::end(types),
                        [&](const char* t) { return type == t; }) != std::end(types);
}

std::string DesktopMountName(const std::string& entry) {
    const size_t colon = entry.find(':');
    // Without a colon, or with one at the very start, there is no kind to show, so the entry name
    // is kept as it is.
    if (colon == std::string::npos || colon == 0) return entry;
    const std::string kind = entry.substr(0, colon);
    auto fields = Fields(entry.substr(colon + 1));
    // "host" is used when "server" is missing or empty; "ftp:host=files" has no share and no user,
    // so it gives "files (ftp)".
    const std::string server = !fields["server"].empty() ? fields["server"] : fields["host"];
    if (server.empty()) return entry;
    if (!fields["share"].empty()) return fields["share"] + " on " + server;
    const std::string user = fields["user"];
    return (user.empty() ? server : user + "@" + server) + " (" + kind + ")";
}

std::vector<NetworkPlace> NetworkPlaces(const std::vector<platform::MountedVolume>& volumes,
                                        const std::string& desktopMounts) {
    std::vector<NetworkPlace> places;
    auto add = [&](std::string name, std::string path) {
        if (places.size() >= MaxPlaces) return;
        if (path.empty() || path.back() != '/') path += '/';
        for (const auto& p : places)
            if (p.path == path) return;
        places.push_back({std::move(name), std::move(path)});
    };
    for (const auto& v : volumes)
        if (IsNetworkFileSystem(v.fileSystem)) add(v.mountPoint, v.mountPoint);
    // The unique_ptr closes the directory on every return; a folder that cannot be opened leaves
    // only the system mounts.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(desktopMounts.c_str()), ::closedir);
    if (!dir) return places;
    std::string base = desktopMounts;
    if (base.empty() || base.back() != '/') base += '/';
    std::vector<std::string> entries;
    while (dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        entries.push_back(name);
        // Reading stops at MaxPlaces entries before sorting, so with more entries the kept ones
        // follow readdir order; the sort then orders them by their raw entry names, not by the
        // names shown.
        if (entries.size() >= MaxPlaces) break;
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& name : entries)
        add(DesktopMountName(name), base + name);
    return places;
}

std::string DesktopMountFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR falls back to /run/user/<uid>, so base is never empty when
    // back() reads it.
    std::string base = runtime && *runtime ? runtime : "/run/user/" + std::to_string(::getuid());
    if (base.back() != '/') base += '/';
    return base + "gvfs/";
}

} // namespace lumora
