/*
 * Builds and runs the explorer's main window around a TExplorer core. The core does the listing,
 * history and file commands, and calls back onListChanged, onFolderChanged and onTreeChanged to
 * redraw the list, the path bar with the tree and cache set, or one tree node. The list and
 * details views share one FileListModel and one selection model, and the folder tree fills its
 * nodes lazily behind "." placeholders. In the thumbnail style a ThumbPass runs on two worker
 * threads whose results reach OnThumbResult on the window's thread through queued calls; most
 * commands stop that pass first. Viewer features go through the ViewerLink callbacks, each of
 * which may be empty.
 */
#include "explorer/ui/FileForm.h"

#include "explorer/ThumbCacheCommands.h"

#include "explorer/BatchRename.h"
#include "explorer/FolderTree.h"
#include "explorer/NetworkPlaces.h"
#include "explorer/ui/CommentForm.h"
#include "explorer/ui/FileListModel.h"
#include "platform/AppFolders.h"
#include "platform/VolumeInfo.h"
#include "viewer/FileOperations.h"
#include "viewer/ProgramStart.h"
#include "viewer/ViewerSettings.h"
#include "viewer/ui/ListChooserWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

namespace lumora {

namespace {

// Every path shown in a widget goes through DisplayText; S turns widget text back with
// toStdString, which gives UTF-8.
QString Q(const std::string& s) {
    return DisplayText(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

// Tree items keep their full folder path under this role, while their visible text holds only the
// name.
constexpr int PathRole = Qt::UserRole + 7;

// The thumbnail view draws each picture at the top of its cell, 7 pixels in;
// a selected picture gets a 50 % white checker and two frames in the
// selection colour, the others a dotted frame.
class ThumbDelegate : public QStyledItemDelegate {
public:
    ThumbDelegate(QSize picture, QObject* parent)
        : QStyledItemDelegate(parent), picture_(picture) {}
    void SetPictureSize(QSize size) { picture_ = size; }

    // Width is the picture plus 7 pixels on each side; height is the picture, one text line and 10
    // pixels for the gaps.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {picture_.width() + 14, picture_.height() + option.fontMetrics.height() + 10};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const QRect cell = option.rect;
        // The picture sits 7 pixels in and 2 down, and the frames are drawn around this box.
        const QRect box(cell.left() + 7, cell.top() + 2, picture_.width(), picture_.height());
        const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!pixmap.isNull()) painter->drawPixmap(box.topLeft(), pixmap);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor highlight = option.palette.color(QPalette::Highlight);
        if (selected) {
            // Dense4Pattern covers every other pixel with white, which gives the checker over a
            // selected picture.
            painter->fillRect(box, QBrush(Qt::white, Qt::Dense4Pattern));
            painter->setPen(highlight);
            painter->drawRect(box.adjusted(-1, -1, 0, 0));
            painter->drawRect(box.adjusted(-2, -2, 1, 1));
        } else {
            QPen pen(option.palette.color(QPalette::Mid));
            pen.setStyle(Qt::DotLine);
            painter->setPen(pen);
            painter->drawRect(box.adjusted(-1, -1, 0, 0));
        }
        // The name gets the cell's full width below the picture, starting 4 pixels under the box.
        const QRect text(cell.left(), box.bottom() + 4, cell.width(),
                         cell.bottom() - box.bottom() - 4);
        if (selected) painter->fillRect(text, highlight);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Eliding in the middle keeps both the start of a long name and its extension, with 4
        // pixels of margin.
        const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideMiddle, text.width() - 4);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop, name);
        painter->restore();
    }

private:
    QSize picture_;
};

// A missing file gives a null pixmap without a load attempt; a present file is read as BMP
// whatever its extension.
QPixmap LoadPicture(const std::string& path) {
    QPixmap pixmap;
    if (PicturePresent(path))
        pixmap.load(QFile::decodeName(QByteArray::fromStdString(path)), "BMP");
    return pixmap;
}

} // namespace

// QFileSystemWatcher on the current folder; changes mark the monitor.
class TFileForm::QtWatch : public FolderWatch {
public:
    // The form is the connection's context, so the lambda is disconnected when the form is
    // destroyed; a change only marks the monitor.
    explicit QtWatch(TFileForm& form) : form_(form) {
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &form_,
                         [this] { form_.Explorer().Monitor().Changed(); });
    }
    // Only one folder is watched at a time, because the previous one is dropped first; false means
    // the folder could not be added.
    bool Watch(const std::string& folder) override {
        Unwatch();
        return watcher_.addPath(QFile::decodeName(QByteArray::fromStdString(folder)));
    }
    void Unwatch() override {
        if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    }

private:
    TFileForm& form_;
    QFileSystemWatcher watcher_;
};

TFileForm::TFileForm(ProgramSettings& settings, platform::SettingsStore& store, ViewerLink viewer,
                     const std::string& startFolder, QWidget* parent)
    : QMainWindow(parent), settings_(settings), store_(store), viewer_(std::move(viewer)),
      qtPrompts_(this) {
    setObjectName("FileForm");
    settings_.ApplyExplorerSettings();
    // Network places are offered only when asked for in this run.
    settings_.Explorer.NetworkSupport = false;
    // The watch is made before the core because ExplorerServices takes it by reference, and the
    // model is made after the core because it is built on it.
    watch_ = std::make_unique<QtWatch>(*this);
    explorer_ = std::make_unique<TExplorer>(
        ExplorerServices{*prompts_, scheduler_, opener_, *this, *watch_}, settings_.Explorer,
        platform::AppFolders::ApplicationFolder(), platform::AppFolders::HomeFolder());
    // The history is read before the first ChangeFolder at the end of the constructor.
    explorer_->LoadHistory();
    model_ = new FileListModel(*explorer_, this);
    model_->thumbnailOf = [this](uint32_t record) { return ThumbnailOf(record); };
    model_->onDrop = [this](const std::vector<std::string>& paths, const std::string& target,
                            bool move) {
        // A drop that transferred anything makes the core check its listing at once.
        if (explorer_->TransferTo(paths, target, move)) explorer_->ValidateFilesChanged(true);
    };
    explorer_->onListChanged = [this] { ShowList(); };
    explorer_->onFolderChanged = [this] { ShowFolder(); };
    explorer_->onTreeChanged = [this](const std::string& folder) { RefreshTreeNode(folder); };

    // The order matters: AddAction in BuildMenus adds shortcuts to stack_, which BuildViews makes,
    // and BuildBars places actions that BuildMenus registered by name.
    BuildViews();
    BuildMenus();
    BuildBars();

    const ExplorerSettings& x = settings_.Explorer;
    // A stored rectangle is used only when larger than 200 × 150; otherwise the window takes three
    // quarters of the primary screen's free area, centred, so 1440 × 810 on 1920 × 1080.
    if (x.ExplorerRect.Width() > 200 && x.ExplorerRect.Height() > 150) {
        setGeometry(x.ExplorerRect.Left, x.ExplorerRect.Top, x.ExplorerRect.Width(),
                    x.ExplorerRect.Height());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        resize(avail.width() * 3 / 4, avail.height() * 3 / 4);
        move(avail.center() - rect().center());
    }
    SetViewStyle(x.ViewStyle);
    // applied_ is the snapshot ApplyOptions compares against; it is taken after SetViewStyle has
    // written the view style into the settings.
    applied_ = settings_.Explorer;
    ApplyBars();
    ApplyClickStyle();
    std::string start = startFolder;
    // The start folder falls back from the argument to the stored folder or home, and then to the
    // home folder when that is gone.
    if (start.empty() || !FolderExistsAt(start)) start = settings_.ExploreDirOrHome();
    if (!FolderExistsAt(start)) start = platform::AppFolders::HomeFolder();
    explorer_->ChangeFolder(start);
}

