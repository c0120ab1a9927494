// Where the program keeps its files. Every folder is returned with a trailing
// "/". The functions only compute names; EnsureFolder creates them.
#pragma once

#include <string>

namespace lumora::platform::AppFolders {

// $HOME, else the password database's home folder, else "/".
std::string HomeFolder();
// The application folder: $LUMORA_HOME, else $XDG_DATA_HOME/lumora/, else
// ~/.local/share/lumora/. Thumbnail caches, album data, lists and reports live
// here (the folder "data" and the named files).
std::string ApplicationFolder();
// ApplicationFolder() + "data/".
std::string DataFolder();
// The settings files: $XDG_CONFIG_HOME/lumora/, else ~/.config/lumora/.
std::string ConfigFolder();
// Per-user runtime files: $XDG_RUNTIME_DIR/lumora/, else /tmp/lumora-<uid>/.
std::string RuntimeFolder();
// The temporary folder: $TMPDIR, else /tmp/.
std::string TempFolder();

// Creates folder and its missing parents (mode 0777 & ~umask, or 0700 with
// privateFolder). Returns whether the folder exists afterwards.
bool EnsureFolder(const std::string& folder, bool privateFolder = false);

} // namespace lumora::platform::AppFolders
