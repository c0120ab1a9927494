/*
 * Keeps the listing of one folder and runs the explorer's commands on it. Entries live in a record
 * store addressed by record number; order_ holds the shown records in display order, and
 * dimensions_ and comments_ are caches tied to record numbers or names. A full listing rebuilds
 * the store and renumbers every record, while CompareWithDisk adds and drops records in place, so
 * surviving records keep their numbers and cached data. Commands that touch the disk run with the
 * monitor suspended and the explorer marked busy, then end in RefreshAfterCommand, which relists,
 * diffs, or moves to a neighbour folder when the current one is gone.
 */
#include "explorer/Explorer.h"

#include "common/ExtensionList.h"
#include "explorer/FileCommands.h"
#include "explorer/FileProperties.h"
#include "explorer/FolderComments.h"
#include "explorer/FolderTree.h"
#include "explorer/ThumbCache.h"
#include "image/CodecRegistry.h"
#include "platform/AppFolders.h"
#include "viewer/FileOperations.h"
#include "viewer/ViewerSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

// Files the viewer opens when one file is opened, and when several are.
constexpr std::string_view ViewerSingleList =
    ".JPG.JPEG.PNG.DCX.PCX.BMP.DIB.TIF.TGA.PCD.PSD.FPX.AVI.MPG.M1V.MPE.MPEG.MPV.QT.MOV.M2V.RM.WMV."
    "ASF.WAV.MP2.MP3.MPA.AIF.AIFF.AIFX.MID.RMI.AU.SND.RA.WMA.SSQ.WMF.EMF.ZIP";
// The multi-file list is the single-file list without .WMF, .EMF and .ZIP, so in a multiple
// selection ZIPs take the OpenZip branch and WMF/EMF go to the associated program.
constexpr std::string_view ViewerMultiList =
    ".JPG.JPEG.PNG.DCX.PCX.BMP.DIB.TIF.TGA.PCD.PSD.FPX.AVI.MPG.M1V.MPE.MPEG.MPV.QT.MOV.M2V.RM.WMV."
    "ASF.WAV.MP2.MP3.MPA.AIF.AIFF.AIFX.MID.RMI.AU.SND.RA.WMA.SSQ";
// Always opened with the associated program.
constexpr std::string_view NeverInViewerList = ".RA.RM.QT.MOV";

// An extension equal to one of the list's entries (".JPG" in ".JPG.PNG").
bool ExtensionIs(const std::string& path, std::string_view ext) {
    // Only the path side is upper-cased, so ext must be given in upper case: "a.bip" matches
    // ".BIP".
    return UpperCase(ExtractFileExt(path)) == ext;
}

std::string FileUrl(const std::string& path) {
    return "file://" + PercentEncodePath(path);
}

bool SameFolder(const std::string& a, const std::string& b) {
    // The text check settles the common case without touching the disk; otherwise both are stat'ed
    // and compared by device and inode, so a symlink or another spelling of the same folder counts
    // as the same. A failed stat on either side gives false.
    if (WithTrailingSlash(a) == WithTrailingSlash(b)) return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The key an item is known by in the refresh: its name, and for files also
// size and time, so a file rewritten under the same name counts as new.
std::string IdentityKey(const FileEntry& e) {
    // Folders are keyed by name alone, so a folder whose time changed still counts as the same
    // item.
    std::string key = e.RealName();
    if (!e.IsFolder()) {
        // A NUL separator cannot occur in a file name, so the name part can never run into the
        // size and time part of another key.
        key += '\0';
        key += std::to_string(e.Size()) + ":" + std::to_string(e.DosDateTime) + ":" +
               std::to_string(e.TimeOfDayMs);
    }
    return key;
}

bool CanList(const std::string& folder) {
    return CanListFolder(folder);
}

} // namespace

bool CanListFolder(const std::string& folder, std::string* reason) {
    // Three checks in order: the path exists, it is a directory (a regular file yields ENOTDIR),
    // and it can be read and entered. reason is written only on failure and only when given.
    struct stat st {};
    int err = 0;
    if (::stat(folder.c_str(), &st) != 0)
        err = errno;
    else if (!S_ISDIR(st.st_mode))
        err = ENOTDIR;
    else if (::access(folder.c_str(), R_OK | X_OK) != 0)
        err = errno;
    if (err != 0 && reason) *reason = std::strerror(err);
    return err == 0;
}

TExplorer::TExplorer(const ExplorerServices& services, ExplorerSettings& settings,
                     std::string appFolder, std::string homeFolder)
    : services_(services), settings_(settings), appFolder_(WithTrailingSlash(appFolder)),
      home_(WithTrailingSlash(homeFolder)), monitor_(services.scheduler, services.watch) {
    // The monitor counts guarded work and drags as busy; a change it sees leads to a diff refresh,
    // and a vanished folder leads to a move to a neighbour.
    monitor_.busy = [this] { return Busy() || dragging_; };
    monitor_.onChange = [this] { ValidateFilesChanged(); };
    monitor_.onFolderGone = [this] { MoveToNeighbour(); };
}

