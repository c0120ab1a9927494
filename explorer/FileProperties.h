// What the explorer shows as a file's or folder's properties: the desktops
// have no common properties window, so the program shows its own box.
#pragma once

#include <string>

namespace lumora {

inline constexpr const char* PropertiesCaption = "Properties";

// Lines "Name: ", "Folder: ", "Type: ", "Size: " (files), "Modified: ",
// "Permissions: " and "Owner: ". A symbolic link says where it leads. A path
// that cannot be asked gives one line saying so.
std::string PropertiesText(const std::string& path);

} // namespace lumora
