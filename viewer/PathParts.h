// Splitting paths into folder and name ("/" separators; folders keep their
// trailing "/").
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// The part after the last "/" ("photo.jpg").
inline std::string FileNameOf(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The part up to and including the last "/" ("" when there is none).
inline std::string FolderOf(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The file name without its extension ("photo" for "/a/photo.jpg").
inline std::string BaseNameOf(std::string_view path) {
    std::string name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace lumora