// closing_ is set first so that ShowList and StartThumbnails start no pass during teardown; the
// pass is destroyed before the monitor is terminated.
TFileForm::~TFileForm() {
    closing_ = true;
    pass_.reset();
    explorer_->Monitor().Terminate();
}

void TFileForm::SetPrompts(platform::Prompts* prompts) {
    // The running pass belongs to the old listing, so it stops first. The model is built on the
    // core, so it is made anew and given to both views.
    StopThumbnails();
    prompts_ = prompts ? prompts : &qtPrompts_;
    // The core keeps its services; make a new core on the same folder.
    const std::string folder = explorer_->Folder();
    explorer_ = std::make_unique<TExplorer>(
        ExplorerServices{*prompts_, scheduler_, opener_, *this, *watch_}, settings_.Explorer,
        platform::AppFolders::ApplicationFolder(), platform::AppFolders::HomeFolder());
    explorer_->onListChanged = [this] { ShowList(); };
    explorer_->onFolderChanged = [this] { ShowFolder(); };
    explorer_->onTreeChanged = [this](const std::string& f) { RefreshTreeNode(f); };
    delete model_;
    model_ = new FileListModel(*explorer_, this);
    model_->thumbnailOf = [this](uint32_t record) { return ThumbnailOf(record); };
    model_->onDrop = [this](const std::vector<std::string>& paths, const std::string& target,
                            bool move) {
        if (explorer_->TransferTo(paths, target, move)) explorer_->ValidateFilesChanged(true);
    };
    // setModel gives the list view a new selection model, so the details view is pointed at that
    // one and the selectionChanged connection is made again.
    listView_->setModel(model_);
    detailsView_->setModel(model_);
    selection_ = listView_->selectionModel();
    detailsView_->setSelectionModel(selection_);
    connect(selection_, &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatus(); });
    explorer_->ChangeFolder(folder);
}

// ------------------------------------------------------------------ building

QAction* TFileForm::AddAction(QMenu* menu, const std::string& name, const QString& caption,
                              std::function<void()> command, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(Q(name));
    if (!shortcut.isEmpty()) {
        // A shortcut works only while the focus is inside stack_, that is in the list or details
        // view, so F2 or F5 typed in the path box do not act on the files.
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        stack_->addAction(action);
    }
    if (menu) menu->addAction(action);
    // The command is copied into the connection, which has the form as its context.
    connect(action, &QAction::triggered, this, [command] { command(); });
    // Registered for Action(); a second action with the same name replaces the map entry.
    actions_[name] = action;
    return action;
}

QAction* TFileForm::Action(const std::string& name) const {
    auto found = actions_.find(name);
    // nullptr for a name that was never added.
    return found == actions_.end() ? nullptr : found->second;
}

QLabel* TFileForm::StatusPanel(int index) const {
    // Indices outside 0..3 give nullptr instead of reading past the four panels.
    return index >= 0 && index < 4 ? panels_[index] : nullptr;
}

void TFileForm::BuildViews() {
    auto* splitter = new QSplitter(this);
    tree_ = new QTreeWidget(splitter);
    tree_->setHeaderHidden(true);
    tree_->setObjectName("FolderTree");
    stack_ = new QStackedWidget(splitter);
    listView_ = new QListView(stack_);
    listView_->setObjectName("FileList");
    detailsView_ = new QTreeView(stack_);
    detailsView_->setObjectName("FileDetails");
    detailsView_->setRootIsDecorated(false);
    detailsView_->setUniformRowHeights(true);
    detailsView_->setSortingEnabled(false);
    // model_ already exists because the constructor makes it first. The details view then shares
    // the list view's selection model, so the selection survives a change of view style.
    listView_->setModel(model_);
    detailsView_->setModel(model_);
    selection_ = listView_->selectionModel();
    detailsView_->setSelectionModel(selection_);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(listView_),
                                    static_cast<QAbstractItemView*>(detailsView_)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDropIndicatorShown(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDefaultDropAction(Qt::MoveAction);
        // Both the view and its viewport are filtered, since key presses and paints can reach
        // either; eventFilter handles both.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // A double click opens only in the double-click mode; in the single-click mode the click
        // handler below opens.
        connect(view, &QAbstractItemView::doubleClicked, this, [this] {
            if (!explorer_->SingleClickOpens()) OpenCurrent();
        });
        connect(view, &QAbstractItemView::clicked, this, [this] {
            // Shift and Ctrl clicks keep selecting in the single-click mode.
            if (explorer_->SingleClickOpens() &&
                QApplication::keyboardModifiers() == Qt::NoModifier)
                OpenCurrent();
        });
    }
    stack_->addWidget(listView_);
    stack_->addWidget(detailsView_);
    detailsView_->header()->setSectionsClickable(true);
    // Every header click stops the pass first. The Dimensions column runs the header scan instead
    // of sorting. For Comment the comments are loaded first, and only a successful load goes on to
    // ColumnClick; a failed one warns and leaves the order as it is.
    connect(detailsView_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        StopThumbnails();
        if (ListColumn(section) == ListColumn::Dimensions)
            HeaderScanWithProgress();
        else if (ListColumn(section) == ListColumn::Comment && !explorer_->LoadComments())
            prompts_->Warning("The comments of this folder cannot be read.");
        else
            explorer_->ColumnClick(ListColumn(section));
    });
    connect(selection_, &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatus(); });
    // Scrolling moves the pass's priority to the items now on screen.
    connect(listView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { PrioritizeVisible(); });

    splitter->addWidget(tree_);
    splitter->addWidget(stack_);
    splitter->setStretchFactor(1, 1);
    // The tree gets its stored width, but at least 120 pixels.
    splitter->setSizes({std::max(120, int(settings_.Explorer.SidePanelWidth)), 800});
    setCentralWidget(splitter);
    tree_->setVisible(settings_.Explorer.ShowFolderTree);
    connect(tree_, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { FillChildren(item); });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        ChangeFolderTo(S(item->data(0, PathRole).toString()));
    });
    BuildTreeRoots();
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* item = tree_->itemAt(at))
            TreeMenu(item, tree_->viewport()->mapToGlobal(at));
    });

    // Four status panels are made, and only the last one stretches to fill the bar.
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
        statusBar()->addWidget(panels_[i], i == 3 ? 1 : 0);
    }
}

