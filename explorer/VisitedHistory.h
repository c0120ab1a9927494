// The explorer's visited-folders history: folder paths without a trailing
// "/", oldest first, at most 256, never the same folder twice in a row. It
// lives in the file "HistoryList.txt" of the application folder, one path per
// line. Paths keep their case: they are used to go back to the folders.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumora {

class VisitedHistory {
public:
    static constexpr size_t MaxEntries = 256;
    static constexpr const char* FileName = "HistoryList.txt";
    // Lines longer than this (no folder path is) are passed over on reading.
    static constexpr size_t MaxLineLength = 4096;

    // Adds a folder (a trailing "/" is dropped); the oldest entry goes when a
    // 257th would be added. An empty path or a repeat of the newest entry is
    // not added.
    void Add(const std::string& folder);
    const std::vector<std::string>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

    // Reads the file; a missing or unreadable file gives an empty history.
    // Only the newest MaxEntries lines are kept, blank lines are skipped.
    void Load(const std::string& path);
    // Writes through a temporary file renamed into place, unless the file
    // already holds exactly these entries; false when that failed (the old
    // file then stays).
    bool Save(const std::string& path) const;

private:
    std::vector<std::string> entries_;
};

} // namespace lumora