void TExplorer::ListChanged() {
    if (onListChanged) onListChanged();
}

std::string TExplorer::PathOf(uint32_t record) const {
    // Records dropped from order_ by a diff refresh stay in the store, so PathOf still resolves
    // them; callers check only the range.
    return folder_ + store_.Read(record).RealName();
}

int64_t TExplorer::FindByName(const std::string& name) const {
    // Searches the shown records only and returns the record number, not the position in order_;
    // -1 when absent.
    for (uint32_t n : order_)
        if (store_.Read(n).RealName() == name) return n;
    return -1;
}

bool TExplorer::ChangeFolder(const std::string& path) {
    std::string target = path;
    // "~" and "~/x" expand against home_. For "~", substr(1) is empty and the target is home_
    // itself; "~/Pictures" becomes home_ + "Pictures". A "~name" form is left alone and, lacking a
    // leading "/", is taken as relative.
    if (!target.empty() && target[0] == '~' && (target.size() == 1 || target[1] == '/'))
        target = home_ + target.substr(std::min<size_t>(target.size(), 2));
    // Any other path not starting with "/" is relative to the current folder.
    if (target.empty() || target[0] != '/') target = folder_ + target;
    target = WithTrailingSlash(target);
    bool listed = true;
    // An unreadable target still changes folder, to home_ or else "/" (which is not checked), and
    // the call returns false.
    if (!CanList(target)) {
        services_.prompts.Warning(CannotAccessText);
        listed = false;
        target = CanList(home_) ? home_ : "/";
    }
    services_.host.StopThumbnails();
    // Thumbnails and the monitor must stop before folder_ changes, as both work on the old folder.
    monitor_.Terminate();
    folder_ = target;
    // Comments belong to the old folder and are read again only on request.
    comments_.clear();
    commentsLoaded_ = false;
    justified_ = false;
    history_.Add(folder_);
    if (onFolderChanged) onFolderChanged();
    UpdateFiles(true);
    // The monitor restarts only after the new listing exists, so it compares against the new
    // folder's items.
    RestartMonitor();
    return listed;
}

void TExplorer::RestartMonitor() {
    monitor_.Restart(folder_, settings_.AutoRefresh);
}

void TExplorer::UpdateFiles(bool sortAfter) {
    ListFolder(sortAfter);
    ListChanged();
}

void TExplorer::ListFolder(bool sortAfter) {
    // Clearing the store renumbers every record, which is why dimensions_, keyed by record number,
    // is cleared with it.
    BusyGuard busy(*this);
    services_.host.StopThumbnails();
    store_.Clear();
    order_.clear();
    dimensions_.clear();
    std::vector<ListedItem> items;
    bool young = false;
    if (EnumerateFolder(folder_, items)) {
        store_.Reserve(items.size());
        Moment now = CurrentMoment();
        for (const auto& item : items) {
            // Items judged too young are left out now and picked up by a later timed refresh.
            Take take = TakeInListing(item, now);
            young = young || take == Take::TooYoung;
            if (take != Take::Yes) continue;
            order_.push_back(store_.Add(EntryForItem(item, icons_)));
        }
    }
    // A sorting relist also resets the column click directions and goes back to name ascending.
    if (sortAfter) {
        directions_.Reset();
        SortRecords(store_, order_, SortKey::Name, true);
        lastKey_ = SortKey::Name;
        lastAscending_ = true;
    }
    if (young) ScheduleYoungRefresh();
}

void TExplorer::ScheduleYoungRefresh() {
    // A non-zero youngRefresh_ marks a pending timer, so at most one is armed. If the explorer is
    // busy or dragging when it fires, it arms itself again instead of refreshing.
    if (youngRefresh_ != 0) return;
    youngRefresh_ = services_.scheduler.StartTimer(RefreshDelayMs, false, [this] {
        youngRefresh_ = 0;
        if (Busy() || dragging_)
            ScheduleYoungRefresh();
        else
            ValidateFilesChanged();
    });
}

void TExplorer::ValidateFilesChanged(bool takeYoung) {
    bool foldersChanged = false;
    if (!CompareWithDisk(takeYoung, foldersChanged)) {
        // A failed enumeration leaves the list untouched unless the folder itself is gone.
        if (!FolderExistsAt(folder_)) MoveToNeighbour();
        return;
    }
    // The tree is told only when a folder entry appeared or vanished.
    if (foldersChanged && onTreeChanged) onTreeChanged(folder_);
    ListChanged();
}

