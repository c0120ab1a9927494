/*
 * The viewer's main window: it creates the TViewer core with this window's prompts, scheduler,
 * cursor and screen information, wires the core's callbacks, then builds the menus, tool bars and
 * the TPix picture widget around it. Menu commands, shortcuts, tool buttons and most events run
 * through Run, which updates the picture area first and calls Refresh afterwards. Refresh copies
 * the core's state into captions, status panels, the path box and each action's enabled and
 * checked state. The editing and geometry menus are built later, the first time one of several
 * triggers happens. The sizing methods convert between Qt's frame and client geometry and the
 * outer rectangles the core works with.
 */
#include "viewer/ui/WebForm.h"

#include "editing/EditCommands.h"
#include "viewer/Help.h"
#include "viewer/ui/FileViewsUi.h"
#include "viewer/ui/OptionsWindow.h"
#include "viewer/ui/PictureControl.h"
#include "viewer/ui/ShowWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lumora {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Colour values hold red in the low byte, then green, then blue. For example 0x00FF8000 gives red
// 0x00, green 0x80 and blue 0xFF.
QColor ColorOf(uint32_t value, const QPalette& palette) {
    // System colours (high bit set) are the desktop's window colour.
    if (value & 0x80000000u) return palette.color(QPalette::Base);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// How long the start-up waits for the first paint of its picture.
constexpr int StartupPaintWaitMs = 1000;

// Without a primary screen the DisplayInfo keeps its default field values.
DisplayInfo ScreenInfo() {
    DisplayInfo display;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        display.bitsPerPixel = screen->depth();
        display.screenWidth = screen->geometry().width();
        display.screenHeight = screen->geometry().height();
    }
    return display;
}

} // namespace

TWebForm::TWebForm(ProgramSettings& settings, platform::SettingsStore& store,
                   platform::RunningMarker& marker, ImagingLibrary& library,
                   const std::vector<std::string>& parameters,
                   std::shared_ptr<TReadAhead> readAhead, QWidget* parent)
    : QMainWindow(parent), prompts_(this), chooser_(this), settings_(settings), store_(store) {
    setObjectName("WebForm");
    // viewer_ must exist before anything below, since TPix and every hook reach it.
    viewer_ = std::make_unique<TViewer>(ViewerServicesIn{prompts_, store, scheduler_, cursor_,
                                                         chooser_, marker, library, ScreenInfo(),
                                                         std::move(readAhead)},
                                        settings);
    viewer_->sendKeyToPathBox = [this](PathBoxKey key) { SendKeyToPathBox(key); };
    // Files opened by the start-up timer come back here to be shown.
    viewer_->Start().openCurrentFile = [this] { Run([this] { viewer_->BtnOpenEx(); }); };
    viewer_->Start().dragOpen = [this](const std::string& path) {
        Run([this, path] { viewer_->DragOpen(path); });
    };
    // The hooks are assigned before FormCreate(parameters) runs, so whatever it sets off finds
    // them in place.
    viewer_->Start().startupDone = [this] { StartupDone(); };
    // The explorer comes after the start-up picture (FinishStartup).
    viewer_->Start().showExplorer = [this](const std::string& folder) { startExplorer_ = folder; };
    // Tiling is only honoured when an explorer was also requested; see FinishStartup.
    viewer_->Start().tileWindows = [this] { startTile_ = true; };
    viewer_->Start().explorerFolder = [this](const std::string& folder) {
        explorerFolder_ = folder;
    };
    viewer_->showExplorer = [this](const std::string& folder) { ExplorerCommand(folder); };
    viewer_->FormCreate(parameters);

    // The picture widget is built on the existing core and becomes the central widget that Metrics
    // measures against.
    sky95_ = new TPix(*viewer_, this);
    setCentralWidget(sky95_);
    sky95_->onAreaChanged = [this] { UpdatePictureArea(); };
    // Only the first paint after StartupDone sets the waiting flag finishes start-up. The
    // zero-delay timer lets that paint reach the screen first.
    sky95_->onPicturePainted = [this] {
        if (waitingForStartupPaint_) {
            waitingForStartupPaint_ = false;
            // Once this paint has reached the screen.
            QTimer::singleShot(0, this, [this] { FinishStartup(); });
        }
        if (onPicturePainted) onPicturePainted();
    };
    // The release result is ignored; the refresh picks up whatever the core changed.
    sky95_->onSelectionDone = [this](const ViewGeometry::ReleaseResult&) { Refresh(); };
    sky95_->onWheelZoom = [this](bool in, QPoint pointer) {
        Run([this, in, pointer] { viewer_->ZoomAt(in, {pointer.x(), pointer.y()}); });
    };

    // BuildMenus must come before BuildBars. BuildBars looks actions up with actions_.at, which
    // throws for names not yet added.
    BuildMenus();
    BuildBars();
    setAcceptDrops(true);

    // Window bounds: the stored ones placed on the screen, else three
    // quarters of the screen.
    if (viewer_->RestoreWindowRect()) {
        // With no stored bounds, the window takes three quarters of the free area and is centred.
        // For example, a 1920x1040 area gives a 1440x780 window.
        SetWindowRect(viewer_->RestoredWindowRect(AvailableRect(), MinimumFrame()));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        resize(avail.width() * 3 / 4, avail.height() * 3 / 4);
        move(avail.center() - rect().center());
    }
    ApplySettings();
    Refresh();
    // Until the late menus exist, an application-wide filter catches every ShortcutOverride so
    // they can be built in time. BuildLateMenus removes the filter again.
    if (!lateMenusBuilt_) qApp->installEventFilter(this);
    // Keys go to the picture first (Home, End and Enter mean the list and
    // full screen there); the path box takes them once it is clicked.
    sky95_->setFocus();
}

