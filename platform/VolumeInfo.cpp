/*
 * Reads file system facts through POSIX calls and Linux files. VolumeDescription joins the label,
 * found by matching device numbers among the label folder's links, with the low half of statvfs's
 * file system id. FreeDiskSpace uses statvfs, and MountedVolumes parses mountinfo text, keeping
 * the root plus the filtered mounts and describing each. Labels and mount points use different
 * escapes, each decoded by its own helper.
 */
#include "platform/VolumeInfo.h"

#include "common/TextFormat.h"

#include <cstdio>
#include <dirent.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace lumora::platform {

namespace {

constexpr const char* DefaultLabelFolder = "/dev/disk/by-label";
// A machine has a handful of labelled file systems; stop looking after this many entries.
constexpr int MaxLabelEntries = 4096;

// Gives -1 for a non-hex character, so a malformed escape stays plain text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// udev writes unsafe characters of a label as "\xHH" (a blank is "\x20").
std::string DecodeLabel(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // The test i + 3 < size means all four characters of "\xHH" exist; "My\x20Disk" gives "My
        // Disk", with i skipping 3 plus the loop's 1.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            int high = HexValue(name[i + 2]), low = HexValue(name[i + 3]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

} // namespace

std::string VolumeLabel(uint64_t device, const std::string& labelFolder) {
    DIR* dir = ::opendir(labelFolder.c_str());
    if (!dir) return {};
    std::string label;
    int entries = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++entries > MaxLabelEntries) break;
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // stat follows each link to its device node; failures and non-block entries are skipped,
        // and the node's st_rdev is compared with the device passed in.
        if (::stat((labelFolder + "/" + name).c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
        if (uint64_t(st.st_rdev) == device) {
            label = DecodeLabel(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

std::string VolumeDescription(const std::string& folder, const std::string& labelFolder) {
    struct stat st {};
    struct statvfs vfs {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || ::statvfs(folder.c_str(), &vfs) != 0)
        return {};
    uint32_t serial = uint32_t(uint64_t(vfs.f_fsid) & 0xFFFFFFFFu);
    return VolumeLabel(uint64_t(st.st_dev), labelFolder) + "." + Format("%08X", unsigned(serial));
}

std::string VolumeDescription(const std::string& folder) {
    return VolumeDescription(folder, DefaultLabelFolder);
}

int64_t FreeDiskSpace(const std::string& folder) {
    struct statvfs vfs {};
    if (folder.empty() || ::statvfs(folder.c_str(), &vfs) != 0) return -1;
    constexpr uint64_t max = uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t blocks = vfs.f_bavail, blockSize = vfs.f_frsize;
    // Saturates at the int64 maximum when blocks times blockSize would overflow; a zero block size
    // gives 0.
    if (blockSize != 0 && blocks > max / blockSize) return int64_t(max);
    return int64_t(blocks * blockSize);
}

namespace {

// "\040" in a mount point is a blank, "\134" a backslash.
std::string DecodeMountField(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Takes a backslash and three octal digits; "\040" is 4*64 = 32, a blank, while a value of
        // 256 or more stays as written.
        if (text[i] == '\\' && i + 3 < text.size()) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = text[i + k];
                if (c < '0' || c > '7') octal = false;
                value = value * 8 + (c - '0');
            }
            if (octal && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool PseudoFileSystem(const std::string& type) {
    static const char* const pseudo[] = {
        "proc",        "sysfs",  "cgroup",     "cgroup2", "tmpfs",    "devtmpfs",
        "devpts",      "mqueue", "hugetlbfs",  "debugfs", "tracefs",  "securityfs",
        "pstore",      "bpf",    "configfs",   "fusectl", "autofs",   "binfmt_misc",
        "efivarfs",    "ramfs",  "rpc_pipefs", "nsfs",    "squashfs", "fuse.gvfsd-fuse",
        "fuse.portal", "overlay"};
    for (const char* p : pseudo)
        if (type == p) return true;
    return false;
}

// A plain prefix test; callers pass folders ending in '/', so "/procfs/" does not count as under
// "/proc/".
bool Under(const std::string& path, const std::string& folder) {
    return path.compare(0, folder.size(), folder) == 0;
}

} // namespace

std::vector<MountedVolume> MountedVolumes(const std::string& mountInfo) {
    std::vector<MountedVolume> volumes;
    // The root is listed even when mountinfo cannot be opened; its own mountinfo line is skipped
    // later by the "/" check.
    volumes.push_back({"/", "", VolumeDescription("/")});
    FILE* f = std::fopen(mountInfo.c_str(), "r");
    if (!f) return volumes;
    std::string content(1 << 20, '\0');
    content.resize(std::fread(content.data(), 1, content.size(), f));
    std::fclose(f);
    size_t start = 0;
    int mounts = 0;
    while (start < content.size() && ++mounts <= 4096) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(start, end - start);
        start = end + 1;
        // ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER
        std::vector<std::string> fields;
        // Fields split at single blanks; blanks inside a mount point arrive escaped, so they do
        // not split it.
        for (size_t p = 0; p < line.size();) {
            size_t q = line.find(' ', p);
            if (q == std::string::npos) q = line.size();
            fields.push_back(line.substr(p, q - p));
            p = q + 1;
        }
        size_t dash = 0;
        // The optional fields vary in number, so the "-" separator is searched for from field 6
        // on; dash stays 0 when none is found.
        for (size_t k = 6; k < fields.size(); ++k)
            if (fields[k] == "-") {
                dash = k;
                break;
            }
        // The type lies right after the separator, so a line ending at the "-" is skipped too.
        if (fields.size() < 7 || dash == 0 || dash + 1 >= fields.size()) continue;
        std::string point = DecodeMountField(fields[4]);
        const std::string& type = fields[dash + 1];
        if (point.empty() || point[0] != '/' || point == "/" || PseudoFileSystem(type)) continue;
        // The trailing '/' lets the prefix tests and the duplicate check match whole components,
        // e.g. "/media/usb" becomes "/media/usb/".
        if (point.back() != '/') point += '/';
        if (Under(point, "/proc/") || Under(point, "/sys/") || Under(point, "/dev/") ||
            (Under(point, "/run/") && !Under(point, "/run/media/")) || Under(point, "/snap/") ||
            Under(point, "/boot/"))
            continue;
        // A mount point seen again, as when two mounts share one point, keeps its first entry.
        bool seen = false;
        for (const auto& v : volumes)
            seen = seen || v.mountPoint == point;
        if (!seen) volumes.push_back({point, type, VolumeDescription(point)});
    }
    return volumes;
}

} // namespace lumora::platform
