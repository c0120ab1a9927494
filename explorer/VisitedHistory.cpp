/*
 * Keeps the visited-folders list in memory and in its file. Load reads the file byte by byte into
 * lines and keeps the newest MaxEntries, then passes each line through Add, so a loaded history
 * follows the same rules as one built by visiting. Save writes one path per line and leaves the
 * file untouched when it already holds that text.
 */
#include "explorer/VisitedHistory.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "explorer/FolderListing.h"

#include <cstdio>
#include <deque>
#include <sys/stat.h>

namespace lumora {

void VisitedHistory::Add(const std::string& folder) {
    std::string f = WithoutTrailingSlash(folder);
    // A name with a line break would split into two entries of the file.
    if (f.empty() || f.find('\n') != std::string::npos) return;
    // Only the newest entry is compared, so an older visit to the same folder stays in the list.
    if (!entries_.empty() && entries_.back() == f) return;
    if (entries_.size() >= MaxEntries) entries_.erase(entries_.begin());
    entries_.push_back(std::move(f));
}

void VisitedHistory::Load(const std::string& path) {
    entries_.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::deque<std::string> lines;
    std::string line;
    bool overlong = false;
    auto finish = [&] {
        // Trailing carriage returns and spaces are dropped, so lines ended by CR LF read the same.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!overlong && !line.empty()) {
            lines.push_back(line);
            if (lines.size() > MaxEntries) lines.pop_front();
        }
        line.clear();
        overlong = false;
    };
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            finish();
        } else if (line.size() < MaxLineLength) {
            line += char(c);
        } else {
            overlong = true;
        }
    }
    // The last line may have no line break.
    finish();
    std::fclose(f);
    // Replaying through Add drops repeats of the previous line, so fewer than MaxEntries may
    // remain.
    for (auto& l : lines)
        Add(l);
}

namespace {

// Whether path is a regular file holding exactly content.
bool HoldsExactly(const std::string& path, const std::string& content) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        uint64_t(st.st_size) != content.size())
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string held(content.size(), '\0');
    // The byte after the expected size must be the end, so a file that grew after stat does not
    // match.
    const bool same = std::fread(held.data(), 1, held.size(), f) == held.size() &&
                      std::fgetc(f) == EOF && held == content;
    std::fclose(f);
    return same;
}

} // namespace

bool VisitedHistory::Save(const std::string& path) const {
    std::string content;
    for (const auto& e : entries_)
        content += e + "\n";
    // Any std::exception from the check or the write becomes false.
    try {
        // Most closes change nothing: the file is rewritten (and flushed to
        // the disk) only when it differs.
        if (HoldsExactly(path, content)) return true;
        WriteFileAtomically(path,
                            [&](TStream& out) { out.WriteBuffer(content.data(), content.size()); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace lumora
