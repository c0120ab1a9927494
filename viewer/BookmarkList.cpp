/*
 * Keeps a bookmark list of file paths with a current index and drives the viewer host to show its
 * entries, alongside free functions that read and write list files as text lines and sort path
 * lists case-insensitively without duplicates. Each TBookmarkList method that changes entries_ or
 * index_ then calls RefreshPathBox and HistoryControls, so the path box and the enabled controls
 * follow the list. When the host walks the folder, Next and Previous step through the folder
 * instead of the list, and walkSize_, walkIndex_ and walkShown_ record the state after each step
 * so a following step can tell whether the walk goes on. The walking_ flag stops UpdateHistory
 * from recording files that a walk opens itself.
 */
#include "viewer/BookmarkList.h"

#include "common/AtomicFile.h"
#include "common/ExtensionList.h"
#include "common/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

// Cap on entries ReadListFile accepts: 2^24 = 16,777,216 lines; one more throws instead of
// truncating.
constexpr size_t MaxListEntries = size_t(1) << 24;
// Appended to the confirmations in Unmark and Delete; answering Ignore clears the matching Ask
// flag and proceeds.
constexpr const char* IgnoreHint = "[Ignore] avoids this dialog (for experts).";

// Text after the last '/', or the whole path if there is none: "a/b.jpg" gives "b.jpg".
std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing slash: "a/b.jpg" gives "a/", a path without '/' gives an empty string.
std::string FolderPartOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Only ASCII a to z are folded; bytes of 0x80 and above stay as they are, so non-ASCII letters
// compare by byte.
inline unsigned char UpperAscii(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// <0, 0, >0 comparing the upper-cased texts.
int CompareNoCase(const std::string& a, const std::string& b) {
    // The common prefix decides first; if it is equal the shorter text sorts first, so "abc"
    // against "ABCd" gives -1.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = UpperAscii((unsigned char)a[i]), y = UpperAscii((unsigned char)b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A file's identity as device and inode; two paths with equal ids reach the same file, whatever
// their spelling.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

struct FileIdHash {
    size_t operator()(const FileId& id) const {
        // Collisions only cost lookup time, since equality still compares both fields.
        return std::hash<uint64_t>()(uint64_t(id.device) * 1000003u ^ uint64_t(id.inode));
    }
};

// Uses stat, so symbolic links are followed; nullopt when the path cannot be stat'ed.
std::optional<FileId> IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// stat() for many paths in sorted order: paths of one folder come together,
// so the folder is looked up once and each file relative to it.
class FolderStat {
public:
    FolderStat() = default;
    FolderStat(const FolderStat&) = delete;
    FolderStat& operator=(const FolderStat&) = delete;
    ~FolderStat() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Paths without '/' fall back to a plain stat; for the others the folder part, trailing slash
    // included, is the cache key.
    bool Stat(const std::string& path, struct stat& st) {
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return ::stat(path.c_str(), &st) == 0;
        std::string_view folder(path.data(), slash + 1);
        // The folder is reopened only when it changes; valid_ is set even if open fails, so later
        // paths of that folder fail at the fd_ check without another open.
        if (!valid_ || folder != folder_) {
            if (fd_ >= 0) ::close(fd_);
            folder_.assign(folder);
            // An O_PATH descriptor serves only as the base for fstatat and is closed on the next
            // folder or in the destructor.
            fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            valid_ = true;
        }
        if (fd_ < 0) return false;
        const char* name = path.c_str() + slash + 1;
        // A path ending in '/' has no file name and reports failure.
        if (*name == 0) return false;
        // Flags 0 follow symbolic links, matching stat for paths without a folder.
        return ::fstatat(fd_, name, &st, 0) == 0;
    }

private:
    // Folder last opened, including its trailing slash.
    std::string folder_;
    // Descriptor of folder_, or -1 when none is open or the open failed.
    int fd_ = -1;
    bool valid_ = false;
};

} // namespace

// ---------------------------------------------------------------- list files

void ReadListFile(const std::string& path, std::vector<std::string>& entries) {
    // O_NONBLOCK keeps opening a FIFO from blocking; the fstat check below then rejects anything
    // but a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ELumoraError(std::strerror(errno));
    // Closes the descriptor on every exit, the thrown errors included.
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw ELumoraError(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw ELumoraError("Not a regular file.");

    std::string line;
    bool skipLine = false; // the line so far is too long or holds control bytes
    bool afterCr = false;  // a LF right after a CR ends no further line
    // Ends the current line: empty or skipped lines are dropped, and a line past MaxListEntries
    // throws.
    auto endLine = [&] {
        if (!skipLine && !line.empty()) {
            if (entries.size() >= MaxListEntries)
                throw ELumoraError("The list has too many lines.");
            entries.push_back(std::move(line));
        }
        line.clear();
        skipLine = false;
    };
    // Adds a run of line bytes; only a non-empty run clears afterCr, so an empty run between CR
    // and LF keeps the pair together. A line outgrowing MaxListLine is dropped whole and its
    // remaining bytes ignored until the next line end.
    auto append = [&](const char* text, size_t length) {
        if (length == 0) return;
        afterCr = false;
        if (skipLine) return;
        if (line.size() + length > MaxListLine) {
            skipLine = true;
            line.clear();
            return;
        }
        line.append(text, length);
    };

    static constexpr size_t ChunkSize = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[ChunkSize]);
    for (;;) {
        ssize_t got = ::read(fd, buffer.get(), ChunkSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw ELumoraError(std::strerror(errno));
        }
        if (got == 0) break;
        const char* data = buffer.get();
        size_t start = 0;
        // Bytes of 0x20 and above and tabs belong to the line; any other byte first flushes the
        // pending run.
        for (size_t i = 0; i < size_t(got); ++i) {
            unsigned char c = (unsigned char)data[i];
            if (c >= 0x20 || c == '\t') continue;
            append(data + start, i - start);
            start = i + 1;
            // CR LF ends one line; a lone CR or LF ends one each, so "a\r\nb\n" gives "a" and "b",
            // while "a\r\r" gives "a" plus an empty line that is dropped.
            if (c == '\n' && afterCr) {
                afterCr = false;
            } else if (c == '\n' || c == '\r') {
                endLine();
                afterCr = c == '\r';
            } else {
                afterCr = false;
                skipLine = true;
                line.clear();
            }
        }
        // The chunk's tail stays in line, so a line split across two 1 MiB reads is joined.
        append(data + start, size_t(got) - start);
    }
    // A last line without a line end is still kept.
    endLine();
}

// Writes each entry followed by CR LF, in blocks of about 1 MiB; empty entries and ones holding CR
// or LF are skipped, since ReadListFile would not read them back as the same single line.
void WriteListFile(const std::string& path, const std::vector<std::string>& entries) {
    WriteFileAtomically(path, [&](TStream& stream) {
        std::string block;
        block.reserve(1 << 20);
        for (const std::string& entry : entries) {
            if (entry.empty() || entry.find_first_of("\r\n") != std::string::npos) continue;
            block += entry;
            block += "\r\n";
            if (block.size() >= (1 << 20)) {
                stream.WriteBuffer(block.data(), block.size());
                block.clear();
            }
        }
        if (!block.empty()) stream.WriteBuffer(block.data(), block.size());
    });
}

// Equal texts match at once; otherwise the paths must agree ignoring ASCII case and both stat to
// the same device and inode, so "A.jpg" and "a.JPG" match only where the file system folds case.
// Differently built paths such as "./a" and "a" fail the text check and never match.
bool SameFilePath(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (a.empty() || b.empty() || CompareNoCase(a, b) != 0) return false;
    std::optional<FileId> x = IdOf(a), y = IdOf(b);
    return x && y && *x == *y;
}

// Orders paths by their upper-cased bytes, keeps one entry per spelling and per file within each
// group of names equal ignoring case, and with checkExistence drops entries that are not regular
// files.
void SortPathList(std::vector<std::string>& entries, bool checkExistence) {
    const size_t n = entries.size();
    // Upper-cased keys side by side in one buffer, so comparing is a memcmp.
    struct Key {
        size_t offset;
        uint32_t length;
        uint32_t index;
    };
    size_t total = 0;
    for (const std::string& e : entries)
        total += e.size();
    std::string keys;
    keys.resize(total);
    std::vector<Key> order;
    order.reserve(n);
    size_t offset = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string& e = entries[i];
        for (size_t k = 0; k < e.size(); ++k)
            keys[offset + k] = char(UpperAscii((unsigned char)e[k]));
        order.push_back({offset, uint32_t(e.size()), uint32_t(i)});
        offset += e.size();
    }
    // Same order as CompareNoCase, but on pre-folded keys so each comparison is a single memcmp.
    auto compareKeys = [&](const Key& a, const Key& b) {
        int c = std::memcmp(keys.data() + a.offset, keys.data() + b.offset,
                            std::min(a.length, b.length));
        if (c != 0) return c;
        return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
    };
    // Equal keys stay in list order, so of entries naming the same file the
    // earliest in the list is the one kept.
    std::sort(order.begin(), order.end(), [&](const Key& a, const Key& b) {
        int c = compareKeys(a, b);
        return c != 0 ? c < 0 : a.index < b.index;
    });

    std::vector<std::string> sorted;
    sorted.reserve(std::max(n, TBookmarkList::InitialCapacity));
    // What stat said about a kept entry: unknown, no regular file, a regular file.
    enum : int8_t { Unknown, Missing, Regular };
    std::vector<int8_t> state;
    state.reserve(n);
    std::unordered_set<std::string_view> spellings;
    std::vector<std::pair<uint32_t, int8_t>> groupKept;
    std::unordered_set<FileId, FileIdHash> files;
    FolderStat folderStat;
    // [g, end) is a run of keys equal ignoring case.
    for (size_t g = 0; g < n;) {
        size_t end = g + 1;
        while (end < n && compareKeys(order[g], order[end]) == 0)
            ++end;
        // A lone name needs no stat here; it stays Unknown and is stat'ed later only if existence
        // is checked.
        if (end == g + 1) {
            sorted.push_back(std::move(entries[order[g].index]));
            state.push_back(Unknown);
        } else {
            // Names equal but for letter case: one entry per spelling, and one
            // per file where the file system folds case.
            spellings.clear();
            files.clear();
            groupKept.clear();
            for (size_t k = g; k < end; ++k) {
                const std::string& entry = entries[order[k].index];
                // Exact repeats are dropped without a stat; thanks to the index tie-break the
                // earliest is kept.
                if (!spellings.insert(entry).second) continue;
                struct stat st {};
                int8_t found = Missing;
                // A name that cannot be stat'ed is kept as Missing; a second name reaching an
                // already seen file is dropped. With "/p/A.jpg" then "/p/a.jpg" on a case-folding
                // file system only the first stays; on a case-sensitive one with two files both
                // stay.
                if (folderStat.Stat(entry, st)) {
                    if (!files.insert(FileId{st.st_dev, st.st_ino}).second) continue;
                    found = S_ISREG(st.st_mode) ? Regular : Missing;
                }
                groupKept.emplace_back(order[k].index, found);
            }
            // Moved only now: the spellings above point into the entries.
            for (auto [index, found] : groupKept) {
                sorted.push_back(std::move(entries[index]));
                state.push_back(found);
            }
        }
        g = end;
    }
    // Lists of zero or one entry skip the check, so a lone missing entry is kept; the rest is
    // compacted in place.
    if (checkExistence && sorted.size() > 1) {
        size_t kept = 0;
        for (size_t i = 0; i < sorted.size(); ++i) {
            bool exists = state[i] == Regular;
            // Entries from groups reuse their earlier stat; only the lone names are stat'ed now.
            if (state[i] == Unknown) {
                struct stat st {};
                exists = folderStat.Stat(sorted[i], st) && S_ISREG(st.st_mode);
            }
            if (!exists) continue;
            if (kept != i) sorted[kept] = std::move(sorted[i]);
            ++kept;
        }
        sorted.resize(kept);
    }
    entries = std::move(sorted);
}