bool TExplorer::CompareWithDisk(bool takeYoung, bool& foldersChanged) {
    BusyGuard busy(*this);
    services_.host.StopThumbnails();
    // The monitor is suspended for the comparison and resumed on both return paths.
    monitor_.Suspend();
    std::vector<ListedItem> items;
    if (!EnumerateFolder(folder_, items)) {
        monitor_.Resume();
        return false;
    }
    Moment now = CurrentMoment();
    // Both sides as sorted key lists; equal keys on both sides are the items
    // that stayed.
    std::vector<std::pair<std::string, uint32_t>> listed, found;
    listed.reserve(order_.size());
    for (uint32_t n : order_)
        listed.emplace_back(IdentityKey(store_.Read(n)), n);
    std::vector<FileEntry> entries;
    bool young = false;
    for (const auto& item : items) {
        Take take = TakeInListing(item, now);
        // takeYoung lets the caller accept items that the listing would otherwise defer as too
        // young.
        if (take == Take::TooYoung && takeYoung) take = Take::Yes;
        young = young || take == Take::TooYoung;
        if (take != Take::Yes) continue;
        entries.push_back(EntryForItem(item, icons_));
        found.emplace_back(IdentityKey(entries.back()), uint32_t(entries.size() - 1));
    }
    // After sorting, one merge walk classifies each key. With listed {a, b} and found {b, c}: a is
    // gone, c is added, b stays with its record number and caches.
    std::sort(listed.begin(), listed.end());
    std::sort(found.begin(), found.end());
    std::vector<uint32_t> gone;
    std::vector<uint32_t> added;
    size_t i = 0, j = 0;
    while (i < listed.size() || j < found.size()) {
        // A listed key smaller than the next found key, or any key left once found is used up, has
        // no match on disk.
        if (j == found.size() || (i < listed.size() && listed[i].first < found[j].first)) {
            gone.push_back(listed[i++].second);
        } else if (i == listed.size() || found[j].first < listed[i].first) {
            added.push_back(found[j++].second);
        } else {
            ++i;
            ++j;
        }
    }
    if (!gone.empty()) {
        // Gone records are only marked in the store, not removed, so all other record numbers stay
        // valid; isGone is sized to the store's count so any record indexes it.
        std::vector<uint8_t> isGone(store_.Count(), 0);
        for (uint32_t n : gone) {
            store_.SetGoneMark(n, -1);
            isGone[n] = 1;
            foldersChanged = foldersChanged || store_.IsFolder(n);
            dimensions_.erase(n);
        }
        // Erase-remove keeps the relative order of the surviving records.
        order_.erase(std::remove_if(order_.begin(), order_.end(),
                                    [&](uint32_t n) { return isGone[n] != 0; }),
                     order_.end());
    }
    // New records are appended, then the whole list is sorted by name ascending, so a diff refresh
    // undoes a sort by another column without resetting the column directions.
    for (uint32_t k : added) {
        foldersChanged = foldersChanged || entries[k].IsFolder();
        order_.push_back(store_.Add(entries[k]));
    }
    SortRecords(store_, order_, SortKey::Name, true);
    lastKey_ = SortKey::Name;
    lastAscending_ = true;
    if (young) ScheduleYoungRefresh();
    monitor_.Resume();
    return true;
}

void TExplorer::MoveToNeighbour() {
    // NeighbourFolder is given FolderExistsAt to test its candidates; ChangeFolder then lists the
    // folder it picks and restarts the monitor.
    std::string next = NeighbourFolder(folder_, home_, FolderExistsAt);
    ChangeFolder(next);
}

void TExplorer::SortBy(SortKey key, bool ascending) {
    SortRecords(store_, order_, key, ascending);
    lastKey_ = key;
    // A family sort is always recorded as ascending, whatever direction was asked.
    lastAscending_ = key == SortKey::Family ? true : ascending;
    ListChanged();
}

void TExplorer::ColumnClick(ListColumn column) {
    switch (column) {
    case ListColumn::Name:
        // directions_.Click gives the direction for this click of the column; the Dimensions and
        // Comment columns fill caches instead of sorting.
        SortBy(SortKey::Name, directions_.Click(SortKey::Name));
        break;
    case ListColumn::Size:
        SortBy(SortKey::Size, directions_.Click(SortKey::Size));
        break;
    case ListColumn::Date:
        SortBy(SortKey::Date, directions_.Click(SortKey::Date));
        break;
    case ListColumn::Dimensions:
        HeaderScan();
        break;
    case ListColumn::Comment:
        LoadComments();
        ListChanged();
        break;
    }
}