TWebForm::~TWebForm() = default;

// ------------------------------------------------------------------- building

QAction* TWebForm::AddAction(QMenu* menu, const std::string& name, const QString& caption,
                             std::function<void()> command, const QKeySequence& shortcut) {
    // Each action is stored in actions_ by name. A repeated name replaces the map entry, but the
    // earlier QAction stays on the window.
    auto* action = new QAction(caption, this);
    action->setObjectName(Q(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // Shortcuts keep working with the menu bar hidden (full screen, "&Menus" off).
    addAction(action);
    if (menu) menu->addAction(action);
    // The command is wrapped in Run, so every menu item, shortcut and tool button gets the area
    // update before it and Refresh after it.
    connect(action, &QAction::triggered, this, [this, command] { Run(command); });
    actions_[name] = action;
    return action;
}

void TWebForm::BuildMenus() {
    TViewer& v = *viewer_;
    TBookmarkList& b = v.Bookmarks();
    // The modifiers are read when a command runs, not when the menu is built. Holding Ctrl or
    // Shift at click time changes Delete, Copy to and Move to.
    auto modifiers = [] { return QGuiApplication::keyboardModifiers(); };

    QMenu* file = menuBar()->addMenu("&File");
    AddAction(
        file, "mnuOpenV", "&Open...", [&v] { v.BtnOpenClick(true); }, QKeySequence("Ctrl+O"));
    AddAction(
        file, "mnuReload", "&Reload", [&v] { v.mnuReloadClick(); }, QKeySequence(Qt::Key_F5));
    AddAction(
        file, "mnuSaveV", "&Save as...", [&v] { v.mnuSaveClick(); }, QKeySequence("Ctrl+S"));
    AddAction(file, "mnuCompress1", "&Compress", [this] { CompressCommand(); })->setData(48);
    pageMenu_ = file->addMenu("&Page");
    AddAction(pageMenu_, "mnuPageFirst", "&First page", [&v] { v.mnuPageChange(PageFirst); });
    AddAction(pageMenu_, "mnuPagePrevious", "&Previous page",
              [&v] { v.mnuPageChange(PagePrevious); });
    AddAction(pageMenu_, "mnuPageNext", "&Next page", [&v] { v.mnuPageChange(PageNext); });
    AddAction(pageMenu_, "mnuPageLast", "&Last page", [&v] { v.mnuPageChange(PageLast); });
    file->addSeparator();
    // Closing is deferred to the event loop, so it happens after Run's Refresh for this action has
    // returned.
    AddAction(file, "mnuExit", "E&xit", [this] { QTimer::singleShot(0, this, &QWidget::close); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    AddAction(
        edit, "mnuUndo", "&Undo", [&v] { v.mnuUndoClick(); }, QKeySequence("Ctrl+Z"));

    QMenu* view = menuBar()->addMenu("&View");
    // setShortcuts replaces the single key given to AddAction. Zoom + answers to Plus, Equal and
    // keypad Plus.
    AddAction(
        view, "btnZoomIn", "Zoom +", [&v] { v.ZoomIn(); }, QKeySequence(Qt::Key_Plus))
        ->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                        QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)});
    AddAction(
        view, "btnZoomOut", "Zoom -", [&v] { v.ZoomOut(); }, QKeySequence(Qt::Key_Minus))
        ->setShortcuts(
            {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)});
    AddAction(view, "mnuZoomTo", "&Zoom to...", [this] { ZoomToCommand(); });
    view->addSeparator();
    // The checked state is overwritten from the core on each Refresh. Clicking only asks the core
    // to toggle.
    AddAction(view, "mnuFit", "Fit to &window", [&v] { v.ToggleFit(); })->setCheckable(true);
    AddAction(view, "chkUpsampling", "&Upsampled fit", [&v] {
        v.Geometry().ToggleUpsampled();
    })->setCheckable(true);
    QMenu* fitTo = view->addMenu("Fit to");
    fitTo->setObjectName("mnuFitTo");
    // This builds mnuFit1to1 to mnuFit1to4, captioned 1:1 to 1:4. Refresh enables each of them by
    // that same name.
    for (int n = 1; n <= 4; ++n)
        AddAction(fitTo, "mnuFit1to" + std::to_string(n), QString("1:&%1").arg(n),
                  [this, n] { FitWindowCommand(n); });
    AddAction(view, "mnuAdjust", "&Window", [this] { Adjust(); });
    AddAction(
        view, "mnuFullScreen", "Full screen", [this] { FullScreenCommand(); },
        QKeySequence(Qt::Key_F11));
    view->addSeparator();
    // A QActionGroup is exclusive by default, so at most one of the hand and select items is
    // checked.
    auto* tools = new QActionGroup(this);
    QAction* hand =
        AddAction(view, "mnuHand", "&Hand tool", [&v] { v.Geometry().SelectHandTool(); });
    QAction* select =
        AddAction(view, "mnuSelect", "&Select tool", [&v] { v.Geometry().SelectSelectTool(); });
    for (QAction* a : {hand, select}) {
        a->setCheckable(true);
        tools->addAction(a);
    }
    view->addSeparator();
    // field refers into settings_. The command flips it and reapplies the bar layout at once.
    auto barToggle = [this, view](const std::string& name, const QString& caption, bool& field) {
        QAction* a = AddAction(view, name, caption, [this, &field] {
            field = !field;
            ApplySettings();
        });
        a->setCheckable(true);
    };
    barToggle("mnuToolbar", "&Tool bar", settings_.Viewer.ShowToolbar);
    barToggle("mnuPathBox", "&Path box", settings_.Viewer.ShowPathBox);
    barToggle("mnuStatusbar", "&Status bar", settings_.Viewer.ShowStatusbar);

    bookmarksMenu_ = menuBar()->addMenu("&Bookmarks");
    QMenu* bm = bookmarksMenu_;
    AddAction(
        bm, "mnuNext", "&Next", [&b] { b.Next(); }, QKeySequence(Qt::Key_PageDown))
        ->setShortcuts({QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Space)});
    AddAction(
        bm, "mnuPrevious", "&Previous", [&b] { b.Previous(); }, QKeySequence(Qt::Key_PageUp))
        ->setShortcuts({QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Backspace)});
    AddAction(
        bm, "mnuFirst", "&First", [&b] { b.First(); }, QKeySequence(Qt::Key_Home));
    AddAction(
        bm, "mnuLast", "&Last", [&b] { b.Last(); }, QKeySequence(Qt::Key_End));
    bm->addSeparator();
    AddAction(
        bm, "mnuUnmark", "&Unmark", [&b] { b.Unmark(); }, QKeySequence("Ctrl+Del"));
    AddAction(bm, "mnuClear", "&Clear", [&b] { b.Clear(); });
    AddAction(bm, "mnuSort", "&Sort", [&b] { b.Sort(); });
    AddAction(
        bm, "mnuView", "&View", [&b] { b.View(); }, QKeySequence("Ctrl+B"));
    AddAction(bm, "mnuSaveList", "S&ave", [&b] { b.Save(); });
    AddAction(bm, "mnuLoadList", "&Load", [&b] { b.Load(); });
    bm->addSeparator();
    AddAction(
        bm, "mnuDelete", "&Delete",
        [&b, modifiers] {
            // Plain Delete passes shift=false and takes Ctrl from the keyboard. Recycle is the
            // same call with shift=true.
            b.Delete({.shift = false, .ctrl = bool(modifiers() & Qt::ControlModifier)});
        },
        QKeySequence(Qt::Key_Delete));
    AddAction(
        bm, "mnuRecycle", "&Recycle", [&b] { b.Delete({.shift = true}); },
        QKeySequence("Shift+Del"));
    AddAction(
        bm, "mnuCopyTo", "Cop&y to",
        [&b, modifiers] {
            const auto m = modifiers();
            b.CopyOrMove(
                {.shift = bool(m & Qt::ShiftModifier), .ctrl = bool(m & Qt::ControlModifier)});
        },
        QKeySequence("Ctrl+Y"));
    AddAction(
        bm, "mnuMoveTo", "&Move to",
        [&b, modifiers] {
            b.CopyOrMove({.ctrl = bool(modifiers() & Qt::ControlModifier), .moveItem = true});
        },
        QKeySequence("Ctrl+Ins"));
    // Sort is enabled anew each time the menu opens. BuildSlideshowMenus adds a second handler for
    // the slideshow items.
    connect(bm, &QMenu::aboutToShow, this, [this] {
        actions_["mnuSort"]->setEnabled(viewer_->Bookmarks().BookmarksMenuDropDown().sort);
    });

    QMenu* toolsMenu = menuBar()->addMenu("&Tools");
    toolsMenu->setObjectName("mnuTools");
    AddAction(toolsMenu, "mnuMemory", "Memo&ry", [&v] { v.mnuMemoryClick(); });
    AddAction(toolsMenu, "mnuOptions", "&Options...", [this] { OptionsCommand(); });
    toolsMenu->addSeparator();
    AddAction(
        toolsMenu, "mnuExplorer", "E&xplorer", [this] { ExplorerCommand(); },
        QKeySequence("Ctrl+E"));

    // The editing menus' top-level places are kept from the start; their
    // commands come later (BuildLateMenus).
    for (const TEditMenu& m : EditMenus())
        if (!m.Parent[0])
            connect(TopMenu(m.Name, Q(m.Caption)), &QMenu::aboutToShow, this,
                    [this] { BuildLateMenus(); });
    // Opening View also triggers the late build.
    connect(view, &QMenu::aboutToShow, this, [this] { BuildLateMenus(); });
    // BuildSlideshowMenus appends to bookmarksMenu_, so it must run after that menu exists.
    BuildSlideshowMenus();
    fileViews_ = std::make_unique<TFileViewsUi>(*this);
    viewer_->SetFileViews(&fileViews_->Views());
    BuildHelpMenu();

    // These are the menus built here; the late and slideshow menus are not in the list.
    topMenus_ = {file, edit, view, bm, toolsMenu};

    // Leaving full screen with Escape: the window has no frame then.
    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, this, [this] {
        if (viewer_->Geometry().FullScreen().Active) Run([this] { FullScreenCommand(); });
    });
    addAction(escape);
}