// ---------------------------------------------------------------- the list

TBookmarkList::TBookmarkList(BookmarkHost& host, platform::Prompts& prompts, ListChooserUi& chooser)
    : host_(host), prompts_(prompts), chooser_(chooser), fileOps_(prompts),
      folder_([&host](const std::string& path) { return host.IsPicture(path); }) {
    // Reserved up front so the list grows without early reallocations.
    entries_.reserve(InitialCapacity);
    HistoryControls();
}

// Returns an empty string when index_ is out of range, including on an empty list.
std::string TBookmarkList::CurrentEntry() const {
    return index_ >= 0 && size_t(index_) < entries_.size() ? entries_[size_t(index_)]
                                                           : std::string();
}

void TBookmarkList::RefreshPathBox() {
    pathBox_ = CurrentEntry();
}

// Derives the state of menus and buttons from the entry count; called after each change to the
// list.
void TBookmarkList::HistoryControls() {
    const bool several = entries_.size() > 1;
    const bool any = !entries_.empty();
    controls_.navigationMenusVisible = several;
    // One picture can still be stepped from when its folder is walked.
    controls_.nextButton = several || (any && host_.WalkFolder());
    // Back is enabled exactly when Next is.
    controls_.backButton = controls_.nextButton;
    controls_.instantSlideshowButton = several;
    controls_.deleteItems = any;
    controls_.copyToItem = any;
    controls_.moveToItem = any;
    controls_.copyMoveButton = any;
    controls_.deleteButton = any;
    controls_.unmarkButton = any;
    controls_.infoButton = any;
}