void TFileForm::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    // Enter, Delete and Backspace act on the list only while it has the
    // keyboard (eventFilter): in a name being edited they are the editor's.
    AddAction(file, "mnuOpen", "&Open", [this] { OpenCurrent(); });
    file->addSeparator();
    AddAction(file, "mnuCopyTo", "&Copy to", [this] {
        StopThumbnails();
        // Holding Shift turns Copy to into a move.
        bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
        explorer_->CopyOrMove(Selection(), shift);
    });
    AddAction(file, "mnuMoveTo", "&Move to", [this] {
        StopThumbnails();
        explorer_->CopyOrMove(Selection(), true);
    });
    AddAction(file, "mnuDelete", "&Delete", [this] {
        StopThumbnails();
        bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
        explorer_->Delete(Selection(), shift);
    });
    AddAction(
        file, "mnuRename", "&Rename",
        [this] {
            // The focused name opens for editing only when the core reports EditFocused.
            if (explorer_->RenameCommand(Selection()) == TExplorer::EditStart::EditFocused)
                EditFocusedName();
        },
        QKeySequence(Qt::Key_F2));
    AddAction(file, "mnuNewFolder", "Ne&w Folder", [this] {
        // A negative record means no folder was made; otherwise the new folder becomes current and
        // its name opens for editing.
        int64_t record = explorer_->NewFolder();
        if (record >= 0) {
            const int row = model_->RowOf(uint32_t(record));
            CurrentView()->setCurrentIndex(model_->index(row, 0));
            CurrentView()->edit(model_->index(row, 0));
        }
    });
    AddAction(file, "mnuAddExtension", "&Add extension", [this] {
        if (explorer_->AddExtensionCommand(Selection()) == TExplorer::EditStart::EditFocused)
            EditFocusedName();
    });
    file->addSeparator();
    AddAction(file, "mnuInfo", "&Info", [this] {
        std::vector<uint32_t> selected = Selection();
        StopThumbnails();
        // One selected item gets the Info command; none or several get Properties.
        if (selected.size() == 1)
            explorer_->InfoCommand(selected[0]);
        else
            explorer_->PropertiesCommand(selected);
    });
    AddAction(file, "mnuProperties", "&Properties", [this] {
        StopThumbnails();
        explorer_->PropertiesCommand(Selection());
    });
    AddAction(
        file, "mnuRefresh", "Refres&h", [this] { explorer_->UpdateFiles(true); },
        QKeySequence(Qt::Key_F5));
    file->addSeparator();
    AddAction(file, "mnuClose", "C&lose", [this] { close(); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    AddAction(
        edit, "mnuSelectAll", "Select &All", [this] { CurrentView()->selectAll(); },
        QKeySequence::SelectAll);
    AddAction(edit, "mnuSelectImages", "Select All Imag&es", [this] {
        QItemSelection images;
        for (uint32_t record : explorer_->ImageItems()) {
            const QModelIndex index = model_->index(model_->RowOf(record), 0);
            images.select(index, index);
        }
        // ClearAndSelect replaces the whole selection with the image items.
        selection_->select(images, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });

    QMenu* view = menuBar()->addMenu("&View");
    viewGroup_ = new QActionGroup(this);
    // The array order is the view-style number passed to SetViewStyle, which lists its menu names
    // in the same order.
    const std::pair<const char*, const char*> styles[] = {{"mnuList", "&List"},
                                                          {"mnuSmallIcons", "S&mall icons"},
                                                          {"mnuDetails", "&Details"},
                                                          {"mnuLargeIcons", "Lar&ge icons"},
                                                          {"mnuThumbnails", "T&humbnails"}};
    for (int i = 0; i < 5; ++i) {
        QAction* a =
            AddAction(view, styles[i].first, styles[i].second, [this, i] { SetViewStyle(i); });
        a->setCheckable(true);
        viewGroup_->addAction(a);
    }
    view->addSeparator();
    QMenu* arrange = view->addMenu("Arrange &Icons");
    AddAction(arrange, "mnuNameUp", "&Name +", [this] { explorer_->SortBy(SortKey::Name, true); });
    AddAction(arrange, "mnuNameDown", "Na&me -",
              [this] { explorer_->SortBy(SortKey::Name, false); });
    AddAction(arrange, "mnuSizeUp", "&Size   +",
              [this] { explorer_->SortBy(SortKey::Size, true); });
    AddAction(arrange, "mnuSizeDown", "Si&ze   -",
              [this] { explorer_->SortBy(SortKey::Size, false); });
    AddAction(arrange, "mnuDateUp", "&Date  +", [this] { explorer_->SortBy(SortKey::Date, true); });
    AddAction(arrange, "mnuDateDown", "D&ate  -",
              [this] { explorer_->SortBy(SortKey::Date, false); });
    AddAction(arrange, "mnuType", "&Type", [this] { explorer_->TypeCommand(); });
    AddAction(arrange, "mnuFamily", "&Family", [this] { explorer_->FamilyCommand(); });
    arrange->addSeparator();
    AddAction(arrange, "mnuJustify", "&Justify", [this] { JustifyCommand(); });
    view->addSeparator();
    // Toggles the stored setting and the tree's visibility together.
    QAction* tree = AddAction(view, "mnuFolderTree", "&Folder tree", [this] {
        settings_.Explorer.ShowFolderTree = !settings_.Explorer.ShowFolderTree;
        tree_->setVisible(settings_.Explorer.ShowFolderTree);
    });
    tree->setCheckable(true);
    tree->setChecked(settings_.Explorer.ShowFolderTree);
    QAction* networks = AddAction(view, "mnuNetworks", "&Networks", [this] { NetworksCommand(); });
    networks->setCheckable(true);
    // The monitor is restarted so that the toggled setting takes effect.
    QAction* refresh = AddAction(view, "mnuAutoRefresh", "Auto &refresh", [this] {
        settings_.Explorer.AutoRefresh = !settings_.Explorer.AutoRefresh;
        explorer_->RestartMonitor();
    });
    refresh->setCheckable(true);
    refresh->setChecked(settings_.Explorer.AutoRefresh);
    view->addSeparator();
    AddAction(view, "mnuRedoThumbs", "Redo thum&bs", [this] { RedoThumbsCommand(); });
    QMenu* cache = view->addMenu("&Cache");
    cache->setObjectName("mnuCache");
    AddAction(cache, "mnuCacheInfo", "I&nfo", [this] {
        // The cache is prepared for the current folder before its information is read.
        cache_.PrepareCache(explorer_->Folder());
        prompts_->Information(CacheInfoText(cache_, FolderSetInfo(cache_)));
    });
    AddAction(cache, "mnuKill", "&Kill", [this] { KillCacheCommand(false); });
    AddAction(cache, "mnuKillAll", "Kill &all", [this] { KillCacheCommand(true); });
    view->addSeparator();
    // The pass stops while the options dialog runs. It starts over only after ApplyOptions has
    // handled any change to the thumbnail settings.
    AddAction(view, "mnuOptions", "&Options...", [this] {
        StopThumbnails();
        if (viewer_.options) viewer_.options();
        ApplyOptions();
        ResumeThumbnails();
    });
    // This action has no menu and lives on the toolbar. Outside the thumbnail style it switches to
    // that style, which starts a pass; inside it, it stops a running pass or starts a new one.
    QAction* thumb = AddAction(nullptr, "btnThumb", "Thumb", [this] {
        if (style_ != vsThumbnails) {
            SetViewStyle(vsThumbnails);
        } else if (pass_ && pass_->Active()) {
            StopThumbnails();
        } else {
            StartThumbnails();
        }
    });
    thumb->setToolTip("Thumbnails: make the missing pictures, or pause");
}

void TFileForm::BuildBars() {
    QToolBar* bar = addToolBar("Path");
    pathBar_ = bar;
    bar->setObjectName("PathBar");
    bar->setMovable(false);
    QStyle* st = style();
    QAction* back = bar->addAction(st->standardIcon(QStyle::SP_ArrowBack), "Back");
    back->setObjectName("btnBack");
    // Back walks the history from the newest entry and goes to the first entry that is not the
    // current folder: with [/a, /b, /c] while in /c it goes to /b. A history holding only the
    // current folder does nothing.
    connect(back, &QAction::triggered, this, [this] {
        // The folder visited before the current one.
        const auto& entries = explorer_->History().Entries();
        const std::string current = WithoutTrailingSlash(explorer_->Folder());
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i] != current) {
                ChangeFolderTo(entries[i]);
                return;
            }
    });
    QAction* up = bar->addAction(st->standardIcon(QStyle::SP_ArrowUp), "Up");
    up->setObjectName("btnUp");
    connect(up, &QAction::triggered, this, [this] { explorer_->GoUp(); });
    driveBox_ = new QComboBox(bar);
    driveBox_->setObjectName("DriveList");
    driveBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(driveBox_);
    // An item's text may carry a description, so the mount point is read from the item's data.
    connect(driveBox_, &QComboBox::activated, this,
            [this](int i) { ChangeFolderTo(S(driveBox_->itemData(i).toString())); });
    pathBox_ = new QComboBox(bar);
    pathBox_->setObjectName("PathBox");
    pathBox_->setEditable(true);
    pathBox_->setInsertPolicy(QComboBox::NoInsert);
    pathBox_->setMinimumWidth(320);
    pathBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->addWidget(pathBox_);
    // Enter in the path box goes to the typed text, and picking an entry goes to that entry.
    connect(pathBox_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ChangeFolderTo(S(pathBox_->currentText())); });
    connect(pathBox_, &QComboBox::activated, this,
            [this](int i) { ChangeFolderTo(S(pathBox_->itemText(i))); });
    bar->addSeparator();
    // These actions exist only because BuildMenus ran first.
    bar->addAction(Action("btnThumb"));
    for (const char* name : {"mnuList", "mnuDetails", "mnuThumbnails"})
        bar->addAction(Action(name));
    FillDriveList();
}