// Returns an existing menu with this object name if it appears before Tools or Help. Otherwise a
// new menu is inserted before the first of those, or appended. The search stops at Tools or Help,
// so a same-named menu further right would not be found. During BuildMenus, Tools already exists,
// so the editing and slideshow menus land between Bookmarks and Tools.
QMenu* TWebForm::TopMenu(const char* objectName, const QString& caption) {
    QAction* before = nullptr;
    for (QAction* a : menuBar()->actions()) {
        QMenu* m = a->menu();
        if (!m) continue;
        if (m->objectName() == objectName) return m;
        if (m->objectName() == "mnuTools" || m->objectName() == "mnuHelp") {
            before = a;
            break;
        }
    }
    auto* menu = new QMenu(caption, this);
    menu->setObjectName(objectName);
    if (before)
        menuBar()->insertMenu(before, menu);
    else
        menuBar()->addMenu(menu);
    return menu;
}

void TWebForm::BuildHelpMenu() {
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    // Each topic gets an action named mnuHelp plus its context number. Context 0 also gets F1 and
    // a separator after it.
    for (const HelpTopic& topic : HelpTopics()) {
        const int context = topic.context;
        AddAction(
            help, "mnuHelp" + std::to_string(context), Q(topic.title),
            [this, context] { ShowHelpPage(context); },
            context == 0 ? QKeySequence(Qt::Key_F1) : QKeySequence());
        if (context == 0) help->addSeparator();
    }
    help->addSeparator();
    AddAction(help, "mnuAbout", "&About Lumora...", [this] {
        const std::string text = AboutText(qVersion());
        // The showAbout hook, when set, replaces the standard about box.
        if (showAbout)
            showAbout(text);
        else
            QMessageBox::about(this, "About Lumora", Q(text));
    });
    // The Help button of message boxes opens the page of their context.
    prompts_.SetHelpHandler([this](int context) { ShowHelpPage(context); });
}