BookmarksMenuState TBookmarkList::BookmarksMenuDropDown() const {
    const bool several = entries_.size() > 1;
    // All four items are enabled only with two or more entries.
    return {several, several, several, several};
}

void TBookmarkList::UpdateHistory(bool fileOpened) {
    // A folder walk places what it shows itself.
    if (SuppressRecording || walking_) return;
    if (fileOpened) {
        const std::string current = host_.CurrentFile();
        if (!current.empty()) {
            // The first file opened starts the list at index 0.
            if (entries_.empty()) {
                entries_.push_back(current);
                index_ = 0;
            } else if (!SameFilePath(CurrentEntry(), current)) {
                // From the first entry the new file goes in front of it; from
                // any later one, directly after it.
                if (index_ > 0) ++index_;
                // Keeps the insert position within 0 to size.
                index_ = std::clamp(index_, 0, int(entries_.size()));
                entries_.insert(entries_.begin() + index_, current);
            }
        }
    }
    RefreshPathBox();
    HistoryControls();
}

void TBookmarkList::AddEntries(const std::vector<std::string>& paths) {
    // Appends non-empty paths at the end; index_ is left unchanged.
    for (const std::string& p : paths)
        if (!p.empty()) entries_.push_back(p);
    RefreshPathBox();
    HistoryControls();
}