std::string TExplorer::Dimensions(uint32_t record) const {
    // Only reads the cache: "" for a record not yet scanned. DimensionsOnDemand reads the header
    // and fills the cache.
    auto found = dimensions_.find(record);
    return found == dimensions_.end() ? std::string() : found->second;
}

std::string TExplorer::DimensionsOnDemand(uint32_t record) {
    auto found = dimensions_.find(record);
    if (found != dimensions_.end()) return found->second;
    std::string text = DimensionsText(folder_, store_.Read(record));
    dimensions_[record] = text;
    return text;
}

void TExplorer::SetDimensions(uint32_t record, const std::string& text) {
    dimensions_[record] = text;
}

bool TExplorer::HeaderScan(const std::function<bool(size_t, size_t)>& progress) {
    const size_t total = order_.size();
    // Above 300 items the user confirms first; Cancel returns false without redrawing.
    if (total > 300) {
        std::string text = "This folder contains " + std::to_string(total) + " files.\n" +
                           "It may take a few seconds or several minutes to\n" +
                           "scan and validate header information for all files.\n\n" + "Continue ?";
        if (services_.prompts.Ask(MessageKind::Confirmation, text, {Button::Ok, Button::Cancel}) !=
            Button::Ok)
            return false;
    }
    bool completed = true;
    {
        BusyGuard busy(*this);
        // The loop walks a copy of the order, taking its snapshot before the scan begins.
        const std::vector<uint32_t> order = order_;
        for (size_t i = 0; i < order.size() && completed; ++i) {
            dimensions_[order[i]] = DimensionsText(folder_, store_.Read(order[i]));
            // A progress callback returning false stops the scan; dimensions read so far stay
            // cached and the list is still redrawn.
            completed = !progress || progress(i + 1, total);
        }
    }
    ListChanged();
    return completed;
}

bool TExplorer::OpenAssociated(const std::string& path) {
    return services_.opener.OpenUrl(FileUrl(path));
}

std::vector<std::string> TExplorer::PathsOf(const std::vector<uint32_t>& selected) const {
    std::vector<std::string> paths;
    for (uint32_t n : selected)
        if (n < store_.Count()) paths.push_back(PathOf(n));
    return paths;
}

void TExplorer::OpenSelection(const std::vector<uint32_t>& selected) {
    ExplorerHost& host = services_.host;
    // With nothing selected the viewer is just brought forward.
    if (selected.empty()) {
        host.ShowViewer();
        return;
    }
    if (selected.size() == 1) {
        const FileEntry e = store_.Read(selected[0]);
        const std::string path = PathOf(selected[0]);
        if (e.IsFolder()) {
            ChangeFolder(path);
            return;
        }
        // On one file, the batch and slide editors take precedence over the viewer, and anything
        // not opened by the viewer goes to the associated program.
        if (ExtensionIs(path, ".BIP")) {
            host.OpenBatchEditor(path);
        } else if (ExtensionIs(path, ".SSQ")) {
            host.OpenSlideEditor(path);
        } else if (settings_.UseViewer && InExtensionList(path, ViewerSingleList) &&
                   !InExtensionList(path, NeverInViewerList)) {
            host.OpenInViewer(path);
        } else if (!OpenAssociated(path)) {
            services_.prompts.Error(AssociatedNotFoundText);
        }
        return;
    }
    bool viewerOpened = false;
    bool zipOpened = false;
    std::vector<std::string> bookmarks;
    for (uint32_t n : selected) {
        // Folders and stale records are skipped in a multiple selection.
        if (n >= store_.Count() || store_.IsFolder(n)) continue;
        const std::string path = PathOf(n);
        bool viewerType = settings_.UseViewer && InExtensionList(path, ViewerMultiList) &&
                          !InExtensionList(path, NeverInViewerList);
        if (viewerType) {
            // The first viewer file opens the viewer and every later one except .SSQ is collected
            // as a bookmark. For a.jpg, b.png, c.ssq: a opens, b is bookmarked, c is dropped.
            if (!viewerOpened) {
                // A long list from before makes way for the files chosen now.
                if (host.BookmarkCount() > 2) host.AddToBookmarks({}, true);
                host.OpenInViewer(path);
                viewerOpened = true;
            } else if (!ExtensionIs(path, ".SSQ")) {
                bookmarks.push_back(path);
            }
        } else if (ExtensionIs(path, ".ZIP")) {
            // zipOpened tells OpenZip whether an earlier ZIP of this selection was already opened.
            host.OpenZip(path, zipOpened);
            zipOpened = true;
        } else if (!OpenAssociated(path)) {
            services_.prompts.Error(AssociatedNotFoundText);
            // The first file without an associated program ends the loop, but bookmarks collected
            // up to that point are still added.
            break;
        }
    }
    if (!bookmarks.empty()) host.AddToBookmarks(bookmarks, false);
    host.UpdateViewerHistory();
}