void TWebForm::ShowHelpPage(int context) {
    ShowHelp(context, DefaultHelpFolders(QCoreApplication::applicationDirPath().toStdString()),
             *opener_, prompts_);
}

void TWebForm::BuildBars() {
    toolBar_ = new QToolBar("Tool bar", this);
    toolBar_->setObjectName("ToolPanel");
    toolBar_->setMovable(false);
    QStyle* s = style();
    struct Button {
        const char* action;
        const char* caption;
        QStyle::StandardPixmap icon;
    };
    // Entries with a null action become separators. StandardPixmap(-1) marks a button without a
    // standard icon, which the int check below skips.
    const Button buttons[] = {
        {"mnuOpenV", "Open", QStyle::SP_DialogOpenButton},
        {"mnuSaveV", "Save", QStyle::SP_DialogSaveButton},
        {nullptr, nullptr, {}},
        {"mnuPrevious", "Back", QStyle::SP_ArrowBack},
        {"mnuNext", "Next", QStyle::SP_ArrowForward},
        {nullptr, nullptr, {}},
        {"btnZoomIn", "Zoom +", QStyle::StandardPixmap(-1)},
        {"btnZoomOut", "Zoom -", QStyle::StandardPixmap(-1)},
        {"mnuFit", "Fit", QStyle::StandardPixmap(-1)},
        {"mnuAdjust", "Adjust", QStyle::StandardPixmap(-1)},
        {"mnuFullScreen", "Screen", QStyle::SP_TitleBarMaxButton},
        {nullptr, nullptr, {}},
        {"mnuHand", "Scroll", QStyle::StandardPixmap(-1)},
        {"mnuSelect", "Select", QStyle::StandardPixmap(-1)},
        {nullptr, nullptr, {}},
        {"mnuUnmark", "Cut/Unmark", QStyle::StandardPixmap(-1)},
        {"mnuDelete", "Delete/recycle", QStyle::SP_TrashIcon},
        {"mnuCopyTo", "Copy/move", QStyle::StandardPixmap(-1)},
        {nullptr, nullptr, {}},
        {"mnuInstantSlideshow", "Slideshow", QStyle::SP_MediaPlay},
    };
    for (const Button& b : buttons) {
        if (!b.action) {
            toolBar_->addSeparator();
            continue;
        }
        // The tool button is the menu item's action with a short caption.
        QAction* action = actions_.at(b.action);
        action->setIconText(b.caption);
        if (int(b.icon) >= 0) action->setIcon(s->standardIcon(b.icon));
        toolBar_->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // This break puts the path box on its own row. ApplySettings removes or restores it for the
    // merged layout.
    addToolBarBreak(Qt::TopToolBarArea);

    pathBar_ = new QToolBar("Path box", this);
    pathBar_->setObjectName("PathPanel");
    pathBar_->setMovable(false);
    history_ = new QLineEdit(pathBar_);
    history_->setObjectName("History");
    // The filter lets eventFilter tell the bookmark list when the box gains or loses focus.
    history_->installEventFilter(this);
    connect(history_, &QLineEdit::returnPressed, this, [this] { Run([this] { PathBoxEnter(); }); });
    pathBar_->addWidget(history_);
    // Next page lives only in the path bar. It is registered in actions_ so Refresh can show or
    // hide it by name.
    auto* pageNext = new QAction("Next page", this);
    pageNext->setObjectName("btnPageNext");
    connect(pageNext, &QAction::triggered, this,
            [this] { Run([this] { viewer_->mnuPageChange(PageNext); }); });
    pathBar_->addAction(pageNext);
    actions_["btnPageNext"] = pageNext;
    addToolBar(Qt::TopToolBarArea, pathBar_);

    messagePanel_ = new QLabel(this);
    messagePanel_->setObjectName("StatusMessage");
    zoomPanel_ = new QLabel(this);
    zoomPanel_->setObjectName("StatusZoom");
    // The status panels are sized for the widest expected text plus 12 px.
    zoomPanel_->setMinimumWidth(fontMetrics().horizontalAdvance("8000%") + 12);
    zoomPanel_->setAlignment(Qt::AlignCenter);
    infoPanel_ = new QLabel(this);
    infoPanel_->setObjectName("StatusInfo");
    infoPanel_->setMinimumWidth(fontMetrics().horizontalAdvance("00000x00000(24) [1:8] dib") + 12);
    statusBar()->addWidget(messagePanel_, 1);
    statusBar()->addPermanentWidget(zoomPanel_);
    statusBar()->addPermanentWidget(infoPanel_);
    statusBar()->setSizeGripEnabled(true);
}

// An unknown name triggers the late build once, then is searched again. The result is nullptr if
// it is still absent.
QAction* TWebForm::Action(const std::string& name) {
    auto it = actions_.find(name);
    if (it == actions_.end() && !lateMenusBuilt_) {
        BuildLateMenus();
        it = actions_.find(name);
    }
    return it == actions_.end() ? nullptr : it->second;
}

void TWebForm::BuildLateMenus() {
    // The flag makes the late build run once, whichever trigger comes first: a menu opening, a
    // shortcut key, an Action lookup or FinishStartup.
    if (lateMenusBuilt_) return;
    lateMenusBuilt_ = true;
    qApp->removeEventFilter(this);
    BuildEditingMenus();
    BuildGeometryMenus();
    UpdateEditingMenus();
}

QLabel* TWebForm::StatusPanel(int index) const {
    // Indexes 0, 1 and 2 are the message, zoom and info panels; any other index gives nullptr.
    switch (index) {
    case 0:
        return messagePanel_;
    case 1:
        return zoomPanel_;
    case 2:
        return infoPanel_;
    }
    return nullptr;
}

// ------------------------------------------------------------ showing the core

namespace {

// Notices whether a modal window was shown while it lives.
class ModalWatch : public QObject {
public:
    // The filter is application-wide for the object's lifetime. seen turns true when any modal
    // top-level widget is shown.
    ModalWatch() { qApp->installEventFilter(this); }
    ~ModalWatch() override { qApp->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal()) seen = true;
        }
        // Returning false lets every event continue to its target.
        return false;
    }
};

} // namespace