void TBookmarkList::InsertAfterCurrent(const std::vector<std::string>& paths) {
    // Inserts right after the current entry, capped at the end, in the given order: index 1 with
    // two paths puts them at 2 and 3.
    size_t at = entries_.empty() ? 0 : std::min(size_t(index_) + 1, entries_.size());
    for (const std::string& p : paths)
        if (!p.empty()) entries_.insert(entries_.begin() + ptrdiff_t(at++), p);
    RefreshPathBox();
    HistoryControls();
}

// Clears the viewer and box but keeps entries_; index_ goes back to 0.
void TBookmarkList::EmptyView() {
    host_.ClearView();
    pathBox_.clear();
    index_ = 0;
    HistoryControls();
}

// Removes the current entry and shows the one before it. With three entries and index 2 the list
// shrinks to two and index_ becomes 1; when one entry remains index_ is 0.
void TBookmarkList::HistoryChangeUpdate() {
    host_.StopMedia();
    host_.Pause(66);
    try {
        if (!entries_.empty() && index_ >= 0 && size_t(index_) < entries_.size()) {
            entries_.erase(entries_.begin() + index_);
            index_ = entries_.size() > 1 ? std::max(0, index_ - 1) : 0;
        }
        if (!entries_.empty()) {
            index_ = std::clamp(index_, 0, int(entries_.size()) - 1);
            const std::string entry = CurrentEntry();
            host_.SetCurrentFile(entry);
            RefreshPathBox();
            HistoryControls();
            // The entry becomes the host's current file even when it does not exist; it is opened
            // only if it is a regular file.
            if (RegularFileExists(entry)) host_.OpenCurrentFile();
            return;
        }
    } catch (const ELumoraError&) {
    }
    EmptyView();
}

// A missing entry is removed from the list through HistoryChangeUpdate, which then shows the entry
// before it.
void TBookmarkList::GoToCurrentEntry() {
    const std::string entry = CurrentEntry();
    host_.SetCurrentFile(entry);
    RefreshPathBox();
    if (RegularFileExists(entry))
        host_.OpenCurrentFile();
    else
        HistoryChangeUpdate();
}

// Clamps index_ and opens the entry only if the host is not already showing it, so the same file
// is not reloaded.
void TBookmarkList::OpenCurrentEntryIfChanged() {
    if (entries_.empty()) return;
    index_ = std::clamp(index_, 0, int(entries_.size()) - 1);
    const std::string entry = CurrentEntry();
    RefreshPathBox();
    if (entry == host_.CurrentFile()) return;
    host_.SetCurrentFile(entry);
    host_.OpenCurrentFile();
}

