#include "explorer/VisitedHistory.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "explorer/FolderListing.h"

#include <cstdio>
#include <deque>

namespace lumora {

void VisitedHistory::Add(const std::string& folder) {
    std::string f = WithoutTrailingSlash(folder);
    // A name with a line break would split into two entries of the file.
    if (f.empty() || f.find('\n') != std::string::npos) return;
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
    finish();
    std::fclose(f);
    for (auto& l : lines)
        Add(l);
}

bool VisitedHistory::Save(const std::string& path) const {
    try {
        WriteFileAtomically(path, [&](TStream& out) {
            for (const auto& e : entries_) {
                out.WriteBuffer(e.data(), e.size());
                out.WriteBuffer("\n", 1);
            }
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace lumora
