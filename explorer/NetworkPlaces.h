// The user's network places as this system has them: shares the desktop
// mounted for the user (the folders of its user-space mount point, normally
// $XDG_RUNTIME_DIR/gvfs) and network file systems mounted by the system
// (NFS, SMB/CIFS, SSHFS, WebDAV, ...). They are ordinary folders; "&Networks"
// only decides whether the tree offers them as roots of their own.
#pragma once

#include "platform/VolumeInfo.h"

#include <string>
#include <vector>

namespace lumora {

inline constexpr const char* NoNetworkPlacesText =
    "No network places are mounted.\n\n"
    "Shares opened in the desktop's file manager and network file systems\n"
    "mounted by the system appear in the folder tree once they are mounted.";

struct NetworkPlace {
    std::string name; // as the tree shows it ("photos on nas")
    std::string path; // the folder, with a trailing "/"
};

// Whether a mount's file-system type reaches over the network.
bool IsNetworkFileSystem(const std::string& type);

// "smb-share:server=nas,share=photos" -> "photos on nas",
// "sftp:host=example.org,user=ann" -> "ann@example.org (sftp)"; a name that
// is not of that form stays as it is.
std::string DesktopMountName(const std::string& entry);

// The network mounts among volumes, then the entries of desktopMounts
// (a missing folder gives none), each place once, at most 256.
std::vector<NetworkPlace> NetworkPlaces(const std::vector<platform::MountedVolume>& volumes,
                                        const std::string& desktopMounts);

// The folder of the desktop's user-space mounts: $XDG_RUNTIME_DIR/gvfs/, or
// /run/user/<uid>/gvfs/ without that variable.
std::string DesktopMountFolder();

} // namespace lumora
