#include "explorer/FolderComments.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace lumora {

namespace {

constexpr size_t MaxCommentFileBytes = 16u << 20;

enum class ReadResult { Ok, Missing, Failed };

// Reads what the file holds, never more than the limit; memory follows the
// file's real size.
ReadResult ReadContent(const std::string& path, std::string& content) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    char chunk[65536];
    while (content.size() < MaxCommentFileBytes) {
        const size_t want = std::min(sizeof chunk, MaxCommentFileBytes - content.size());
        const size_t got = std::fread(chunk, 1, want, f);
        content.append(chunk, got);
        if (got < want) break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? ReadResult::Failed : ReadResult::Ok;
}

// Hands out one line at a time (without its LF or CR LF); an empty rest
// gives empty lines.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}
    bool AtEnd() const { return rest_.empty(); }
    std::string_view Next() {
        const size_t end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

private:
    std::string_view rest_;
};

} // namespace

void ParseFolderComments(std::string_view names, std::string_view texts,
                         std::unordered_map<std::string, std::string>& comments) {
    comments.clear();
    // Both files are walked in step, so no per-line copies pile up.
    LineReader nameLines(names), textLines(texts);
    while (!nameLines.AtEnd()) {
        const std::string_view name = nameLines.Next();
        const std::string_view text = textLines.Next();
        if (!name.empty()) comments.emplace(std::string(name), std::string(text));
    }
}

bool ReadFolderComments(const std::string& folder,
                        std::unordered_map<std::string, std::string>& comments) {
    comments.clear();
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string names, texts;
    const ReadResult list = ReadContent(base + CommentNamesFile, names);
    if (list == ReadResult::Missing) return true;
    if (list == ReadResult::Failed || ReadContent(base + CommentTextsFile, texts) != ReadResult::Ok)
        return false;
    ParseFolderComments(names, texts, comments);
    return true;
}

} // namespace lumora
