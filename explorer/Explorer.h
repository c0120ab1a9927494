// TExplorer: the explorer window's core. It owns the current folder, its
// item records and their list order, the sort state, the visited-folders
// history and the folder monitor, and carries out the explorer's commands.
// The window forwards clicks and keys here and shows what the core holds;
// everything it decides can be driven by a headless test.
#pragma once

#include "explorer/FileEntry.h"
#include "explorer/FolderListing.h"
#include "explorer/FolderMonitor.h"
#include "explorer/SortKeys.h"
#include "explorer/VisitedHistory.h"
#include "platform/DocumentOpener.h"
#include "platform/Prompts.h"
#include "platform/Scheduler.h"

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumora {

struct ExplorerSettings;

// What the rest of the program does for the explorer: the viewer, the other
// editors, and the window's own thumbnail pass.
class ExplorerHost {
public:
    virtual ~ExplorerHost() = default;
    virtual void ShowViewer() = 0;
    // The viewer's open path; false when the viewer could not open it.
    virtual bool OpenInViewer(const std::string& path) = 0;
    virtual size_t BookmarkCount() const = 0;
    // Adds to the viewer's bookmark list, after clearing it when clearFirst.
    virtual void AddToBookmarks(const std::vector<std::string>& paths, bool clearFirst) = 0;
    virtual void UpdateViewerHistory() {}
    // A slideshow script (slide list editor), a batch script (batch editor),
    // a ZIP archive (ZIP viewer; add: to the one already open).
    virtual void OpenSlideEditor(const std::string& path) = 0;
    virtual void OpenBatchEditor(const std::string& path) = 0;
    virtual void OpenZip(const std::string& path, bool add) = 0;
    // The batch rename with its file list (addExtension: the add-extension mode).
    virtual void BatchRename(const std::vector<std::string>& paths, bool addExtension) = 0;
    // The thumbnail pass of the window stops before file commands and
    // listings; Resume continues it where pictures are missing.
    virtual void StopThumbnails() {}
    virtual void ResumeThumbnails() {}
    // The "JPEG Text" window on a JPEG file.
    virtual void ShowJpegText(const std::string& path) { (void)path; }
};

// The list's columns, in order.
enum class ListColumn { Name, Size, Date, Dimensions, Comment };

struct ExplorerServices {
    platform::Prompts& prompts;
    platform::Scheduler& scheduler;
    platform::DocumentOpener& opener;
    ExplorerHost& host;
    FolderWatch& watch;
};

inline constexpr const char* CannotAccessText =
    "Cannot access drive/folder.\nCheck device or security settings.";
inline constexpr const char* SameFolderText = "Source and target folder cannot be the same.";
inline constexpr const char* AssociatedNotFoundText = "Associated application not found.";
inline constexpr const char* FoldersForDeletionText = "Folder(s) selected for deletion. Continue?";
inline constexpr const char* AlreadyUsedText = "already used.";
// Delay before a further refresh picks up files that were still being written.
inline constexpr int RefreshDelayMs = 1333;

// Whether folder can be listed; reason gets the system's answer when not.
bool CanListFolder(const std::string& folder, std::string* reason = nullptr);

// The four panels of the status bar.
using StatusPanels = std::array<std::string, 4>;

class TExplorer {
public:
    // appFolder: where "HistoryList.txt" lives (ends with "/").
    TExplorer(const ExplorerServices& services, ExplorerSettings& settings, std::string appFolder,
              std::string homeFolder);
    TExplorer(const TExplorer&) = delete;
    TExplorer& operator=(const TExplorer&) = delete;

    // The window shows the list again after each of these (and the tree when
    // folders came or went).
    std::function<void()> onListChanged;
    std::function<void(const std::string& folder)> onTreeChanged;
    // The folder changed; the new list follows.
    std::function<void()> onFolderChanged;

    // ---- the folder ----
    const std::string& Folder() const { return folder_; }
    // Goes to path (a leading "~" is the home folder). A folder that cannot
    // be read gives CannotAccessText and the explorer goes to the home folder
    // instead. Returns whether path itself was listed.
    bool ChangeFolder(const std::string& path);
    void GoUp() { ChangeFolder(ParentFolder(folder_)); }
    // Full listing; sortAfter: sort by name ascending and reset the column
    // directions. Files still being written are left out and a refresh is
    // scheduled to pick them up.
    void UpdateFiles(bool sortAfter = true);
    // Incremental refresh: records of unchanged items stay (with their
    // thumbnail state); gone items are marked and dropped from the list,
    // new ones appended; then the list is sorted by name. takeYoung: files
    // written just now are taken too (after a drop).
    void ValidateFilesChanged(bool takeYoung = false);
    // The folder vanished: go to its neighbour in the tree.
    void MoveToNeighbour();

    // ---- the list ----
    const FileEntryStore& Store() const { return store_; }
    FileEntryStore& Store() { return store_; }
    // Record numbers in list order.
    const std::vector<uint32_t>& Order() const { return order_; }
    std::string PathOf(uint32_t record) const;
    // The record number of the listed item called name, or -1.
    int64_t FindByName(const std::string& name) const;

    // ---- sorting ----
    void SortBy(SortKey key, bool ascending);
    // A click on a column header: Name, Size and Date sort (alternating),
    // Dimensions runs the header scan.
    void ColumnClick(ListColumn column);
    // "&Type" alternates on each use; "&Family" is always ascending.
    void TypeCommand() { SortBy(SortKey::Type, directions_.Click(SortKey::Type)); }
    void FamilyCommand() { SortBy(SortKey::Family, true); }
    SortKey LastSortKey() const { return lastKey_; }
    bool LastSortAscending() const { return lastAscending_; }

    // ---- the "Dimensions" column ----
    // The text found so far ("" while not read).
    std::string Dimensions(uint32_t record) const;
    // Reads the header now when the text is still missing.
    std::string DimensionsOnDemand(uint32_t record);
    void SetDimensions(uint32_t record, const std::string& text);
    // Fills the column for every item, after asking when there are more than
    // 300. Returns false when the user cancelled. progress (when set) is
    // called after each item and may return false to stop.
    bool HeaderScan(const std::function<bool(size_t done, size_t total)>& progress = {});

    // ---- commands on the selection (record numbers) ----
    void OpenSelection(const std::vector<uint32_t>& selected);
    // "&Copy to" / "&Move to" (Shift makes a copy a move).
    void CopyOrMove(const std::vector<uint32_t>& selected, bool move);
    // Copy or move to a known target (drops, the tree's commands); refused
    // when the target is the folder the items are in. False when refused or
    // something failed.
    bool TransferTo(const std::vector<std::string>& paths, const std::string& target, bool move);
    // "&Delete": to the Trash, or permanently (Shift).
    void Delete(const std::vector<uint32_t>& selected, bool permanently);
    // The tree's "&Delete" on a folder; the current folder (or one holding
    // it) leads to its neighbour.
    void DeleteFolder(const std::string& folder, bool permanently);
    // The tree's "&Rename" on a folder path. Returns the new path or "".
    std::string RenameFolder(const std::string& folder, const std::string& newName);

    enum class EditStart { EditFocused, HandedOver, Nothing };
    // "&Rename": three or more files of one extension go to the batch
    // rename; otherwise the focused item's name is edited.
    EditStart RenameCommand(const std::vector<uint32_t>& selected);
    // "&Add extension": three or more files go to the batch rename in its
    // add-extension mode; otherwise the focused item's name is edited.
    EditStart AddExtensionCommand(const std::vector<uint32_t>& selected);
    // The end of an in-place edit. False when refused (the old name stays).
    bool RenameItem(uint32_t record, const std::string& newName);
    // "Ne&w Folder": the new folder's record, or -1.
    int64_t NewFolder();

    // "&Info" on one item: the text of the information box ("" when the
    // platform's properties window is the answer).
    std::string InfoText(uint32_t record);
    // "&Info" (the "Info" button): a JPEG goes to the "JPEG Text" window;
    // another image whose header can be read gives the information box,
    // which offers the properties; anything else shows the properties.
    void InfoCommand(uint32_t record);
    // "&Properties": the item's properties (the current folder's with none).
    void PropertiesCommand(const std::vector<uint32_t>& selected);

    // "Select All Imag&es": the listed files of the image types, in list order.
    std::vector<uint32_t> ImageItems() const;

    // ---- the "Comment" column ----
    // Reads the folder's comment files (on a click on "Comment"); a read
    // error leaves the column as it was. Returns whether they were read.
    bool LoadComments();
    bool CommentsLoaded() const { return commentsLoaded_; }
    // The item's comment ("" while not loaded or without one).
    std::string Comment(uint32_t record) const;

    // ---- the icon views ----
    // "&Justify" was used in this folder: the end of a thumbnail pass no
    // longer arranges the icons on its own.
    void Justify() { justified_ = true; }
    bool ArrangeAfterPass() const { return !justified_; }
    // "Single-clic&k": one click opens; "&Underline items" underlines names.
    bool SingleClickOpens() const;
    bool UnderlineItems() const;

    // ---- status ----
    StatusPanels Status(const std::vector<uint32_t>& selected);
    // "Lumora Picture Explorer .. Pictures"
    std::string Title(const std::string& programName) const;

    // ---- history and monitor ----
    VisitedHistory& History() { return history_; }
    void LoadHistory();
    void SaveHistory() const;
    std::string HistoryPath() const { return appFolder_ + VisitedHistory::FileName; }
    TFolderMonitor& Monitor() { return monitor_; }
    void RestartMonitor();
    // A listing, refresh, file command or name edit is running.
    bool Busy() const { return busy_ > 0 || editing_; }
    void SetEditing(bool editing) { editing_ = editing; }
    // A drag of items out of the list is running.
    void SetDragging(bool dragging) { dragging_ = dragging; }
    // Where the last copy or move went.
    const std::string& LastTarget() const { return lastTarget_; }

private:
    struct BusyGuard {
        explicit BusyGuard(TExplorer& e) : e_(e) { ++e_.busy_; }
        ~BusyGuard() { --e_.busy_; }
        TExplorer& e_;
    };
    struct SuspendGuard {
        explicit SuspendGuard(TExplorer& e) : e_(e) {
            e_.services_.host.StopThumbnails();
            e_.monitor_.Suspend();
        }
        ~SuspendGuard() { e_.monitor_.Resume(); }
        TExplorer& e_;
    };

    void ListChanged();
    // The listing and the comparison with the disk, without showing them.
    void ListFolder(bool sortAfter);
    bool CompareWithDisk(bool takeYoung, bool& foldersChanged);
    void ScheduleYoungRefresh();
    bool OpenAssociated(const std::string& path);
    std::vector<std::string> PathsOf(const std::vector<uint32_t>& selected) const;
    void RefreshAfterCommand(bool folderInvolved);

    ExplorerServices services_;
    ExplorerSettings& settings_;
    std::string appFolder_;
    std::string home_;
    std::string folder_;
    FileEntryStore store_;
    std::vector<uint32_t> order_;
    IconCatalog icons_;
    SortDirections directions_;
    SortKey lastKey_ = SortKey::Name;
    bool lastAscending_ = true;
    std::unordered_map<uint32_t, std::string> dimensions_;
    std::unordered_map<std::string, std::string> comments_;
    bool commentsLoaded_ = false;
    bool justified_ = false;
    VisitedHistory history_;
    TFolderMonitor monitor_;
    std::string lastTarget_;
    platform::TaskId youngRefresh_ = 0;
    int busy_ = 0;
    bool editing_ = false;
    bool dragging_ = false;
};

} // namespace lumora

namespace lumora {

// What a change of the explorer's options asks of an open explorer window.
struct ExplorerOptionChanges {
    bool thumbnails = false; // picture size, background or dithering: a new cache set
    bool monitor = false;    // "Auto &refresh"
    bool clicks = false;     // "Single-clic&k" / "&Underline items"
    bool bars = false;       // tool bar, button text, status bar, folder tree
    bool Any() const { return thumbnails || monitor || clicks || bars; }
};
ExplorerOptionChanges CompareExplorerOptions(const ExplorerSettings& before,
                                             const ExplorerSettings& after);

} // namespace lumora