// The area is updated first so the command sees the current picture size. The watch lives until
// the end of Run, so it also covers dialogs opened during Refresh.
void TWebForm::Run(const std::function<void()>& command) {
    UpdatePictureArea();
    ModalWatch dialogs;
    command();
    Refresh();
    if (dialogs.seen) ReturnKeysToPicture();
}

// Without a window manager nobody activates the window again when a dialog
// closes, and the keys would go nowhere; with one, the focus could stay in
// the path box. Either way the picture takes the keys after a dialog, unless
// another window of ours (the recorded list) was opened meanwhile.
void TWebForm::ReturnKeysToPicture() {
    // Nothing happens while hidden or while a modal window is still open. It also stops if another
    // visible window of ours is active.
    if (!isVisible() || QApplication::activeModalWidget()) return;
    QWidget* active = QApplication::activeWindow();
    if (active && active != this && active->isVisible()) return;
    activateWindow();
    sky95_->setFocus(Qt::OtherFocusReason);
}

void TWebForm::Refresh() {
    // A change while showing (a finer decode after a resize) is shown next.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    TViewer& v = *viewer_;
    TViewerDocument& doc = v.Document();
    const ViewGeometry& g = v.Geometry();
    const ViewerState& state = v.Context().state;

    setWindowTitle(Q(doc.WindowCaption));
    messagePanel_->setText(Q(doc.MessagePanel));
    zoomPanel_->setText(Q(g.ZoomPanelText()));
    infoPanel_->setText(doc.Image().Empty() ? QString() : Q(doc.InfoPanel()));

    const std::string& pathText = v.Bookmarks().PathBoxText();
    // The box is only rewritten when the list's text changes, so setText does not disturb a box
    // the user is editing.
    if (pathText != shownPathBox_) {
        history_->setText(Q(pathText));
        shownPathBox_ = pathText;
    }

    // enable uses at(), so each name below must already be in actions_ from BuildMenus or
    // BuildBars.
    auto enable = [this](const char* name, bool on) { actions_.at(name)->setEnabled(on); };
    enable("mnuReload", doc.ReloadEnabled);
    enable("mnuSaveV", !doc.Image().Empty());
    enable("mnuUndo", state.undoEnabled);
    // The page menu and the Next page button appear only when page controls are visible and the
    // document has several pages.
    const bool pages = state.pageControlsVisible && state.multipageEnabled;
    pageMenu_->menuAction()->setVisible(pages);
    actions_.at("btnPageNext")->setVisible(pages);
    // Zoom + and Zoom - also leave Fit; "Zoom to" waits for it to be off.
    enable("mnuZoomTo", g.ZoomCommandsEnabled());
    actions_.at("mnuFit")->setChecked(g.FitToWindow());
    actions_.at("chkUpsampling")->setChecked(g.UpsampledFit());
    const bool normal = g.NormalWindowCommandsEnabled();
    enable("mnuFit", normal);
    enable("mnuAdjust", normal);
    for (int n = 1; n <= 4; ++n)
        enable(("mnuFit1to" + std::to_string(n)).c_str(), normal);
    actions_.at("mnuFullScreen")->setText(Q(g.FullScreenCaption()));
    actions_.at("mnuFullScreen")->setCheckable(true);
    actions_.at("mnuFullScreen")->setChecked(g.ScreenButtonDown());
    actions_.at("mnuHand")->setChecked(g.Tool() == MouseTool::Hand);
    actions_.at("mnuSelect")->setChecked(g.Tool() == MouseTool::Select);
    actions_.at("mnuToolbar")->setChecked(settings_.Viewer.ShowToolbar);
    actions_.at("mnuPathBox")->setChecked(settings_.Viewer.ShowPathBox);
    actions_.at("mnuStatusbar")->setChecked(settings_.Viewer.ShowStatusbar);

    const HistoryControlsState& list = v.Bookmarks().Controls();
    enable("mnuNext", list.nextButton);
    enable("mnuPrevious", list.backButton);
    enable("mnuDelete", list.deleteItems);
    enable("mnuRecycle", list.deleteItems);
    enable("mnuCopyTo", list.copyToItem);
    enable("mnuMoveTo", list.moveToItem);
    enable("mnuUnmark", list.unmarkButton);
    UpdateEditingMenus();

    // A new ImageVersion repaints the picture. A new PictureVersion may also resize the window,
    // but only if the core asks for it and the window is visible.
    if (doc.ImageVersion != shownVersion_) {
        shownVersion_ = doc.ImageVersion;
        sky95_->PictureChanged();
    }
    // A finer decode of the same picture leaves the window as it is.
    if (doc.PictureVersion != shownPicture_) {
        shownPicture_ = doc.PictureVersion;
        if (!doc.Image().Empty() && v.AdjustAfterOpen() && isVisible()) Adjust();
    }
    sky95_->Relayout();
    // With no picture, the viewport is still repainted so it can show why the file is not shown.
    if (doc.Image().Empty()) sky95_->viewport()->update(); // the reason a file is not shown
    refreshing_ = false;
    if (refreshAgain_) {
        refreshAgain_ = false;
        Refresh();
    }
}