// The folder is walked when the host asks for it and either one entry exists or the list is
// exactly as the last WalkStep left it; otherwise Next and Previous step through the list.
bool TBookmarkList::WalkingFolder() const {
    if (!host_.WalkFolder() || entries_.empty()) return false;
    if (entries_.size() == 1) return true;
    return entries_.size() == walkSize_ && index_ == walkIndex_ && CurrentEntry() == walkShown_;
}

void TBookmarkList::WalkStep(int step) {
    const std::string current = CurrentEntry();
    // A walk that goes on starts from the last file it tried; a new one from
    // the picture shown.
    const bool goingOn = entries_.size() == walkSize_ && index_ == walkIndex_ &&
                         current == walkShown_ && !walkFrom_.empty() &&
                         FolderPartOf(walkFrom_) == FolderPartOf(current);
    const std::string from = goingOn ? walkFrom_ : current;
    // An empty result ends the step without changes.
    std::optional<std::string> next = folder_.Step(from, step);
    // From a file that failed, the first step may land on the picture shown.
    if (next && from != current && SameFilePath(*next, current)) next = folder_.Step(current, step);
    if (!next || SameFilePath(*next, current)) return;

    walkFrom_ = *next;
    // A file already in the list is moved to, not added again.
    int listed = -1;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (SameFilePath(entries_[i], *next)) {
            listed = int(i);
            break;
        }
    host_.SetCurrentFile(*next);
    // walking_ keeps UpdateHistory from inserting this file; it is cleared again if the open
    // throws, before rethrowing.
    walking_ = true;
    try {
        host_.OpenCurrentFile();
    } catch (...) {
        walking_ = false;
        throw;
    }
    walking_ = false;
    // The list changes only if the host now shows the new file; walkFrom_ has already advanced, so
    // the next step goes past a file that failed.
    if (host_.CurrentFile() == *next) {
        if (listed >= 0) {
            index_ = listed;
        } else {
            // Forward steps insert after the current entry, backward ones before it: at index 2
            // with step -1 the file goes to 2 and the old entry moves to 3.
            const int at = step > 0 ? index_ + 1 : index_;
            entries_.insert(entries_.begin() + at, *next);
            index_ = at;
        }
    }
    RefreshPathBox();
    HistoryControls();
    // Snapshot compared by WalkingFolder and the next WalkStep to tell that the walk goes on.
    walkSize_ = entries_.size();
    walkIndex_ = index_;
    walkShown_ = CurrentEntry();
}

void TBookmarkList::Next() {
    if (WalkingFolder()) {
        WalkStep(1);
        return;
    }
    if (entries_.size() <= 1) return;
    // Stepping past the last entry wraps to the first.
    index_ = size_t(index_) + 1 >= entries_.size() ? 0 : index_ + 1;
    GoToCurrentEntry();
}

void TBookmarkList::Previous() {
    if (WalkingFolder()) {
        WalkStep(-1);
        return;
    }
    if (entries_.size() <= 1) return;
    // Stepping back from the first entry wraps to the last.
    index_ = index_ <= 0 ? int(entries_.size()) - 1 : index_ - 1;
    GoToCurrentEntry();
}

void TBookmarkList::First() {
    // While the path box has focus the key goes to the box instead of the list.
    if (pathBoxFocused_) {
        host_.SendKeyToPathBox(PathBoxKey::Home);
        return;
    }
    if (entries_.empty()) return;
    index_ = 0;
    GoToCurrentEntry();
}

void TBookmarkList::Last() {
    if (pathBoxFocused_) {
        host_.SendKeyToPathBox(PathBoxKey::End);
        return;
    }
    if (entries_.empty()) return;
    index_ = int(entries_.size()) - 1;
    GoToCurrentEntry();
}

void TBookmarkList::Unmark() {
    if (entries_.empty()) return;
    if (AskBeforeUnmark) {
        Button answer =
            prompts_.Ask(MessageKind::Confirmation,
                         "Remove bookmark for " + NameOf(CurrentEntry()) + " ?" + "\n" + IgnoreHint,
                         {Button::Ok, Button::Cancel, Button::Ignore});
        // Ignore turns off the question for later unmarks and proceeds; any answer but Ok cancels.
        if (answer == Button::Ignore)
            AskBeforeUnmark = false;
        else if (answer != Button::Ok)
            return;
    }
    // Unmarking removes the current entry and shows the one before it.
    HistoryChangeUpdate();
}

