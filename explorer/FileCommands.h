// The file-system work behind the explorer's file commands that the viewer's
// file operations do not cover: name rules, renaming without replacing, new
// folders, and copying, moving and removing whole folders.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// The characters a new name may not hold, in the order the warning lists them.
inline constexpr std::string_view IllegalNameCharacters = "\\/:*?\"<>|";
// "Illegal characters.  Avoid these characters " and the nine characters.
std::string IllegalCharactersText();
bool HasIllegalCharacters(std::string_view name);

enum class RenameOutcome {
    Renamed,
    Unchanged,   // same name, or an empty one: nothing to do
    Illegal,     // the name holds an illegal character (or is "." / "..")
    AlreadyUsed, // something of that name exists
    Failed,      // the file system refused; error holds the reason
};
// Renames folder + oldName to folder + newName, never replacing anything.
// folder ends with "/".
RenameOutcome RenameInFolder(const std::string& folder, const std::string& oldName,
                             const std::string& newName, std::string& error);

// Renames from to to unless something of that name exists (then errno is
// EEXIST); false with errno set when the file system refuses.
bool PlaceWithoutReplacing(const std::string& from, const std::string& to);

// "New Folder", else "New Folder (2)", "(3)", ... the first name not in use.
std::string FreeNewFolderName(const std::string& folder);
// Creates the first free new folder; returns its name, or "" with the reason
// in error.
std::string CreateNewFolder(const std::string& folder, std::string& error);

// Whether path is folder itself or lies inside it (both absolute).
bool IsSameOrInside(const std::string& path, const std::string& folder);

// Copies the folder source (with everything in it) to targetFolder + its
// name. Symbolic links are copied as links, never followed; devices, pipes
// and sockets are passed over. Nothing existing is replaced: a folder of the
// same name in the target fails the copy. Returns false with the first reason.
bool CopyFolderTree(const std::string& source, const std::string& targetFolder, std::string& error);
// Moves the folder source into targetFolder: a rename on the same file
// system, else a copy followed by removal of the source.
bool MoveFolderTree(const std::string& source, const std::string& targetFolder, std::string& error);
// Removes path (a file, link or folder with its content; links are removed,
// not followed). Returns false with the first reason.
bool RemoveTree(const std::string& path, std::string& error);

} // namespace lumora
