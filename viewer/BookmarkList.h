// The viewer's bookmark list: the ordered list of files the viewer walks
// (Next, Previous, First, Last), records opened files into, saves to and
// loads from ".bxp" list files, and recycles, deletes, copies or moves files
// from. It also holds the path box's text and the enabling state of the
// commands that depend on the list.
//
// The list reaches the rest of the viewer through BookmarkHost: the document
// (current file, the open path, emptying the view), the media player and the
// explorer. It never changes the letter case of a stored path; letter case is
// ignored only where paths are compared or sorted.
#pragma once

#include "platform/Cursor.h"
#include "platform/Prompts.h"
#include "viewer/FileOperations.h"
#include "viewer/FolderWalk.h"
#include "viewer/ListChooser.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lumora {

enum class PathBoxKey { Home, End, Delete };

class BookmarkHost {
public:
    virtual ~BookmarkHost() = default;

    // The document's current file; setting it also sets the upper-cased extension.
    virtual std::string CurrentFile() const = 0;
    virtual void SetCurrentFile(const std::string& path) = 0;
    // Opens the current file through the viewer's open path (which stops a
    // playing media file first and, on success, calls UpdateHistory(true)).
    virtual void OpenCurrentFile() = 0;
    // Empties the picture area.
    virtual void ClearView() = 0;

    virtual bool ViewerVisible() const { return true; }
    virtual void StopMedia() {}
    // A short pause before the next file is shown.
    virtual void Pause(int /*milliseconds*/) {}
    // Hands a key to the path box (while it has the focus).
    virtual void SendKeyToPathBox(PathBoxKey /*key*/) {}

    // "Walk the folder of a single picture": while the list holds only the
    // picture that was opened, Next and Previous walk its folder.
    virtual bool WalkFolder() const { return false; }
    // Whether a file is a picture the viewer opens (what a walk visits).
    virtual bool IsPicture(const std::string& /*path*/) const { return true; }

    // The explorer: stop its thumbnail generation and folder monitor, mark its
    // folder as changed, refresh its file list when visible, show a folder.
    virtual void StopExplorerWork() {}
    virtual void MarkExplorerFolderChanged() {}
    virtual void RefreshExplorerIfVisible() {}
    virtual void ShowExplorerFolder(const std::string& /*folder*/) {}

    // The slideshow player and the slide list editor.
    virtual void RunSlideshow() {}
    virtual void ShowAlbum(const std::vector<std::string>& /*paths*/) {}
};

// Which list commands are available; recomputed after every change.
struct HistoryControlsState {
    bool navigationMenusVisible = false; // "&View" and "M&edia" submenus of the pop-up menu
    bool nextButton = false;             // "Next"
    bool backButton = false;             // "Back"
    bool instantSlideshowButton = false; // "Instant slideshow"
    bool deleteItems = false;            // "&Delete" in both menus
    bool copyToItem = false;             // "Cop&y to"
    bool moveToItem = false;             // "&Move to"
    bool copyMoveButton = false;         // "Copy/move"
    bool deleteButton = false;           // "Delete/recycle"
    bool unmarkButton = false;           // "Cut/Unmark"
    bool infoButton = false;             // "Info"
    bool operator==(const HistoryControlsState&) const = default;
};

// The Bookmarks menu as it drops down.
struct BookmarksMenuState {
    bool slideshow = false;
    bool sort = false;
    bool album = false;
    bool run = false;
};

// Modifier keys and menu items of the Delete and Copy/Move commands.
struct DeleteRequest {
    bool shift = false;     // delete for good instead of recycling
    bool ctrl = false;      // batch mode
    bool batchItem = false; // the batch "&Delete" menu item
};

struct CopyMoveRequest {
    bool shift = false;     // move
    bool ctrl = false;      // batch mode
    bool moveItem = false;  // "&Move to"
    bool batchItem = false; // the batch "&Move" menu item
};

// Reads a list file: one path per line, lines ended by CR LF, LF or CR. Lines
// that cannot be paths (empty, longer than MaxListLine bytes, or holding NUL
// or other control bytes than tab) are skipped. Throws ELumoraError when the
// file cannot be read.
inline constexpr size_t MaxListLine = 4096;
void ReadListFile(const std::string& path, std::vector<std::string>& entries);
// Writes entries one per line, each ended by CR LF, replacing path atomically.
// Entries holding a line break cannot be written as one line and are left out.
void WriteListFile(const std::string& path, const std::vector<std::string>& entries);

// Whether two paths name the same file: they are equal, or equal but for
// letter case and the file system reports one file for both (a
// case-insensitive mount). Two files whose names differ only in case are two files.
bool SameFilePath(const std::string& a, const std::string& b);

