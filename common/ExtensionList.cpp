/*
 * Case conversion and extension tests for file paths: the extension is the text from the last dot
 * of the final name, and membership in a list is a plain substring search of the upper-cased
 * extension.
 */
#include "common/ExtensionList.h"

namespace lumora {

std::string ExtractFileExt(std::string_view path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    if (slash != std::string_view::npos && dot < slash) return {};
    return std::string(path.substr(dot));
}

std::string UpperCase(std::string_view text) {
    std::string s(text);
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string LowerCase(std::string_view text) {
    std::string s(text);
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool InExtensionList(std::string_view path, std::string_view list) {
    std::string ext = UpperCase(ExtractFileExt(path));
    // A name ending in a lone dot has extension ".", which occurs in every list text, so it is
    // refused here.
    if (ext.size() < 2) return false;
    // As a substring search, a partial extension also matches: "x.jp" gives ".JP", found inside
    // ".JPG".
    return list.find(ext) != std::string_view::npos;
}

bool IsJpegName(std::string_view path) {
    return UpperCase(ExtractFileExt(path)).find(".JP") != std::string::npos;
}

} // namespace lumora