void TFileForm::FillDriveList() {
    driveBox_->clear();
    for (const auto& v : platform::MountedVolumes()) {
        QString text = Q(v.mountPoint);
        // A volume with a description is shown as its mount point followed by the description in
        // brackets.
        if (!v.description.empty()) text += "  [" + Q(v.description) + "]";
        driveBox_->addItem(text, Q(v.mountPoint));
    }
}

void TFileForm::NetworksCommand() {
    ExplorerSettings& x = settings_.Explorer;
    x.NetworkSupport = !x.NetworkSupport;
    if (QAction* a = Action("mnuNetworks")) a->setChecked(x.NetworkSupport);
    // The roots are rebuilt because network places are added only while the setting is on.
    // Clearing the tree loses the current node, so the folder is selected again.
    BuildTreeRoots();
    SelectTreeFolder(explorer_->Folder());
    // Turning the setting on when no place is found shows a message instead of an unchanged tree.
    if (x.NetworkSupport && NetworkPlaces(platform::MountedVolumes(), DesktopMountFolder()).empty())
        prompts_->Information(NoNetworkPlacesText);
}

void TFileForm::JustifyCommand() {
    explorer_->Justify();
    // The Details and List styles have no free placement, so nothing more is needed for them.
    if (style_ == vsDetails || style_ == vsList) return;
    // Items dragged nowhere in particular go back to their grid cells in
    // list order; the focused item stays in sight.
    listView_->doItemsLayout();
    if (listView_->currentIndex().isValid()) listView_->scrollTo(listView_->currentIndex());
}

// ---------------------------------------------------------------------- tree

void TFileForm::BuildTreeRoots() {
    tree_->clear();
    auto addRoot = [this](const std::string& path, const QString& text) {
        auto* item = new QTreeWidgetItem(tree_, {text});
        item->setData(0, PathRole, Q(path));
        item->setIcon(0, FolderIcon());
        // The "." child is a placeholder that gives the root an expand arrow; FillChildren
        // replaces it with the real subfolders on first expansion.
        new QTreeWidgetItem(item, {"."});
        return item;
    };
    // The roots are Home, each mounted volume and, while network support is on, each network
    // place.
    addRoot(platform::AppFolders::HomeFolder(), "Home");
    const std::vector<platform::MountedVolume> volumes = platform::MountedVolumes();
    for (const auto& v : volumes)
        addRoot(v.mountPoint, Q(v.mountPoint));
    if (settings_.Explorer.NetworkSupport)
        for (const auto& place : NetworkPlaces(volumes, DesktopMountFolder()))
            addRoot(place.path, "Network: " + Q(place.name))
                ->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
}

const QIcon& TFileForm::FolderIcon() {
    // The icon is fetched from the style once and then kept.
    if (folderIcon_.isNull()) folderIcon_ = style()->standardIcon(QStyle::SP_DirIcon);
    return folderIcon_;
}

