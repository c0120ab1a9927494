// TFileForm: the explorer window. The folder tree on the left, the path box
// with the drive list and the history buttons on top, the list in one of five
// views on the right, the status bar below. Every command goes to the
// explorer core (TExplorer); the window shows what the core holds, watches
// the folder with inotify and runs the thumbnail pass for the thumbnail view.
#pragma once

#include "explorer/Explorer.h"
#include "explorer/ThumbCache.h"
#include "explorer/ThumbPass.h"
#include "platform/qt/QtOpener.h"
#include "platform/qt/QtPrompts.h"
#include "platform/qt/QtScheduler.h"
#include "viewer/ViewerSettings.h"

#include <QFileSystemWatcher>
#include <QIcon>
#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QDialog;
class QToolBar;
class QLabel;
class QListView;
class QStackedWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QAbstractItemView;
class QItemSelectionModel;

namespace lumora {

class FileListModel;
class ProgramSettings;
namespace platform {
class SettingsStore;
}

// What the explorer needs of the viewer window; Lumora's main wires these.
struct ViewerLink {
    std::function<void()> show;
    std::function<bool(const std::string& path)> open;
    std::function<size_t()> bookmarkCount;
    std::function<void(const std::vector<std::string>& paths, bool clearFirst)> addBookmarks;
    // The program's Options window; the explorer applies what it changed.
    std::function<void()> options;
};

class TFileForm : public QMainWindow, private ExplorerHost {
public:
    enum ViewStyle {
        vsList = 0,
        vsSmallIcons = 1,
        vsDetails = 2,
        vsLargeIcons = 3,
        vsThumbnails = 4
    };

    // startFolder: the folder shown first; empty for the one the settings
    // keep ("ExploreDir", else the home folder).
    TFileForm(ProgramSettings& settings, platform::SettingsStore& store, ViewerLink viewer,
              const std::string& startFolder = {}, QWidget* parent = nullptr);
    ~TFileForm() override;

    TExplorer& Explorer() { return *explorer_; }
    FileListModel& Model() { return *model_; }
    // The command called name ("mnuOpen", "mnuDelete", ...); null when unknown.
    QAction* Action(const std::string& name) const;
    QLabel* StatusPanel(int index) const;
    QAbstractItemView* CurrentView() const;
    QTreeWidget* Tree() const { return tree_; }
    QComboBox* PathBox() const { return pathBox_; }
    // Replaces the prompts (tests answer from a queue).
    void SetPrompts(platform::Prompts* prompts);

    // Called after the explorer has closed (the program ends when the
    // viewer is hidden).
    std::function<void()> onClosed;
    bool Closing() const { return closing_; }

    void SetViewStyle(int style);
    // Shows folder (the viewer's path box and start-up send folders here).
    void OpenFolder(const std::string& folder) { ChangeFolderTo(folder); }
    int ViewStyleShown() const { return style_; }
    // The selected records in list order.
    std::vector<uint32_t> Selection() const;
    // Selects the item called name (and makes it current).
    bool SelectName(const std::string& name);
    // Shows the live explorer settings after the Options window changed them.
    void ApplyOptions();
    // The last "JPEG Text" window opened from "&Info" (null before).
    QDialog* JpegTextWindow() const { return jpegText_; }

    // Called after the thumbnail view's list has been painted.
    std::function<void()> onListPainted;
    // How many items the thumbnail view shows on the screen now, and whether
    // each of them has its picture (stored or placeholder) in hand; false
    // outside the thumbnail view.
    bool VisibleThumbnailsShown(int* visible = nullptr) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class QtWatch;

    // ExplorerHost
    void ShowViewer() override;
    bool OpenInViewer(const std::string& path) override;
    size_t BookmarkCount() const override;
    void AddToBookmarks(const std::vector<std::string>& paths, bool clearFirst) override;
    void OpenSlideEditor(const std::string& path) override;
    void OpenBatchEditor(const std::string& path) override;
    void OpenZip(const std::string& path, bool add) override;
    void BatchRename(const std::vector<std::string>& paths, bool addExtension) override;
    void StopThumbnails() override;
    void ResumeThumbnails() override;
    void ShowJpegText(const std::string& path) override;

    QAction* AddAction(QMenu* menu, const std::string& name, const QString& caption,
                       std::function<void()> command, const QKeySequence& shortcut = {});
    void BuildMenus();
    void BuildBars();
    void BuildViews();
    void ShowList();
    void ShowFolder();
    void UpdateStatus();
    // A click on "Dimensions": every header, with progress and cancel.
    void HeaderScanWithProgress();
    void EditFocusedName();
    void OpenCurrent();
    void ChangeFolderTo(const std::string& path);
    // The tree: roots, lazy children, the node of the current folder.
    void BuildTreeRoots();
    void FillChildren(QTreeWidgetItem* item);
    // The folder icon of the tree, loaded once and shared by every item.
    const QIcon& FolderIcon();
    void SelectTreeFolder(const std::string& folder);
    void RefreshTreeNode(const std::string& folder);
    // The tree's "&Delete", "&Rename", "&Copy to" and "&Move to" on a folder.
    void TreeMenu(QTreeWidgetItem* item, const QPoint& at);
    void FillDriveList();
    // "&Networks": network places as roots of the tree, for this run.
    void NetworksCommand();
    // "&Justify": the icons back on the grid, in list order.
    void JustifyCommand();
    // The bars and the click style as the settings say.
    void ApplyBars();
    void ApplyClickStyle();
    // Thumbnails.
    void StartThumbnails();
    // "Redo thum&bs", and "&Kill" or "Kill &all" of the "&Cache" menu.
    void RedoThumbsCommand();
    void KillCacheCommand(bool all);
    void PrioritizeVisible();
    QPixmap ThumbnailOf(uint32_t record);
    void OnThumbResult(const ThumbWorkResult& result);

    ProgramSettings& settings_;
    platform::SettingsStore& store_;
    QIcon folderIcon_;
    ViewerLink viewer_;
    platform::QtPrompts qtPrompts_;
    platform::Prompts* prompts_ = &qtPrompts_;
    platform::QtScheduler scheduler_;
    platform::QtOpener opener_;
    std::unique_ptr<QtWatch> watch_;
    std::unique_ptr<TExplorer> explorer_;
    FileListModel* model_ = nullptr;
    ThumbCache cache_;
    std::unique_ptr<ThumbPass> pass_;
    QHash<uint32_t, QPixmap> pixmaps_;
    std::map<int, QPixmap> placeholders_;
    int thumbsDone_ = 0; // results of the running pass, for "Thumbs:NN%"

    QTreeWidget* tree_ = nullptr;
    QComboBox* pathBox_ = nullptr;
    QComboBox* driveBox_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QListView* listView_ = nullptr;
    QTreeView* detailsView_ = nullptr;
    QItemSelectionModel* selection_ = nullptr;
    QLabel* panels_[4] = {};
    QToolBar* pathBar_ = nullptr;
    QDialog* jpegText_ = nullptr;
    ExplorerSettings applied_{};
    QActionGroup* viewGroup_ = nullptr;
    std::map<std::string, QAction*> actions_;
    int style_ = vsThumbnails;
    bool fillingTree_ = false;
    bool closing_ = false;
};

} // namespace lumora