void TBookmarkList::Clear() {
    host_.ClearView();
    entries_.clear();
    index_ = 0;
    pathBox_.clear();
    HistoryControls();
}

void TBookmarkList::Sort() {
    // With the existence check, missing files leave the list; index_ goes back to 0 and the first
    // entry opens if it differs.
    SortPathList(entries_, true);
    index_ = 0;
    if (entries_.empty()) {
        EmptyView();
        return;
    }
    HistoryControls();
    OpenCurrentEntryIfChanged();
}

void TBookmarkList::Save() {
    auto answer = prompts_.AskSaveFile(
        {.title = "Save Bookmarks As", .filter = ListFilter, .defaultExtension = "bxp"});
    // A cancelled dialog or an empty path saves nothing.
    if (!answer || answer->path.empty()) return;
    std::string path = answer->path;
    // .bxp is appended only when the name has no extension.
    if (ExtractFileExt(path).empty()) path += ".bxp";
    struct stat st {};
    // lstat, so an existing symbolic link also raises the replace question.
    if (::lstat(path.c_str(), &st) == 0) {
        Button replace = prompts_.Ask(MessageKind::Confirmation,
                                      NameOf(path) + " already exists.\nDo you want to replace it?",
                                      {Button::Yes, Button::No});
        if (replace != Button::Yes) return;
    }
    try {
        WriteListFile(path, entries_);
    } catch (const ELumoraError& e) {
        // On failure the error is shown and the list stays as it was.
        prompts_.Error("Cannot save the bookmarks to " + path + ".\n" + e.what());
    }
}

void TBookmarkList::Load(const std::string& fileName) {
    std::string path = fileName;
    if (path.empty()) {
        auto answer = prompts_.AskOpenFile({.title = "Select Bookmark file",
                                            .filter = ListFilter,
                                            .defaultExtension = "bxp",
                                            .mustExist = true});
        if (!answer || answer->paths.empty()) return;
        path = answer->paths.front();
    }
    // The file is read into a list of its own, so a file that cannot be read
    // costs the user nothing: the list and the view stay as they were.
    std::string failure;
    std::vector<std::string> loaded;
    {
        // The busy cursor is released before an error dialog can be shown.
        std::optional<platform::BusyCursor> busy;
        if (cursor_) busy.emplace(*cursor_);
        try {
            loaded.reserve(std::max(LoadCapacity, entries_.capacity()));
            ReadListFile(path, loaded);
        } catch (const ELumoraError& e) {
            failure = e.what();
        } catch (const std::bad_alloc&) {
            failure = "Not enough memory.";
        }
    }
    if (!failure.empty()) {
        prompts_.Error("Cannot load the bookmarks from " + path + ".\n" + failure);
        return;
    }
    // An empty file leaves an empty list; OpenCurrentEntryIfChanged then returns early and the
    // current view stays.
    entries_.swap(loaded);
    index_ = 0;
    RefreshPathBox();
    HistoryControls();
    OpenCurrentEntryIfChanged();
}

void TBookmarkList::View() {
    if (entries_.empty() || !host_.ViewerVisible()) return;
    int position =
        ShowListChooser(chooser_, ListChooserBookmarkMode, "Bookmarked Files", entries_, index_);
    // A negative position means the chooser was cancelled.
    if (position < 0) return;
    // entries_ is checked again after the chooser; if it is empty the view is cleared.
    if (entries_.empty()) {
        EmptyView();
        return;
    }
    index_ = std::clamp(position, 0, int(entries_.size()) - 1);
    HistoryControls();
    OpenCurrentEntryIfChanged();
}

void TBookmarkList::Run() {
    if (!entries_.empty()) host_.RunSlideshow();
}

void TBookmarkList::Album() {
    // The album is shown only for two or more entries.
    if (entries_.size() >= 2) host_.ShowAlbum(entries_);
}

