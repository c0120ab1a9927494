// Finding a slide file that is not where the script says: the script may
// have moved, or the disc or stick that holds the pictures may be mounted
// elsewhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumora {

// Where a missing slide file is looked for, in this order:
//   1. path itself;
//   2. the script's folder + the file name;
//   3. for every root in volumeRoots (mount points, longest first), that
//      root + the path relative to the mount point that holds it (the whole
//      path when only "/" holds it), when that folder exists.
// The first regular file found wins; nullopt when none is found.
std::optional<std::string> FindSlideFile(const std::string& path, const std::string& scriptFolder,
                                         const std::vector<std::string>& volumeRoots);

// The mount points of the file systems that can hold pictures (read from
// /proc/self/mounts; kernel and memory file systems left out), "/" included.
std::vector<std::string> MountedVolumeRoots();
// The same from the text of a mounts table (for tests).
std::vector<std::string> VolumeRootsOf(const std::string& mountsText);

bool IsRegularFile(const std::string& path);

} // namespace lumora
