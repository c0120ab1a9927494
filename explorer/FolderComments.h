// The one-line comments of a folder's files, kept in the folder itself: the
// names in "FILELIST.CMX" and, on the same line numbers, the comments in
// "FILETEXT.CMX".
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace lumora {

inline constexpr const char* CommentNamesFile = "FILELIST.CMX";
inline constexpr const char* CommentTextsFile = "FILETEXT.CMX";

// File name (exact, case-sensitive) to comment. A folder without comment
// files gives an empty map and true; a file that cannot be read gives false
// (and an empty map). Lines end with CR LF or LF; a name listed twice keeps
// its first comment. Each file is read to at most 16 MB.
bool ReadFolderComments(const std::string& folder,
                        std::unordered_map<std::string, std::string>& comments);

// The same pairing over the two files' contents.
void ParseFolderComments(std::string_view names, std::string_view texts,
                         std::unordered_map<std::string, std::string>& comments);

} // namespace lumora
