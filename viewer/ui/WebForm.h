// TWebForm: the viewer window. Menus, tool bar, path box and status bar
// around the picture control. Every command is forwarded to the viewer core
// (TViewer); afterwards the window shows what the core holds: caption, status
// panels, path box, which commands are available, and the picture.
#pragma once

#include "platform/qt/QtCursor.h"
#include "platform/qt/QtOpener.h"
#include "platform/qt/QtPrompts.h"
#include "platform/qt/QtScheduler.h"
#include "viewer/Viewer.h"
#include "viewer/ui/ListChooserWindow.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

namespace lumora {

class TPix;
struct TGeometryWindow;
class TEditFrame;
class TRecordedCommands;
class TEditingMenus;
class TSlideshowUi;
class TFileViewsUi;

class TWebForm : public QMainWindow {
public:
    // settings: the records read at program start. parameters: the command
    // line's parameters after the program name.
    // readAhead: the command line's picture, when its decode was started
    // before the window (ReadAheadCommandLine).
    TWebForm(ProgramSettings& settings, platform::SettingsStore& store,
             platform::RunningMarker& marker, ImagingLibrary& library,
             const std::vector<std::string>& parameters, std::shared_ptr<TReadAhead> readAhead = {},
             QWidget* parent = nullptr);
    ~TWebForm() override;

    TViewer& Viewer() { return *viewer_; }
    TPix* Picture() const { return sky95_; }
    QLineEdit* History() const { return history_; }
    // The command called name ("mnuOpenV", "mnuNext", ...); null when unknown.
    QAction* Action(const std::string& name);
    // The status panels: message, zoom, information.
    QLabel* StatusPanel(int index) const;

    // Shows what the core holds after a command.
    void Refresh();
    // The top-level menu called objectName; made with caption, before the
    // Tools menu, when it does not exist yet.
    QMenu* TopMenu(const char* objectName, const QString& caption);
    // The editing commands' frame (EditingMenus.cpp).
    TEditFrame& EditFrame();
    // The batch lines the editing commands recorded (EditingMenus.cpp).
    TRecordedCommands& RecordedCommands();