void TExplorer::RefreshAfterCommand(bool folderInvolved) {
    if (!FolderExistsAt(folder_)) {
        MoveToNeighbour();
        return;
    }
    // Folder changes need a full relist and a tree update; plain file changes are diffed, keeping
    // record numbers.
    if (folderInvolved) {
        UpdateFiles(true);
        if (onTreeChanged) onTreeChanged(folder_);
    } else {
        ValidateFilesChanged();
    }
}

void TExplorer::CopyOrMove(const std::vector<uint32_t>& selected, bool move) {
    if (selected.empty()) return;
    std::vector<std::string> paths = PathsOf(selected);
    services_.host.StopThumbnails();
    // The chooser starts in the last target while it still exists, else in the current folder.
    std::string start = !lastTarget_.empty() && FolderExistsAt(lastTarget_) ? lastTarget_ : folder_;
    auto target = services_.prompts.AskFolder(
        {.caption = std::string(move ? "Move" : "Copy") + " selected item(s)",
         .note = "Select destination for " + std::to_string(paths.size()) + " selected item(s)",
         .initialFolder = start});
    if (!target) return;
    TransferTo(paths, *target, move);
}

bool TExplorer::TransferTo(const std::vector<std::string>& paths, const std::string& target,
                           bool move) {
    const std::string to = WithTrailingSlash(target);
    // The transfer is refused only when every item already lies in the target; an empty list
    // proceeds and does nothing.
    bool sameAsSource = !paths.empty();
    for (const auto& p : paths)
        sameAsSource = sameAsSource && SameFolder(ParentFolder(p), to);
    // Items into the folder they are in (for the list: the current folder).
    if (sameAsSource) {
        services_.prompts.Warning(SameFolderText);
        return false;
    }
    SuspendGuard suspend(*this);
    bool ok = true;
    bool folderInvolved = false;
    {
        BusyGuard busy(*this);
        TFileOperations files(services_.prompts);
        std::vector<std::string> plain;
        for (const auto& p : paths) {
            if (FolderExistsAt(p)) {
                folderInvolved = true;
                std::string error;
                // Each folder is copied or moved on its own, its error shown, and the run goes on
                // with the rest.
                bool done = move ? MoveFolderTree(p, to, error) : CopyFolderTree(p, to, error);
                if (!done) {
                    services_.prompts.Error(error);
                    ok = false;
                }
            } else {
                plain.push_back(p);
            }
        }
        if (!plain.empty()) {
            if (move) {
                // The call is placed before "&& ok" so every copy still runs after an earlier
                // failure; ok ends false if any item failed.
                ok = files.Move(plain, to) == FileOpResult::Done && ok;
            } else {
                for (const auto& p : plain)
                    ok = files.Copy(p, to) == FileOpResult::Done && ok;
            }
        }
    }
    // The target enters the history and becomes the next chooser start even when some items
    // failed.
    history_.Add(to);
    lastTarget_ = to;
    RefreshAfterCommand(folderInvolved);
    return ok;
}

void TExplorer::Delete(const std::vector<uint32_t>& selected, bool permanently) {
    if (selected.empty()) return;
    bool anyFolder = false;
    for (uint32_t n : selected)
        anyFolder = anyFolder || (n < store_.Count() && store_.IsFolder(n));
    // Confirmation is asked only for a multiple selection with a folder in it; single items rely
    // on the later prompts.
    if (selected.size() > 1 && anyFolder &&
        services_.prompts.Ask(MessageKind::Warning, FoldersForDeletionText,
                              {Button::Ok, Button::Cancel}) != Button::Ok)
        return;
    std::vector<std::string> paths = PathsOf(selected);
    SuspendGuard suspend(*this);
    {
        BusyGuard busy(*this);
        if (!permanently) {
            TFileOperations files(services_.prompts);
            files.Recycle(paths);
        } else {
            std::string question =
                paths.size() == 1
                    ? "Delete \"" + FolderName(paths[0]) +
                          "\" permanently?\nIt cannot be restored from the Trash."
                    : "Delete these " + std::to_string(paths.size()) +
                          " items permanently?\nThey cannot be restored from the Trash.";
            if (services_.prompts.Ask(MessageKind::Confirmation, question,
                                      {Button::Yes, Button::No}) == Button::Yes) {
                size_t failed = 0;
                std::string first;
                for (const auto& p : paths) {
                    std::string error;
                    // failed++ == 0 is true only for the first failure, so first holds the first
                    // error. With 2 of 5 failing, the message is "2 of 5 items could not be
                    // deleted.\n" followed by that error.
                    if (!RemoveTree(p, error) && failed++ == 0) first = error;
                }
                if (failed > 0)
                    services_.prompts.Error((failed > 1 ? std::to_string(failed) + " of " +
                                                              std::to_string(paths.size()) +
                                                              " items could not be deleted.\n"
                                                        : std::string()) +
                                            first);
            }
        }
    }
    RefreshAfterCommand(false);
    if (anyFolder && onTreeChanged) onTreeChanged(folder_);
}