// The screen area handed to the core is the free area minus everything around the picture. For
// example, 1920x1040 free with a 16x120 surround gives 1904x920.
void TWebForm::UpdatePictureArea() {
    const WindowMetrics m = Metrics();
    viewer_->SetScreenArea(m.ScreenWidth - m.FrameWidth, m.ScreenHeight - m.FrameHeight);
    // A larger area may need a finer decode of the shown picture.
    if (viewer_->SetPictureArea(sky95_->width(), sky95_->height())) Refresh();
}

void TWebForm::ApplyBackground() {
    sky95_->SetBackground(ColorOf(settings_.Viewer.BackColor, palette()));
}

// Each bar is shown when its setting is on, unless full screen is active and hides that bar.
void TWebForm::ApplySettings() {
    const ViewerSettings& s = settings_.Viewer;
    const bool full = viewer_->Geometry().FullScreen().Active;
    const FullScreenState& fs = viewer_->Geometry().FullScreen();
    menuBar()->setVisible(s.ShowMenus && !(full && fs.MenusHidden));
    // Merged: tool bar and path box share one row and follow the path box.
    removeToolBarBreak(pathBar_);
    if (!s.MergeBars) insertToolBarBreak(pathBar_);
    // When merged, the tool bar follows ShowPathBox, so both share one row and appear together.
    toolBar_->setVisible((s.MergeBars ? s.ShowPathBox : s.ShowToolbar) &&
                         !(full && fs.ToolbarHidden));
    pathBar_->setVisible(s.ShowPathBox && !(full && fs.PathBoxHidden));
    toolBar_->setToolButtonStyle(s.ButtonText ? Qt::ToolButtonTextUnderIcon
                                              : Qt::ToolButtonIconOnly);
    statusBar()->setVisible(s.ShowStatusbar && !(full && fs.StatusbarHidden));
    ApplyBackground();
    // The View toggles are only updated once they exist.
    if (actions_.count("mnuToolbar")) {
        actions_.at("mnuToolbar")->setChecked(s.ShowToolbar);
        actions_.at("mnuPathBox")->setChecked(s.ShowPathBox);
        actions_.at("mnuStatusbar")->setChecked(s.ShowStatusbar);
    }
}

// ------------------------------------------------------------------- start-up

void TWebForm::StartupDone() {
    // With no picture there is nothing to wait for, so start-up ends on the next turn of the event
    // loop.
    if (viewer_->Document().Image().Empty()) {
        QTimer::singleShot(0, this, [this] { FinishStartup(); });
        return;
    }
    // Otherwise the first picture paint or the 1000 ms timer ends start-up, whichever comes first.
    waitingForStartupPaint_ = true;
    // A window that is not painted (minimised, covered) still ends its start-up.
    QTimer::singleShot(StartupPaintWaitMs, this, [this] { FinishStartup(); });
}