void TBookmarkList::Delete(const DeleteRequest& request) {
    if (pathBoxFocused_) {
        host_.SendKeyToPathBox(PathBoxKey::Delete);
        return;
    }
    if (entries_.empty()) return;
    host_.StopMedia();
    host_.StopExplorerWork();

    // The chooser gets a copy of the list; fewer than two chosen files cancels, and after
    // recycling the whole list is cleared.
    if (request.ctrl || request.batchItem) {
        std::vector<std::string> list = entries_, chosen;
        int result =
            ShowListChooser(chooser_, ListChooserBatchMode, "Batch Source Files to be Recycled",
                            list, -1, {.chosen = &chosen});
        if (result < 0 || chosen.size() < 2) return;
        fileOps_.Recycle(chosen);
        Clear();
        host_.MarkExplorerFolderChanged();
        host_.RefreshExplorerIfVisible();
        return;
    }

    const std::string file = host_.CurrentFile();
    // Shift deletes permanently without asking; the entry is removed only when the host reports
    // Done.
    if (request.shift) {
        if (fileOps_.DeletePermanently(file) == FileOpResult::Done) HistoryChangeUpdate();
        host_.MarkExplorerFolderChanged();
        return;
    }
    if (AskBeforeRecycle) {
        Button answer =
            prompts_.Ask(MessageKind::Confirmation, "Recycle " + NameOf(file) + "\n\n" + IgnoreHint,
                         {Button::Yes, Button::No, Button::Ignore});
        // Ignore turns off the question for later recycles and proceeds; any answer but Yes
        // cancels.
        if (answer == Button::Ignore)
            AskBeforeRecycle = false;
        else if (answer != Button::Yes)
            return;
    }
    if (fileOps_.Recycle(file) == FileOpResult::Done) HistoryChangeUpdate();
    host_.MarkExplorerFolderChanged();
}

void TBookmarkList::CopyOrMove(const CopyMoveRequest& request) {
    if (entries_.empty()) return;
    const bool batch = request.ctrl || request.batchItem;
    // A batch is moved, never copied.
    const bool move = request.shift || request.moveItem || batch;
    host_.StopExplorerWork();

    std::vector<std::string> chosen;
    if (batch) {
        std::vector<std::string> list = entries_;
        int result =
            ShowListChooser(chooser_, ListChooserBatchMode, "Batch Source Files to be Moved", list,
                            -1, {.chosen = &chosen});
        if (result < 0 || chosen.size() < 2) return;
    }

    const std::string file = host_.CurrentFile();
    platform::FolderRequest request2;
    request2.caption =
        batch ? "Batch Move " + std::to_string(chosen.size()) + " Files" : NameOf(file);
    request2.note = move ? "MOVE file(s) to" : "COPY file(s) to";
    // The last target is offered while it still exists, otherwise the current file's folder.
    request2.initialFolder = FolderExists(LastTargetFolder) ? LastTargetFolder : FolderPartOf(file);
    std::optional<std::string> folder = prompts_.AskFolder(request2);
    if (!folder || folder->empty()) return;
    LastTargetFolder = *folder;
    // The stored target ends in '/'.
    if (LastTargetFolder.back() != '/') LastTargetFolder += '/';

    if (batch) {
        fileOps_.Move(chosen, LastTargetFolder);
        Clear();
        host_.MarkExplorerFolderChanged();
        host_.RefreshExplorerIfVisible();
        return;
    }
    if (move) {
        if (fileOps_.Move(file, LastTargetFolder) == FileOpResult::Done) HistoryChangeUpdate();
        host_.MarkExplorerFolderChanged();
    } else {
        // Copying leaves the list unchanged.
        fileOps_.Copy(file, LastTargetFolder);
    }
}

// The box text is tried as a file, then as a folder; otherwise a warning is shown and the box is
// reset to the shown file.
void TBookmarkList::PathBoxEnter() {
    const std::string text = pathBox_;
    const std::string current = host_.CurrentFile();
    if (RegularFileExists(text)) {
        if (!SameFilePath(text, current)) {
            host_.SetCurrentFile(text);
            host_.OpenCurrentFile();
            // A file that failed to open leaves the box on the picture shown.
            if (host_.CurrentFile() != text) RefreshPathBox();
        } else {
            // For the same file the box takes the host's spelling of the path.
            pathBox_ = current;
        }
        return;
    }
    if (FolderExists(text)) {
        // Folders are passed on with a trailing slash.
        host_.ShowExplorerFolder(text.back() == '/' ? text : text + "/");
        return;
    }
    prompts_.Warning("File not found.");
    pathBox_ = current;
}

} // namespace lumora