void TExplorer::DeleteFolder(const std::string& folder, bool permanently) {
    const std::string path = WithoutTrailingSlash(folder);
    // The root folder and an empty path are never deleted.
    if (path == "/" || path.empty()) return;
    // Checked before deleting, as the path cannot be tested afterwards.
    const bool holdsCurrent = IsSameOrInside(folder_, path);
    SuspendGuard suspend(*this);
    bool done = false;
    {
        BusyGuard busy(*this);
        if (!permanently) {
            TFileOperations files(services_.prompts);
            done = files.Recycle(path) == FileOpResult::Done;
        } else if (services_.prompts.Ask(MessageKind::Confirmation,
                                         "Delete \"" + FolderName(path) +
                                             "\" permanently?\nIt cannot be restored from the "
                                             "Trash.",
                                         {Button::Yes, Button::No}) == Button::Yes) {
            std::string error;
            done = RemoveTree(path, error);
            if (!done) services_.prompts.Error(error);
        }
    }
    // The tree is told about the parent even when the deletion was refused or failed.
    if (onTreeChanged) onTreeChanged(ParentFolder(path));
    if (done && holdsCurrent) {
        // folder_ is pointed at the deleted folder so MoveToNeighbour picks a neighbour of it
        // rather than of the old current folder.
        folder_ = WithTrailingSlash(path);
        MoveToNeighbour();
    } else {
        RefreshAfterCommand(false);
    }
}

// Returns the new path with a trailing slash, or "" for a refusal, a failure or an unchanged name.
std::string TExplorer::RenameFolder(const std::string& folder, const std::string& newName) {
    const std::string path = WithoutTrailingSlash(folder);
    const std::string parent = ParentFolder(path);
    if (HasIllegalCharacters(newName)) {
        services_.prompts.Warning(IllegalCharactersText());
        return {};
    }
    SuspendGuard suspend(*this);
    std::string error;
    RenameOutcome outcome = RenameInFolder(parent, FolderName(path), newName, error);
    if (outcome == RenameOutcome::AlreadyUsed) {
        services_.prompts.Warning(newName + "\n" + AlreadyUsedText);
        return {};
    }
    if (outcome == RenameOutcome::Illegal) {
        services_.prompts.Warning(IllegalCharactersText());
        return {};
    }
    if (outcome == RenameOutcome::Failed) {
        services_.prompts.Error(error);
        return {};
    }
    if (outcome == RenameOutcome::Unchanged) return {};
    const std::string renamed = parent + newName + "/";
    if (onTreeChanged) onTreeChanged(parent);
    if (IsSameOrInside(folder_, path)) {
        // Inside the renamed folder, the same relative path is kept: in "/a/b/d/" with "/a/b"
        // renamed to "c", the suffix after "/a/b/" is "d/", giving "/a/c/d/".
        ChangeFolder(renamed + folder_.substr(WithTrailingSlash(path).size()));
    } else {
        RefreshAfterCommand(true);
    }
    return renamed;
}

TExplorer::EditStart TExplorer::RenameCommand(const std::vector<uint32_t>& selected) {
    if (selected.empty()) return EditStart::Nothing;
    std::vector<std::string> files;
    std::string ext;
    bool sameExtension = true;
    for (uint32_t n : selected) {
        // Folders and stale records are left out of the file set.
        if (n >= store_.Count() || store_.IsFolder(n)) continue;
        std::string path = PathOf(n);
        std::string e = LowerCase(ExtractFileExt(path));
        if (files.empty()) ext = e;
        sameExtension = sameExtension && e == ext;
        files.push_back(path);
    }
    // The batch renamer takes over only for three or more files sharing one extension, compared in
    // lower case; otherwise the caller edits the focused item's name.
    if (files.size() >= 3 && sameExtension) {
        services_.host.StopThumbnails();
        services_.host.BatchRename(files, false);
        return EditStart::HandedOver;
    }
    return EditStart::EditFocused;
}

TExplorer::EditStart TExplorer::AddExtensionCommand(const std::vector<uint32_t>& selected) {
    if (selected.empty()) return EditStart::Nothing;
    std::vector<std::string> files;
    for (uint32_t n : selected)
        if (n < store_.Count() && !store_.IsFolder(n)) files.push_back(PathOf(n));
    // Adding an extension needs no common extension, just three or more files.
    if (files.size() >= 3) {
        services_.host.StopThumbnails();
        services_.host.BatchRename(files, true);
        return EditStart::HandedOver;
    }
    return EditStart::EditFocused;
}