void TFileForm::FillChildren(QTreeWidgetItem* item) {
    // Only a node whose single child is the placeholder is listed, so expanding a node again does
    // not list it again.
    if (item->childCount() != 1 || item->child(0)->text(0) != ".") return;
    const std::string folder = WithTrailingSlash(S(item->data(0, PathRole).toString()));
    std::vector<SubFolder> subs;
    if (!ListSubFolders(folder, subs)) {
        // Fills made by SelectTreeFolder or RefreshTreeNode set fillingTree_ and stay silent; an
        // expansion by the user shows the warning.
        if (!fillingTree_) prompts_->Warning(CannotAccessText);
        return; // the placeholder stays
    }
    delete item->takeChild(0);
    for (const auto& s : subs) {
        auto* child = new QTreeWidgetItem(item, {Q(s.name)});
        // Child paths end in "/" like the parent's path, so deeper children are built on them
        // directly.
        child->setData(0, PathRole, Q(folder + s.name + "/"));
        child->setIcon(0, FolderIcon());
        // Only folders that have subfolders get a placeholder; the others show no expand arrow.
        if (s.hasChildren) new QTreeWidgetItem(child, {"."});
    }
}

void TFileForm::SelectTreeFolder(const std::string& folder) {
    // The deepest root holding the folder, then down its path.
    QTreeWidgetItem* best = nullptr;
    size_t bestLength = 0;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree_->topLevelItem(i);
        std::string path = WithTrailingSlash(S(root->data(0, PathRole).toString()));
        // With roots "/" and "/home/u", the folder "/home/u/pics/2020/" takes "/home/u/" (8
        // characters) and leaves "pics/2020/" to walk.
        if (folder.compare(0, path.size(), path) == 0 && path.size() > bestLength) {
            best = root;
            bestLength = path.size();
        }
    }
    if (!best) return;
    // The fills along the way are silent; a folder that cannot be listed simply ends the walk.
    fillingTree_ = true;
    QTreeWidgetItem* node = best;
    std::string rest = folder.substr(bestLength);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string name = rest.substr(0, slash);
        // A trailing "/" leaves rest empty after the last name, which ends the loop.
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        FillChildren(node);
        QTreeWidgetItem* next = nullptr;
        // Children are matched by their shown name.
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (S(node->child(i)->text(0)) == name) next = node->child(i);
        // When a name is not found, the deepest node reached so far is the one selected.
        if (!next) break;
        node->setExpanded(true);
        node = next;
    }
    fillingTree_ = false;
    tree_->setCurrentItem(node);
    tree_->scrollToItem(node);
}

void TFileForm::TreeMenu(QTreeWidgetItem* item, const QPoint& at) {
    const std::string path = WithoutTrailingSlash(S(item->data(0, PathRole).toString()));
    // Empty paths and the root "/" get no menu.
    if (path.empty() || path == "/") return;
    const std::string name = FolderName(path);
    QMenu menu(this);
    QAction* remove = menu.addAction("&Delete");
    QAction* rename = menu.addAction("&Rename");
    // The Copy entry needs no handle, because any choice other than Delete and Rename is a
    // transfer.
    menu.addAction("&Copy to");
    QAction* move = menu.addAction("&Move to");
    QAction* chosen = menu.exec(at);
    if (!chosen) return;
    StopThumbnails();
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (chosen == remove) {
        explorer_->DeleteFolder(path, shift);
    } else if (chosen == rename) {
        auto text = prompts_->InputBox("Rename", "New name of the folder:", name);
        if (text && !text->empty()) explorer_->RenameFolder(path, *text);
    } else {
        // Choosing Move, or holding Shift with Copy, moves the folder.
        const bool moving = chosen == move || shift;
        auto target = prompts_->AskFolder(
            {.caption = std::string(moving ? "Move" : "Copy") + " selected item(s)",
             .note = "Select destination for folder: " + name,
             .initialFolder = explorer_->Folder()});
        if (target) explorer_->TransferTo({path}, *target, moving);
        // The source's parent is refreshed even when the folder dialog was cancelled; the target
        // is refreshed only when one was chosen.
        RefreshTreeNode(ParentFolder(path));
        if (target) RefreshTreeNode(*target);
    }
}

void TFileForm::RefreshTreeNode(const std::string& folder) {
    const std::string target = WithTrailingSlash(folder);
    // Walks every node with an explicit stack, because the same folder can appear under several
    // roots, for example under Home and under "/"; each match is refreshed.
    QList<QTreeWidgetItem*> stack;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        stack.append(tree_->topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem* item = stack.takeLast();
        if (WithTrailingSlash(S(item->data(0, PathRole).toString())) == target) {
            const bool expanded = item->isExpanded();
            // A match loses its children and gets the placeholder back. It is listed again at
            // once, silently, only if it was expanded; otherwise it is listed on its next
            // expansion.
            qDeleteAll(item->takeChildren());
            new QTreeWidgetItem(item, {"."});
            fillingTree_ = true;
            if (expanded) FillChildren(item);
            fillingTree_ = false;
        }
        for (int i = 0; i < item->childCount(); ++i)
            stack.append(item->child(i));
    }
}

// -------------------------------------------------------------------- views

QAbstractItemView* TFileForm::CurrentView() const {
    // Every style except Details draws through the list view.
    return style_ == vsDetails ? static_cast<QAbstractItemView*>(detailsView_)
                               : static_cast<QAbstractItemView*>(listView_);
}

void TFileForm::SetViewStyle(int style) {
    // Any number outside the five styles falls back to thumbnails.
    if (style < vsList || style > vsThumbnails) style = vsThumbnails;
    StopThumbnails();
    style_ = style;
    settings_.Explorer.ViewStyle = style;
    static const char* const names[] = {"mnuList", "mnuSmallIcons", "mnuDetails", "mnuLargeIcons",
                                        "mnuThumbnails"};
    if (QAction* a = Action(names[style])) a->setChecked(true);
    // Each call starts from a plain delegate; only the thumbnail style installs ThumbDelegate
    // below.
    listView_->setItemDelegate(new QStyledItemDelegate(listView_));
    model_->SetThumbnails(style == vsThumbnails);
    listView_->setUniformItemSizes(true);
    listView_->setMovement(QListView::Static);
    listView_->setResizeMode(QListView::Adjust);
    listView_->setWrapping(true);
    switch (style) {
    case vsList:
        listView_->setViewMode(QListView::ListMode);
        listView_->setFlow(QListView::TopToBottom);
        listView_->setIconSize({16, 16});
        listView_->setGridSize({});
        break;
    case vsSmallIcons:
        listView_->setViewMode(QListView::ListMode);
        listView_->setFlow(QListView::LeftToRight);
        listView_->setIconSize({16, 16});
        listView_->setGridSize({180, 22});
        break;
    case vsLargeIcons:
        listView_->setViewMode(QListView::IconMode);
        listView_->setIconSize({32, 32});
        listView_->setGridSize({96, 72});
        break;
    case vsThumbnails: {
        const ThumbSize size = ThumbSizeFor(settings_.Explorer.ThumbSizeCode);
        listView_->setViewMode(QListView::IconMode);
        listView_->setIconSize({size.width, size.height});
        listView_->setItemDelegate(new ThumbDelegate({size.width, size.height}, listView_));
        // The grid cell is 4 pixels wider and taller than ThumbDelegate's size hint: picture + 18
        // against + 14, and text line + 14 against + 10.
        listView_->setGridSize({size.width + 18, size.height + fontMetrics().height() + 14});
        break;
    }
    default:
        break;
    }
    listView_->setDragDropMode(QAbstractItemView::DragDrop);
    stack_->setCurrentWidget(style == vsDetails ? static_cast<QWidget*>(detailsView_) : listView_);
    if (style == vsDetails) {
        // In Details the name column is 260 pixels wide and column 2 is 150.
        detailsView_->header()->resizeSection(0, 260);
        detailsView_->header()->resizeSection(2, 150);
    }
    // The thumbnail style always starts a new pass after the stop at the top.
    if (style == vsThumbnails) StartThumbnails();
}