void TWebForm::FinishStartup() {
    // startupShown_ makes the second of the two triggers do nothing.
    if (startupShown_) return;
    startupShown_ = true;
    waitingForStartupPaint_ = false;
    // The late menus are built at the end of start-up at the latest.
    BuildLateMenus();
    if (startExplorer_ && showExplorer) {
        showExplorer(*startExplorer_);
        if (startTile_ && tileWindows) tileWindows();
    }
    if (onStartupShown) onStartupShown();
}

void TWebForm::ExplorerCommand(const std::string& folder) {
    // The folder of the picture the program started with, the first time.
    const std::string kept = std::exchange(explorerFolder_, {});
    if (showExplorer) showExplorer(folder.empty() ? kept : folder);
}

// --------------------------------------------------------------- window sizing

WindowMetrics TWebForm::Metrics() const {
    WindowMetrics m;
    // The picture widget's size is subtracted from the outer frame, so FrameWidth and FrameHeight
    // include the menu bar, the tool bars and the status bar. For that reason BarsHeight stays 0.
    const QRect frame = frameGeometry();
    // Everything around the picture area: the frame, the menu bar and the bars.
    m.FrameWidth = frame.width() - sky95_->width();
    m.FrameHeight = frame.height() - sky95_->height();
    m.BarsHeight = 0;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen, a 1024x768 area is assumed.
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    m.ScreenWidth = avail.width();
    m.ScreenHeight = avail.height();
    const ViewSize minimum = MinimumFrame();
    m.MinWidth = minimum.Width;
    m.MinHeight = minimum.Height;
    return m;
}

ViewSize TWebForm::MinimumFrame() const {
    // The bars may need more room than the usual minimum window.
    const QSize hint = minimumSizeHint().expandedTo(minimumSize());
    const QRect f = frameGeometry(), g = geometry();
    return {std::max(MinWindowWidth, hint.width() + f.width() - g.width()),
            std::max(MinWindowHeight, hint.height() + f.height() - g.height())};
}