bool TExplorer::RenameItem(uint32_t record, const std::string& newName) {
    if (record >= store_.Count()) return false;
    FileEntry e = store_.Read(record);
    if (HasIllegalCharacters(newName)) {
        services_.prompts.Warning(IllegalCharactersText());
        return false;
    }
    SuspendGuard suspend(*this);
    std::string error;
    RenameOutcome outcome;
    {
        BusyGuard busy(*this);
        // newName is the shown name; ExtSuffix is appended so a hidden extension survives the
        // rename.
        outcome = RenameInFolder(folder_, e.RealName(), newName + e.ExtSuffix, error);
    }
    switch (outcome) {
    case RenameOutcome::Unchanged:
        return false;
    case RenameOutcome::Illegal:
        services_.prompts.Warning(IllegalCharactersText());
        return false;
    case RenameOutcome::AlreadyUsed:
        services_.prompts.Warning(newName + "\n" + AlreadyUsedText);
        return false;
    case RenameOutcome::Failed:
        services_.prompts.Error(error);
        // After a failed rename the disk state is uncertain, so the listing is rebuilt.
        UpdateFiles(true);
        return false;
    case RenameOutcome::Renamed:
        break;
    }
    // On success the record is updated in place, keeping its number; the icon follows the new name
    // and the cached dimensions are dropped.
    e.DisplayName = newName;
    e.IconIndex = icons_.IndexOf(e.RealName(), e.IsFolder());
    // The picture of the old name does not belong to the new one.
    if (!e.IsFolder()) e.ThumbState = tsPending;
    store_.Write(record, e);
    dimensions_.erase(record);
    if (e.IsFolder() && onTreeChanged) onTreeChanged(folder_);
    ListChanged();
    return true;
}

int64_t TExplorer::NewFolder() {
    SuspendGuard suspend(*this);
    std::string error;
    std::string name;
    {
        BusyGuard busy(*this);
        name = CreateNewFolder(folder_, error);
    }
    if (name.empty()) {
        services_.prompts.Error(error);
        return -1;
    }
    ListedItem item;
    item.name = name;
    item.isFolder = true;
    struct stat st {};
    // The folder's time is read so the new entry shows a date; if stat fails the time fields keep
    // their defaults.
    if (::stat((folder_ + name).c_str(), &st) == 0) {
        item.mtimeSeconds = int64_t(st.st_mtim.tv_sec);
        item.mtimeNanoseconds = int64_t(st.st_mtim.tv_nsec);
    }
    uint32_t record = store_.Add(EntryForItem(item, icons_));
    // The new record is appended to the end of the list, not sorted into place, and its record
    // number is returned (-1 on failure).
    order_.push_back(record);
    if (onTreeChanged) onTreeChanged(folder_);
    ListChanged();
    return record;
}

std::string TExplorer::InfoText(uint32_t record) {
    if (record >= store_.Count()) return {};
    const FileEntry e = store_.Read(record);
    const std::string path = PathOf(record);
    // The Path line shows the containing folder, not the file.
    std::string text = "Path: " + WithoutTrailingSlash(folder_) + "\n";
    if (!e.IsFolder()) text += "Size: " + std::to_string(e.Size()) + " bytes\n";
    text += "Date: " + DateText(e) + "\n";
    if (e.IsFolder()) return text + "Type: Folder";
    if (InExtensionList(path, ImageExtensions)) {
        std::string view = DimensionsOnDemand(record);
        // Dimensions text without an "x" counts as no picture size and is left out.
        if (view.find('x') != std::string::npos) text += "View: " + view + "\n";
        const TImageCodec* codec = FindCodec(path);
        std::string type = codec ? std::string(codec->name) : std::string();
        if (!type.empty()) return text + "Type: " + type + " image";
    }
    std::string ext = UpperCase(ExtractFileExt(path));
    // Without a codec name the type comes from the extension: "photo.raw" gives "RAW file", and a
    // name without an extension, or with a lone ".", gives "File".
    return text + "Type: " + (ext.size() > 1 ? ext.substr(1) + " file" : std::string("File"));
}

