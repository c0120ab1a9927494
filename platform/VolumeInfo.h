// Facts about the file system that holds a folder.
#pragma once

#include <cstdint>
#include <string>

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

// Bytes available to the user on the file system holding folder; -1 on failure.
int64_t FreeDiskSpace(const std::string& folder);

} // namespace lumora::platform