TRect TWebForm::AvailableRect() const {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Right and bottom are left plus width and top plus height, one past the last pixel.
    return {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
}

TRect TWebForm::WindowRect() const {
    const QRect f = frameGeometry();
    return {f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
}

void TWebForm::SetWindowRect(const TRect& rect) {
    // rect holds the outer bounds; Qt places the client area.
    const QRect f = frameGeometry(), g = geometry();
    const int extraW = f.width() - g.width(), extraH = f.height() - g.height();
    setGeometry(rect.Left + (g.left() - f.left()), rect.Top + (g.top() - f.top()),
                std::max(rect.Width() - extraW, 64), std::max(rect.Height() - extraH, 64));
}

void TWebForm::Adjust() {
    // This does nothing in full screen or with no picture. It also selects the hand tool and
    // leaves the maximised state first.
    if (viewer_->Geometry().FullScreen().Active || viewer_->Document().Image().Empty()) return;
    viewer_->Geometry().SelectHandTool();
    if (isMaximized()) showNormal();
    const WindowMetrics m = Metrics();
    // The core places the window within the free area, from its top-left corner.
    const TRect avail = AvailableRect();
    const TRect now = WindowRect();
    // The core works relative to the free area's top-left corner. The rect is shifted there and
    // back again afterwards.
    TRect rect = viewer_->AdjustWindowRect({now.Left - avail.Left, now.Top - avail.Top,
                                            now.Right - avail.Left, now.Bottom - avail.Top},
                                           m);
    rect = {rect.Left + avail.Left, rect.Top + avail.Top, rect.Right + avail.Left,
            rect.Bottom + avail.Top};
    SetWindowRect(rect);
    UpdatePictureArea();
}

void TWebForm::FitWindowCommand(int n) {
    const bool maxOrMin = isMaximized() || isMinimized();
    // The core returns no size when nothing should change; otherwise the window keeps its top-left
    // corner.
    auto size = viewer_->FitWindow(n, Metrics(), maxOrMin);
    if (!size) return;
    const TRect now = WindowRect();
    SetWindowRect({now.Left, now.Top, now.Left + size->Width, now.Top + size->Height});
    UpdatePictureArea();
}

void TWebForm::ZoomToCommand() {
    ViewGeometry& g = viewer_->Geometry();
    QDialog dialog(this);
    dialog.setWindowTitle(ViewGeometry::ZoomDialogCaption);
    auto* slider = new QSlider(Qt::Horizontal, &dialog);
    auto* value = new QSpinBox(&dialog);
    slider->setRange(ViewGeometry::MinZoom, ViewGeometry::MaxZoom);
    value->setRange(ViewGeometry::MinZoom, ViewGeometry::MaxZoom);
    slider->setValue(g.ZoomPercent());
    value->setValue(g.ZoomPercent());
    slider->setMinimumWidth(280);
    // The two links cannot loop, because setValue with an unchanged value emits no signal.
    connect(slider, &QSlider::valueChanged, value, &QSpinBox::setValue);
    connect(value, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(slider);
    row->addWidget(value);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(buttons);
    const int result =
        dialog.exec() == QDialog::Accepted ? value->value() : ViewGeometry::DialogCancel;
    viewer_->ZoomTo(result);
}

void TWebForm::FullScreenCommand() {
    TViewer& v = *viewer_;
    // The bars' visibility is captured before the toggle, so the core can record what was shown.
    const BarsShown bars{menuBar()->isVisible(), toolBar_->isVisible(), pathBar_->isVisible(),
                         statusBar()->isVisible()};
    const TRect rect = WindowRect();
    v.ToggleFullScreen(rect, bars);
    if (v.Geometry().FullScreen().Active) {
        ApplySettings();
        // Entering full screen applies the hiding rules before showing full screen. Leaving it
        // shows normal first, then restores the stored outer rect.
        showFullScreen();
        // Without a window manager the full-screen state alone moves nothing.
        if (const QScreen* screen = this->screen()) setGeometry(screen->geometry());
    } else {
        showNormal();
        ApplySettings();
        SetWindowRect(v.Geometry().RestoredRect());
    }
    UpdatePictureArea();
}

void TWebForm::OptionsCommand() {
    if (showOptions) {
        showOptions();
    } else {
        OptionsEnvironment env;
        env.DisplayBits = settings_.DisplayBits();
        env.FullScreenActive = viewer_->Geometry().FullScreen().Active;
        OptionsWindow::Run(settings_, env, this, [this] {
            ApplySettings();
            if (onOptionsApplied) onOptionsApplied();
        });
    }
    // The settings are applied again after either path, even when the callback already did so.
    ApplySettings();
    if (onOptionsApplied) onOptionsApplied();
    // Next and Back follow the folder-walk switch.
    viewer_->Bookmarks().HistoryControls();
}

// ------------------------------------------------------------------ path box

void TWebForm::PathBoxEnter() {
    TBookmarkList& b = viewer_->Bookmarks();
    b.SetPathBoxText(history_->text().toStdString());
    b.PathBoxEnter();
    // The box shows what the list says now, even when the text is unchanged.
    shownPathBox_.assign(1, '\x01');
}

void TWebForm::SendKeyToPathBox(PathBoxKey key) {
    // Any key other than Home or End becomes Delete. Only a key press is sent, with no release.
    int code = key == PathBoxKey::Home  ? Qt::Key_Home
               : key == PathBoxKey::End ? Qt::Key_End
                                        : Qt::Key_Delete;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(history_, &press);
}

bool TWebForm::eventFilter(QObject* watched, QEvent* event) {
    // A key pressed before the late menus exist may be one of their shortcuts:
    // they are made before the key is looked up.
    if (event->type() == QEvent::ShortcutOverride && !lateMenusBuilt_) BuildLateMenus();
    if (watched == history_) {
        if (event->type() == QEvent::FocusIn) viewer_->Bookmarks().SetPathBoxFocused(true);
        if (event->type() == QEvent::FocusOut) viewer_->Bookmarks().SetPathBoxFocused(false);
    }
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------- window events

void TWebForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show does this work.
    if (activated_) return;
    activated_ = true;
    // The first activation runs once the window has its size, so the picture
    // area (and with it the JPEG decode scale) is the real one. Restored
    // bounds are placed once more now that the frame around them is known.
    QTimer::singleShot(0, this, [this] {
        // Restored bounds are placed again only in a normal window, then the core's activation
        // runs through Run.
        if (viewer_->RestoreWindowRect() && !isMaximized() && !isFullScreen())
            SetWindowRect(viewer_->RestoredWindowRect(AvailableRect(), MinimumFrame()));
        Run([this] { viewer_->FormActivate(); });
    });
}

void TWebForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    UpdatePictureArea();
}

void TWebForm::closeEvent(QCloseEvent* event) {
    CloseQuery query;
    // The explorer check is skipped when CloseProgram asked to close, so the window closes instead
    // of hiding behind the explorer.
    query.explorerVisible = !closingProgram_ && explorerVisible && explorerVisible();
    const CloseDecision decision = viewer_->FormCloseQuery(query);
    Refresh();
    if (decision == CloseDecision::ShowExplorer) {
        event->ignore();
        hide();
        return;
    }
    if (decision != CloseDecision::Close) {
        // Any decision other than Close keeps the window open. StopSlideshow also ends a running
        // show.
        if (decision == CloseDecision::StopSlideshow && slideshow_) slideshow_->Stop();
        event->ignore();
        return;
    }
    const ViewGeometry& g = viewer_->Geometry();
    // In full screen, the stored rect is the one saved before entering it.
    const TRect rect = g.FullScreen().Active ? g.RestoredRect() : WindowRect();
    // What both windows store at close reaches each file in one write.
    platform::SettingsBatch batch(store_);
    viewer_->FormClose(rect, AvailableRect());
    event->accept();
    if (onClosed) onClosed();
}

void TWebForm::CloseProgram() {
    closingProgram_ = true;
    // If the close is refused, the flag is reset so a later close runs the explorer check again.
    if (!close()) closingProgram_ = false;
}

void TWebForm::keyPressEvent(QKeyEvent* event) {
    // Enter toggles full screen, except where the path box takes it (the
    // key comes back here after the box has opened its path).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad bit is masked off, so keypad Enter counts, but Enter with Shift, Ctrl or Alt goes
    // to the base class.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && focusWidget() != history_) {
        Run([this] { FullScreenCommand(); });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TWebForm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TWebForm::dropEvent(QDropEvent* event) {
    // Only the first local file is opened; non-local URLs are skipped. If none is local, the drop
    // is not accepted.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        const std::string path = url.toLocalFile().toStdString();
        event->acceptProposedAction();
        Run([this, path] { viewer_->DragOpen(path); });
        return;
    }
}

} // namespace lumora