void TExplorer::InfoCommand(uint32_t record) {
    if (record >= store_.Count()) return;
    const FileEntry e = store_.Read(record);
    const std::string path = PathOf(record);
    if (!e.IsFolder() && InExtensionList(path, ImageExtensions)) {
        // Any extension containing ".JP" (.JPG, .JPEG and the like) goes to the JPEG text view
        // instead of the info box.
        if (UpperCase(ExtractFileExt(path)).find(".JP") != std::string::npos) {
            services_.host.ShowJpegText(path);
            return;
        }
        if (DimensionsOnDemand(record).find('x') != std::string::npos) {
            if (services_.prompts.Ask(MessageKind::Information,
                                      InfoText(record) + "\n\nView properties?",
                                      {Button::Yes, Button::No}) == Button::Yes)
                services_.prompts.Information(PropertiesText(path), PropertiesCaption);
            return;
        }
    }
    services_.prompts.Information(PropertiesText(path), PropertiesCaption);
}

void TExplorer::PropertiesCommand(const std::vector<uint32_t>& selected) {
    const std::string path =
        selected.empty() || selected[0] >= store_.Count() ? folder_ : PathOf(selected[0]);
    services_.prompts.Information(PropertiesText(path), PropertiesCaption);
}

std::vector<uint32_t> TExplorer::ImageItems() const {
    std::vector<uint32_t> images;
    for (uint32_t n : order_)
        if (!store_.IsFolder(n) && InExtensionList(store_.Read(n).RealName(), ImageExtensions))
            images.push_back(n);
    return images;
}

bool TExplorer::LoadComments() {
    std::unordered_map<std::string, std::string> read;
    // A failed read keeps the previous comments and the loaded flag as they were.
    if (!ReadFolderComments(folder_, read)) return false;
    comments_ = std::move(read);
    commentsLoaded_ = true;
    return true;
}

std::string TExplorer::Comment(uint32_t record) const {
    if (comments_.empty() || record >= store_.Count()) return {};
    // Comments are matched by the entry's real name, so they survive a relist that renumbers
    // records.
    auto found = comments_.find(store_.Read(record).RealName());
    return found == comments_.end() ? std::string() : found->second;
}

bool TExplorer::SingleClickOpens() const {
    // ClickStyle 0 opens on double click, 1 and 2 on single click, and only 2 underlines items.
    return settings_.ClickStyle >= 1;
}

bool TExplorer::UnderlineItems() const {
    return settings_.ClickStyle == 2;
}

StatusPanels TExplorer::Status(const std::vector<uint32_t>& selected) {
    StatusPanels panels;
    if (selected.empty()) {
        panels[0] = std::to_string(order_.size()) + " object(s)";
    } else if (selected.size() == 1 && selected[0] < store_.Count()) {
        const uint32_t n = selected[0];
        const FileEntry e = store_.Read(n);
        panels[0] = "item selected";
        panels[1] = DimensionsOnDemand(n);
        if (e.IsFolder()) {
            panels[2] = DateText(e);
        } else {
            const uint64_t size = e.Size();
            // Sizes under 1024 bytes show truncated tenths of a Kb: 512 bytes gives 512*10/1024 =
            // 5, "0.5 Kb". Larger sizes show whole Kb, truncated: 2047 bytes gives "1 Kb".
            panels[2] = (size < 1024 ? "0." + std::to_string(size * 10 / 1024)
                                     : std::to_string(size / 1024)) +
                        " Kb, " + DateText(e);
        }
        panels[3] = e.RealName();
    } else {
        panels[0] = std::to_string(selected.size()) + " object(s) selected";
    }
    return panels;
}

std::string TExplorer::Title(const std::string& programName) const {
    return programName + " .. " + FolderName(folder_);
}

void TExplorer::LoadHistory() {
    history_.Load(HistoryPath());
}

void TExplorer::SaveHistory() const {
    // The application folder is created first so the save has a place to write.
    platform::AppFolders::EnsureFolder(appFolder_);
    history_.Save(HistoryPath());
}

} // namespace lumora

namespace lumora {

ExplorerOptionChanges CompareExplorerOptions(const ExplorerSettings& before,
                                             const ExplorerSettings& after) {
    ExplorerOptionChanges c;
    // Sizes are compared after ThumbSizeFor resolves the codes, so two codes giving the same size
    // do not count as a thumbnail change.
    const ThumbSize a = ThumbSizeFor(before.ThumbSizeCode), b = ThumbSizeFor(after.ThumbSizeCode);
    c.thumbnails = a.width != b.width || a.height != b.height ||
                   before.ThumbColor != after.ThumbColor ||
                   before.DitherThumbs != after.DitherThumbs;
    // Each flag marks one area to redo: thumbnails, the monitor, click handling, or the bars and
    // tree.
    c.monitor = before.AutoRefresh != after.AutoRefresh;
    c.clicks = before.ClickStyle != after.ClickStyle;
    c.bars = before.ShowToolbarX != after.ShowToolbarX || before.ButtonTextX != after.ButtonTextX ||
             before.ShowStatusbarX != after.ShowStatusbarX ||
             before.ShowFolderTree != after.ShowFolderTree;
    return c;
}

} // namespace lumora