// Sorts paths ignoring letter case, keeps the first of entries that name the
// same file, and (when more than one remains and checkExistence is set) drops
// entries that are not existing files. Stored paths keep their case.
void SortPathList(std::vector<std::string>& entries, bool checkExistence);

class TBookmarkList {
public:
    static constexpr size_t InitialCapacity = 131072;
    static constexpr size_t LoadCapacity = 1048576;
    static constexpr const char* ListFilter = "Brix Picture List|*.bxp";

    TBookmarkList(BookmarkHost& host, platform::Prompts& prompts, ListChooserUi& chooser);
    TBookmarkList(const TBookmarkList&) = delete;
    TBookmarkList& operator=(const TBookmarkList&) = delete;

    // ---- state ----
    const std::vector<std::string>& Entries() const { return entries_; }
    size_t Count() const { return entries_.size(); }
    size_t Capacity() const { return entries_.capacity(); }
    int CurrentIndex() const { return index_; }
    // Set while a slideshow opens files that must not be recorded.
    bool SuppressRecording = false;
    // Cleared for the rest of the run by answering Ignore.
    bool AskBeforeUnmark = true;
    bool AskBeforeRecycle = true;
    // The folder chosen by the last Copy to / Move to ("" at start).
    std::string LastTargetFolder;

    // The busy cursor shown while a list file loads (none by default).
    void SetCursor(platform::Cursor* cursor) { cursor_ = cursor; }
    // The progress display of batch file operations.
    void SetFileProgress(FileProgress progress) { fileOps_.SetProgress(std::move(progress)); }

    // ---- operations for the rest of the viewer ----
    // Called by the open path; with fileOpened records the current file.
    void UpdateHistory(bool fileOpened);
    // Removes the current entry and shows its neighbour.
    void HistoryChangeUpdate();
    // Recomputes the enabling state.
    void HistoryControls();
    const HistoryControlsState& Controls() const { return controls_; }
    BookmarksMenuState BookmarksMenuDropDown() const;
    // Appends entries as given (the explorer's multiple selection).
    void AddEntries(const std::vector<std::string>& paths);
    // Inserts entries, in the order given, right after the current entry
    // (files chosen together in the Open dialog follow the one opened).
    void InsertAfterCurrent(const std::vector<std::string>& paths);

    // Whether Next and Previous walk the folder of the shown picture: the
    // setting is on and the list holds only the opened picture, or only what
    // an ongoing walk has added to it.
    bool WalkingFolder() const;

    // ---- commands ----
    void Next();
    void Previous();
    void First();
    void Last();
    void Unmark();
    void Clear();
    void Sort();
    void Save();
    // Without a file name the open dialog asks for one. A file that cannot be
    // read leaves the list as it was and shows an error box.
    void Load(const std::string& fileName = {});
    void View();
    void Run();
    void Album();
    void Delete(const DeleteRequest& request);
    void CopyOrMove(const CopyMoveRequest& request);

    // ---- the path box ----
    const std::string& PathBoxText() const { return pathBox_; }
    // The user edits the text.
    void SetPathBoxText(std::string text) { pathBox_ = std::move(text); }
    // Enter in the box.
    void PathBoxEnter();
    void SetPathBoxFocused(bool focused) { pathBoxFocused_ = focused; }
    bool PathBoxFocused() const { return pathBoxFocused_; }
    // Copy Image and Paste Image keep Ctrl+C and Ctrl+V only while the box
    // does not have the focus.
    bool ImageClipboardShortcuts() const { return !pathBoxFocused_; }

private:
    // Makes the entry at the current position the current file; opens it when
    // it exists and removes it otherwise.
    void GoToCurrentEntry();
    // Makes the entry at the current position the current file and opens it
    // unless it is the current file already.
    void OpenCurrentEntryIfChanged();
    void EmptyView();
    void RefreshPathBox();
    // One step of a folder walk; the picture shown is added to the list
    // next to the current entry (after it going forward, before it going back).
    void WalkStep(int step);
    std::string CurrentEntry() const;

    BookmarkHost& host_;
    platform::Prompts& prompts_;
    ListChooserUi& chooser_;
    platform::Cursor* cursor_ = nullptr;
    TFileOperations fileOps_;

    std::vector<std::string> entries_;
    int index_ = 0;
    std::string pathBox_;
    bool pathBoxFocused_ = false;
    HistoryControlsState controls_;

    // The folder walk: the listing, the file the next step starts from (the
    // last one tried, so a picture that fails is stepped over next time), and
    // the list's shape after the last step, to tell whether the walk goes on.
    FolderPictures folder_;
    std::string walkFrom_;
    size_t walkSize_ = 0;
    int walkIndex_ = -1;
    std::string walkShown_;
    bool walking_ = false;
};

} // namespace lumora