void TFileForm::ApplyOptions() {
    const ExplorerSettings now = settings_.Explorer;
    // Only the groups that differ from the last applied snapshot are redone; the snapshot is
    // updated at once, so a second call finds no changes.
    const ExplorerOptionChanges changes = CompareExplorerOptions(applied_, now);
    applied_ = now;
    if (changes.bars) ApplyBars();
    if (changes.clicks) ApplyClickStyle();
    if (changes.monitor) {
        if (QAction* a = Action("mnuAutoRefresh")) a->setChecked(now.AutoRefresh);
        explorer_->RestartMonitor();
    }
    if (changes.thumbnails) {
        // A new picture size or background is a new cache set: the pass
        // stops, the folder is listed again and a thumbnail view starts over.
        StopThumbnails();
        // The fourth value is the primary screen's colour depth, or 24 when there is no screen.
        cache_.Configure(
            {now.ThumbSizeCode, now.ThumbColor, now.DitherThumbs,
             QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->depth() : 24});
        cache_.PrepareCache(explorer_->Folder());
        // Pixmaps of the old size or colour are dropped, and a thumbnail view is set up again for
        // the new grid before the folder is listed again.
        pixmaps_.clear();
        placeholders_.clear();
        if (style_ == vsThumbnails) SetViewStyle(vsThumbnails);
        explorer_->UpdateFiles(true);
    }
}

void TFileForm::ApplyBars() {
    const ExplorerSettings& x = settings_.Explorer;
    tree_->setVisible(x.ShowFolderTree);
    if (QAction* a = Action("mnuFolderTree")) a->setChecked(x.ShowFolderTree);
    pathBar_->setVisible(x.ShowToolbarX);
    pathBar_->setToolButtonStyle(x.ButtonTextX ? Qt::ToolButtonTextBesideIcon
                                               : Qt::ToolButtonIconOnly);
    statusBar()->setVisible(x.ShowStatusbarX);
}

void TFileForm::ApplyClickStyle() {
    // In the single-click mode a click opens, so a click on a selected
    // name must not start its editing as well (F2 still does).
    const auto triggers = explorer_->SingleClickOpens() ? QAbstractItemView::EditKeyPressed
                                                        : QAbstractItemView::EditKeyPressed |
                                                              QAbstractItemView::SelectedClicked;
    listView_->setEditTriggers(triggers);
    detailsView_->setEditTriggers(triggers);
    model_->Reload();
}

std::vector<uint32_t> TFileForm::Selection() const {
    std::vector<int> rows;
    // selectedRows(0) lists rows whose every column is selected; when there are none, the rows of
    // any selected cell are used, each one once.
    for (const QModelIndex& i : selection_->selectedRows(0))
        rows.push_back(i.row());
    if (rows.empty())
        for (const QModelIndex& i : selection_->selectedIndexes())
            if (std::find(rows.begin(), rows.end(), i.row()) == rows.end()) rows.push_back(i.row());
    // Sorting returns the records in view order whatever order the clicks came in: rows 5 and 2
    // give the records of row 2, then row 5.
    std::sort(rows.begin(), rows.end());
    std::vector<uint32_t> records;
    for (int r : rows)
        records.push_back(model_->RecordAt(r));
    return records;
}

