// Feeds arbitrary bytes to the folder comment pairing: the part before the
// first NUL byte is the names file, the rest the comments file.
#include "explorer/FolderComments.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t split = all.find('\0');
    const std::string_view names = all.substr(0, split);
    const std::string_view texts =
        split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
    std::unordered_map<std::string, std::string> comments;
    lumora::ParseFolderComments(names, texts, comments);
    for (const auto& [name, text] : comments) {
        // Names are whole, non-empty lines of the names file.
        if (name.empty() || name.find('\n') != std::string::npos ||
            names.find(name) == std::string_view::npos)
            std::abort();
        if (text.find('\n') != std::string::npos || text.size() > texts.size()) std::abort();
    }
    return 0;
}
