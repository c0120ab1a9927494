#include "platform/VolumeInfo.h"

#include "common/TextFormat.h"

#include <dirent.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace lumora::platform {

namespace {

constexpr const char* DefaultLabelFolder = "/dev/disk/by-label";
// A machine has a handful of labelled file systems; stop looking after this many entries.
constexpr int MaxLabelEntries = 4096;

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
    if (blockSize != 0 && blocks > max / blockSize) return int64_t(max);
    return int64_t(blocks * blockSize);
}

} // namespace lumora::platform