bool TFileForm::SelectName(const std::string& name) {
    int64_t record = explorer_->FindByName(name);
    if (record < 0) return false;
    const QModelIndex index = model_->index(model_->RowOf(uint32_t(record)), 0);
    CurrentView()->setCurrentIndex(index);
    // The found item becomes current and the only selected item.
    selection_->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void TFileForm::ShowList() {
    // The selection is kept as record numbers because rows may shift in the reload; with an empty
    // store it is not read.
    const std::vector<uint32_t> selected =
        explorer_->Store().Count() ? Selection() : std::vector<uint32_t>{};
    // Cached pixmaps are dropped, since the new listing may have changed the files behind them.
    pixmaps_.clear();
    model_->Reload();
    for (uint32_t record : selected) {
        // Records beyond the new store, or marked gone, are not selected again.
        if (record >= explorer_->Store().Count() || explorer_->Store().Read(record).GoneMark)
            continue;
        int row = model_->RowOf(record);
        if (row >= 0)
            selection_->select(model_->index(row, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    UpdateStatus();
    // A new listing starts a new pass unless the window is closing.
    if (style_ == vsThumbnails && !closing_) StartThumbnails();
}

void TFileForm::ShowFolder() {
    const std::string& folder = explorer_->Folder();
    settings_.ExploreDir = folder;
    setWindowTitle(Q(explorer_->Title(ApplicationTitle)));
    // Signals are blocked while the box is refilled and its text set, so this does not count as
    // the user picking a folder.
    pathBox_->blockSignals(true);
    pathBox_->clear();
    const auto& history = explorer_->History().Entries();
    // History entries are added newest first, each path only once.
    for (size_t i = history.size(); i-- > 0;)
        if (pathBox_->findText(Q(history[i])) < 0) pathBox_->addItem(Q(history[i]));
    pathBox_->setEditText(Q(WithoutTrailingSlash(folder)));
    pathBox_->blockSignals(false);
    SelectTreeFolder(folder);
    // The cache set follows the folder. It is configured from the current settings and the screen
    // depth, then prepared for the folder, and the cached placeholder pixmaps are dropped with the
    // old set.
    cache_.Configure(
        {settings_.Explorer.ThumbSizeCode, settings_.Explorer.ThumbColor,
         settings_.Explorer.DitherThumbs,
         QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->depth() : 24});
    cache_.PrepareCache(folder);
    placeholders_.clear();
}

void TFileForm::UpdateStatus() {
    // Nothing is updated while the core is busy.
    if (explorer_->Busy()) return;
    StatusPanels panels = explorer_->Status(Selection());
    // With a running pass and nothing selected, panel 0 shows progress: 37 results of 120 give 37
    // × 100 / 120 = 30 %, computed in 64 bits. An empty pass shows 100 %.
    if (style_ == vsThumbnails && pass_ && pass_->Active() && Selection().empty())
        panels[0] = ThumbProgressText(
            pass_->Count() > 0 ? int(int64_t(thumbsDone_) * 100 / pass_->Count()) : 100);
    for (int i = 0; i < 4; ++i)
        panels_[i]->setText(Q(panels[i]));
}

void TFileForm::HeaderScanWithProgress() {
    QProgressDialog progress("Reading picture headers...", "Cancel", 0,
                             int(explorer_->Order().size()), this);
    // The dialog is modal to the window and appears only after 500 ms, so short scans show no
    // dialog.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    explorer_->HeaderScan([&progress](size_t done, size_t) {
        progress.setValue(int(done));
        // Handling events inside the callback is what lets a click on Cancel arrive; returning
        // false stops the scan.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
}

void TFileForm::EditFocusedName() {
    QAbstractItemView* view = CurrentView();
    QModelIndex index = view->currentIndex();
    if (!index.isValid()) return;
    // Always edits column 0, the name, even when the current cell is in another details column.
    view->edit(model_->index(index.row(), 0));
}

void TFileForm::OpenCurrent() {
    StopThumbnails();
    explorer_->OpenSelection(Selection());
}

void TFileForm::ChangeFolderTo(const std::string& path) {
    if (path.empty()) return;
    explorer_->ChangeFolder(path);
}

bool TFileForm::eventFilter(QObject* watched, QEvent* event) {
    // The notice is queued so that it runs after the paint has been handled; onListPainted is
    // tested again in case it was cleared in between.
    if (event->type() == QEvent::Paint && onListPainted && watched == listView_->viewport()) {
        // Told once the paint is over, with the pictures it drew in hand.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (onListPainted) onListPainted();
            },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QAbstractItemView* view = CurrentView();
        // While a name is edited the keys belong to the editor; the ones it
        // passes on (Enter ends the edit) must not act on the list as well.
        QWidget* focus = QApplication::focusWidget();
        // A name is being edited when the focus is on a child of the view, not on the view itself.
        const bool editing = focus && focus != view && view->isAncestorOf(focus);
        // Returning true keeps these keys from the view; every other event goes to the base class.
        if (!editing && (watched == view || watched == view->viewport())) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                OpenCurrent();
                return true;
            }
            if (key->key() == Qt::Key_Backspace) {
                explorer_->GoUp();
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                StopThumbnails();
                explorer_->Delete(Selection(), key->modifiers() & Qt::ShiftModifier);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFileForm::closeEvent(QCloseEvent* event) {
    // closing_ stops ShowList and StartThumbnails from starting a pass while the window closes.
    closing_ = true;
    StopThumbnails();
    explorer_->Monitor().Terminate();
    const QRect g = geometry();
    // The batch groups the settings writes made while it exists.
    platform::SettingsBatch batch(store_);
    // QRect's right() and bottom() are the last pixel inside the rectangle, so 1 is added: left
    // 100 and width 800 give right 899, stored as 900.
    settings_.Explorer.ExplorerRect = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    settings_.Explorer.ViewStyle = style_;
    settings_.ExploreDir = explorer_->Folder();
    settings_.SaveExplorerSettings(store_);
    explorer_->SaveHistory();
    event->accept();
    // onClosed is told only after everything has been saved and the event accepted.
    if (onClosed) onClosed();
}

// ---------------------------------------------------------------- thumbnails

void TFileForm::StartThumbnails() {
    if (closing_ || style_ != vsThumbnails) return;
    // A new pass always replaces the old one.
    StopThumbnails();
    const FileEntryStore& store = explorer_->Store();
    std::vector<ThumbWorkItem> items;
    items.reserve(explorer_->Order().size());
    // Items follow Order(), and each carries the store's thumbnail state, so items already done,
    // failed or shown by a placeholder are not pending and the pass passes over them.
    for (uint32_t record : explorer_->Order()) {
        const FileEntry e = store.Read(record);
        ThumbWorkItem item;
        item.index = int(record);
        item.sourcePath = explorer_->PathOf(record);
        item.stamp = {e.FileSize, e.DosDateTime, e.TimeOfDayMs};
        item.state = ThumbState(e.ThumbState);
        items.push_back(std::move(item));
    }
    if (items.empty()) return;
    // The pass uses the cache as ShowFolder or ApplyOptions configured it, with the built-in
    // icons.
    pass_ = std::make_unique<ThumbPass>(cache_);
    thumbsDone_ = 0;
    if (!pass_->Start(std::move(items), [this](const ThumbWorkResult& r) { OnThumbResult(r); }))
        return;
    // wake runs on a worker thread, so it only queues a call on this window's thread. That call
    // tests pass_ because the pass may have been stopped and destroyed before the call runs.
    pass_->StartThreads(2, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (pass_) pass_->DeliverResults();
                UpdateStatus();
            },
            Qt::QueuedConnection);
    });
    // The items on screen get priority from the start.
    PrioritizeVisible();
}

void TFileForm::RedoThumbsCommand() {
    // The items are taken from the selection before the pass stops.
    std::vector<ThumbWorkItem> items;
    for (uint32_t record : Selection())
        items.push_back(
            WorkItemFor(explorer_->Folder(), explorer_->Store().Read(record), int(record)));
    StopThumbnails();
    // The pictures are gone; a full listing marks the items to be made again.
    if (RedoThumbs(*prompts_, cache_, items))
        explorer_->UpdateFiles(true);
    else
        ResumeThumbnails();
}

void TFileForm::KillCacheCommand(bool all) {
    const std::string folder = explorer_->Folder();
    if (!ConfirmKill(*prompts_, folder, all)) return;
    StopThumbnails();
    // The window is disabled while the cache is deleted, so no other command can run in the
    // meantime.
    setEnabled(false);
    const KillReport report = KillThumbnailCache(cache_, all);
    setEnabled(true);
    // An error is shown, but the cache set is still prepared and the folder listed again.
    if (!report.ok) prompts_->Error(report.error);
    // The folder stays where it was; its set is made again when it is listed.
    cache_.PrepareCache(folder);
    pixmaps_.clear();
    placeholders_.clear();
    explorer_->UpdateFiles(true);
}

void TFileForm::PrioritizeVisible() {
    if (!pass_ || !pass_->Active() || style_ != vsThumbnails) return;
    const QRect area = listView_->viewport()->rect();
    // The corners are probed 4 pixels in so they hit items rather than gaps. With no item at the
    // top the range starts at 0; with none at the bottom it ends 60 rows on, at most at the last
    // row, so a top at row 12 in 300 rows gives 12..72.
    QModelIndex first = listView_->indexAt(area.topLeft() + QPoint(4, 4));
    QModelIndex last = listView_->indexAt(area.bottomRight() - QPoint(4, 4));
    int from = first.isValid() ? first.row() : 0;
    int to = last.isValid() ? last.row() : std::min(model_->rowCount() - 1, from + 60);
    // max keeps the range from running backwards.
    pass_->Prioritize(from, std::max(from, to));
}

void TFileForm::StopThumbnails() {
    if (pass_) {
        pass_->Stop();
        // Destroying the pass leaves pass_ null, which the queued deliveries and UpdateStatus
        // test.
        pass_.reset();
    }
}

void TFileForm::ResumeThumbnails() {
    // Resuming starts a fresh pass over the current list.
    StartThumbnails();
}

void TFileForm::OnThumbResult(const ThumbWorkResult& result) {
    // Results for records no longer in the store are ignored.
    if (result.index < 0 || size_t(result.index) >= explorer_->Store().Count()) return;
    const uint32_t record = uint32_t(result.index);
    // Every result counts toward the progress that UpdateStatus shows.
    ++thumbsDone_;
    // A stored picture the view has already drawn needs nothing more.
    const bool unchanged = !result.made && result.state == tsDone &&
                           explorer_->Store().GetThumbState(record) == tsDone &&
                           pixmaps_.contains(record);
    // unchanged was computed before this line, because afterwards the store already reads tsDone.
    explorer_->Store().SetThumbState(record, result.state);
    if (!result.dimensions.empty()) explorer_->SetDimensions(record, result.dimensions);
    if (unchanged) return;
    // Otherwise the cached pixmap is dropped so that the next ThumbnailOf loads the new picture,
    // and the model redraws the record.
    pixmaps_.remove(record);
    model_->RecordChanged(record);
}

QPixmap TFileForm::ThumbnailOf(uint32_t record) {
    auto found = pixmaps_.find(record);
    if (found != pixmaps_.end()) return *found;
    if (record >= explorer_->Store().Count()) return {};
    const FileEntry e = explorer_->Store().Read(record);
    // Placeholder numbers are 1 for folders, 3 for too large and 4 for failed; 0 means the item's
    // own picture is wanted.
    int placeholder = e.ThumbState == tsFolder     ? 1
                      : e.ThumbState == tsTooLarge ? 3
                      : e.ThumbState == tsFailed   ? 4
                                                   : 0;
    QPixmap pixmap;
    if (placeholder) {
        // Each placeholder is loaded from the cache set once and then kept by its number.
        auto p = placeholders_.find(placeholder);
        if (p != placeholders_.end()) {
            pixmap = p->second;
        } else {
            pixmap = LoadPicture(cache_.PlaceholderPath(placeholder));
            if (!pixmap.isNull()) placeholders_.emplace(placeholder, pixmap);
        }
    } else if (e.ThumbState == tsDone || e.ThumbState == tsPending) {
        // A picture made on an earlier visit is drawn at once, without
        // waiting for the pass to reach the item.
        pixmap =
            LoadPicture(cache_.ThumbPath(e.RealName(), {e.FileSize, e.DosDateTime, e.TimeOfDayMs}));
        // A pending item whose picture is already there is marked done in the store.
        if (!pixmap.isNull() && e.ThumbState == tsPending)
            explorer_->Store().SetThumbState(record, tsDone);
    }
    // Null pixmaps are not cached, so a missing picture is looked for again on the next paint.
    if (!pixmap.isNull()) pixmaps_.insert(record, pixmap);
    return pixmap;
}

bool TFileForm::VisibleThumbnailsShown(int* visible) const {
    if (visible) *visible = 0;
    // Outside the thumbnail style, or with another widget showing, the result is false with 0
    // visible.
    if (style_ != vsThumbnails || stack_->currentWidget() != listView_) return false;
    const QRect area = listView_->viewport()->rect();
    int shown = 0;
    bool all = true;
    // Items are laid out in list order, row after row: stop below the screen.
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QRect rect = listView_->visualRect(model_->index(row, 0));
        if (rect.top() > area.bottom()) break;
        // Items only partly on screen count as visible.
        if (!rect.intersects(area)) continue;
        ++shown;
        if (!pixmaps_.contains(model_->RecordAt(row))) all = false;
    }
    if (visible) *visible = shown;
    // The result is true with 0 visible when no item is on screen.
    return all;
}

// -------------------------------------------------------------- the viewer

void TFileForm::ShowJpegText(const std::string& path) {
    auto* window = new TCommentForm(this);
    // The window deletes itself when closed; when the read fails, it is deleted here and never
    // shown.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->ReadJpegInfo(path, *prompts_)) {
        delete window;
        return;
    }
    jpegText_ = window;
    connect(window, &QObject::destroyed, this, [this, window] {
        // jpegText_ is cleared only if it still points to this window and not to a newer one.
        if (jpegText_ == window) jpegText_ = nullptr;
    });
    window->show();
}

