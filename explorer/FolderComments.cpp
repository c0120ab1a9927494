#include "explorer/FolderComments.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace lumora {

namespace {

constexpr size_t MaxCommentFileBytes = 16u << 20;

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadLines(const std::string& path, std::vector<std::string>& lines) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    std::string content(MaxCommentFileBytes, '\0');
    content.resize(std::fread(content.data(), 1, content.size(), f));
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return ReadResult::Failed;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return ReadResult::Ok;
}

} // namespace

bool ReadFolderComments(const std::string& folder,
                        std::unordered_map<std::string, std::string>& comments) {
    comments.clear();
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    std::vector<std::string> names, texts;
    const ReadResult list = ReadLines(base + CommentNamesFile, names);
    if (list == ReadResult::Missing) return true;
    if (list == ReadResult::Failed || ReadLines(base + CommentTextsFile, texts) != ReadResult::Ok)
        return false;
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty())
            comments.emplace(names[i], i < texts.size() ? texts[i] : std::string());
    return true;
}

} // namespace lumora