    // Called after the first paint that showed a picture.
    std::function<void()> onPicturePainted;
    // Called once the window shows what the program was started with: the
    // command line's picture painted, or nothing to show (no file, or one
    // that failed). What can wait until then (the explorer) comes here.
    std::function<void()> onStartupShown;
    bool StartupShown() const { return startupShown_; }
    // Whether the explorer window is showing: closing the viewer then only
    // hides it. onClosed runs when the viewer really closes (the explorer
    // closes with it).
    std::function<bool()> explorerVisible;
    // The explorer window: shows it at folder ("" for the folder it shows)
    // in front; tiles the viewer on the left and the explorer on the right.
    // Lumora's main makes the explorer when it is first asked for.
    std::function<void(const std::string& folder)> showExplorer;
    std::function<void()> tileWindows;
    // Whether the start-up shows the explorer (no file given); it comes
    // once the window shows what it was started with.
    bool ExplorerAtStart() const { return startExplorer_.has_value(); }
    // "E&xplorer": the explorer window at folder; "" for the folder of the
    // JPEG the program was started with the first time, else its own.
    void ExplorerCommand(const std::string& folder = {});
    std::function<void()> onClosed;
    // Ends the program: the viewer closes even while the explorer shows (a
    // show the program was started for ends this way).
    void CloseProgram();
    // The Options window; replaceable for tests.
    std::function<void()> showOptions;
    // "&Options...": the window, then the settings applied.
    void OptionsCommand();
    // Called after the Options window wrote the live settings ("Ok" or
    // "&Apply"), so the explorer can show them too.
    std::function<void()> onOptionsApplied;
    // The About box; replaceable for tests.
    std::function<void(const std::string& text)> showAbout;
    // Opens help pages in the browser; replaceable for tests.
    void SetOpener(platform::DocumentOpener* opener) { opener_ = opener; }
    // Shows the help page of a context (0: the contents).
    void ShowHelpPage(int context);
    // The slideshow player's side of the window (SlideshowMenus.cpp).
    TSlideshowUi* Slideshow() const { return slideshow_.get(); }
    // The views of audio, video and text files (FileViewsUi.cpp).
    TFileViewsUi* FileViews() const { return fileViews_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddAction(QMenu* menu, const std::string& name, const QString& caption,
                       std::function<void()> command, const QKeySequence& shortcut = {});
    void BuildMenus();
    void BuildHelpMenu();
    // The command groups that live in files of their own: editing commands
    // (EditingMenus.cpp), geometry and compositing (GeometryMenus.cpp) and
    // slideshows (SlideshowMenus.cpp).
    void BuildEditingMenus();
    void BuildGeometryMenus();
    void BuildSlideshowMenus();
    // The editing and geometry commands are made once the start-up picture
    // is shown, or at once when a key, a menu or a caller needs them.
    void BuildLateMenus();
    // What the editing menus offer for the picture shown.
    void UpdateEditingMenus();
    void BuildBars();
    // Runs a command of the core, then shows the result; after a dialog the
    // keys go back to the picture.
    void Run(const std::function<void()>& command);
    void ReturnKeysToPicture();
    void ApplySettings();
    // The core has opened the start-up file: the window follows once it is painted.
    void StartupDone();
    void FinishStartup();
    void ApplyBackground();
    void UpdatePictureArea();
    WindowMetrics Metrics() const;
    TRect WindowRect() const;
    // The screen's free area (without panels), in screen coordinates.
    TRect AvailableRect() const;
    // The smallest outer size the window takes.
    ViewSize MinimumFrame() const;
    void SetWindowRect(const TRect& rect);
    void Adjust();
    void FitWindowCommand(int n);
    void ZoomToCommand();
    void FullScreenCommand();
    // The JPEG compression wizard on the shown picture (CompressMenu.cpp).
    void CompressCommand();
    void PathBoxEnter();
    void SendKeyToPathBox(PathBoxKey key);

    // The platform services the core works with.
    platform::QtPrompts prompts_;
    platform::QtScheduler scheduler_;
    platform::QtCursor cursor_;
    platform::QtOpener qtOpener_;
    platform::DocumentOpener* opener_ = &qtOpener_;
    ListChooserWindow chooser_;
    ProgramSettings& settings_;
    platform::SettingsStore& store_;
    std::unique_ptr<TViewer> viewer_;

    TPix* sky95_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QToolBar* pathBar_ = nullptr;
    QLineEdit* history_ = nullptr;
    QLabel* messagePanel_ = nullptr;
    QLabel* zoomPanel_ = nullptr;
    QLabel* infoPanel_ = nullptr;
    QMenu* pageMenu_ = nullptr;
    QMenu* bookmarksMenu_ = nullptr;
    std::vector<QMenu*> topMenus_;
    std::map<std::string, QAction*> actions_;
    std::shared_ptr<TEditingMenus> editingMenus_;
    // The geometry commands and what they draw and ask with (GeometryMenus.cpp).
    std::shared_ptr<TGeometryWindow> geometry_;

    uint64_t shownVersion_ = 0;
    uint64_t shownPicture_ = 0;
    std::string shownPathBox_;
    bool activated_ = false;
    bool closingProgram_ = false;
    bool painted_ = false;
    bool startupShown_ = false;
    // What the start-up asked of the explorer: the folder to show, and
    // whether both windows are tiled.
    std::optional<std::string> startExplorer_;
    bool startTile_ = false;
    // The folder the explorer opens on when first shown ("": its own).
    std::string explorerFolder_;
    bool lateMenusBuilt_ = false;
    bool waitingForStartupPaint_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    friend class TFileViewsUi;
    std::unique_ptr<TFileViewsUi> fileViews_;
    // Last, so that a show ends before the rest of the window goes.
    friend class TSlideshowUi;
    std::unique_ptr<TSlideshowUi> slideshow_;
};

} // namespace lumora
