// Facts about the file system that holds a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::platform {

// "label.SERIAL": the label of the file system holding folder (empty when it
// has none or it cannot be found), a dot, and the low 32 bits of its file
// system id as eight upper-case hexadecimal digits. The same folder gives the
// same text on every run. Empty when the folder cannot be asked.
std::string VolumeDescription(const std::string& folder);

// As above, looking the label up in labelFolder (normally /dev/disk/by-label,
// whose entries are links to block devices named after their labels).
std::string VolumeDescription(const std::string& folder, const std::string& labelFolder);

// The label of the block device with the device number device among the links
// in labelFolder, with udev's "\xHH" escapes decoded; empty when none matches.
std::string VolumeLabel(uint64_t device, const std::string& labelFolder);

// A mounted file system the user keeps files on.
struct MountedVolume {
    std::string mountPoint;  // with a trailing "/"
    std::string fileSystem;  // "ext4", "vfat", ...
    std::string description; // VolumeDescription of the mount point
};

// The mounted volumes of /proc/self/mountinfo (or mountInfo): the root, and
// every mount of a real file system (not proc, sysfs, cgroup, tmpfs and the
// like) that is not inside /proc, /sys, /dev or /run other than /run/media.
// Mount points keep their octal escapes decoded ("\040" is a blank). The
// list is read to at most 1 MB and 4096 mounts.
std::vector<MountedVolume> MountedVolumes(const std::string& mountInfo = "/proc/self/mountinfo");

// Bytes available to the user on the file system holding folder; -1 on failure.
int64_t FreeDiskSpace(const std::string& folder);

} // namespace lumora::platform