void TFileForm::ShowViewer() {
    // Each viewer call is optional: when its callback is empty, nothing happens and the call
    // reports false or 0.
    if (viewer_.show) viewer_.show();
}

bool TFileForm::OpenInViewer(const std::string& path) {
    return viewer_.open ? viewer_.open(path) : false;
}

size_t TFileForm::BookmarkCount() const {
    return viewer_.bookmarkCount ? viewer_.bookmarkCount() : 0;
}

void TFileForm::AddToBookmarks(const std::vector<std::string>& paths, bool clearFirst) {
    if (viewer_.addBookmarks) viewer_.addBookmarks(paths, clearFirst);
}

void TFileForm::OpenSlideEditor(const std::string& path) {
    // Until the slide list editor exists the viewer plays the script.
    OpenInViewer(path);
}

void TFileForm::OpenBatchEditor(const std::string& path) {
    // The path is percent-encoded into a file URL for the desktop's handler; when that fails, the
    // no-association error is shown.
    if (!opener_.OpenUrl("file://" + PercentEncodePath(path)))
        prompts_->Error(AssociatedNotFoundText);
}

void TFileForm::OpenZip(const std::string& path, bool) {
    if (!opener_.OpenUrl("file://" + PercentEncodePath(path)))
        prompts_->Error(AssociatedNotFoundText);
}

void TFileForm::BatchRename(const std::vector<std::string>& paths, bool addExtension) {
    BatchRenameRequest request;
    request.files = paths;
    request.fromExplorer = true;
    request.addExtension = addExtension;
    // Holding Shift asks for a numeric prefix.
    request.numericPrefix = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    bool suspended = false;
    BatchRenameHost host;
    // suspended records whether the rename called this hook, so the monitor is resumed afterwards
    // only in that case.
    host.stopExplorerWork = [this, &suspended] {
        StopThumbnails();
        explorer_->Monitor().Suspend();
        suspended = true;
    };
    host.clearBookmarks = [this] { AddToBookmarks({}, true); };
    host.refreshExplorer = [this] { explorer_->ValidateFilesChanged(); };
    ListChooserWindow chooser(this);
    RunBatchRename(request, *prompts_, chooser, host);
    if (suspended) explorer_->Monitor().Resume();
}

} // namespace lumora
