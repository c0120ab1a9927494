// The editing commands of the viewer: point operations, filters, histogram and
// analysis, with the filter dialog. The menus are built from the command
// table; every click goes to the editing frame of the core.
#include "editing/CommandRecorder.h"
#include "editing/ui/FXdlg.h"
#include "editing/ui/HistogramDlg.h"
#include "platform/AppFolders.h"
#include "viewer/EditFrame.h"
#include "viewer/RecordedCommands.h"
#include "viewer/ui/RecordedCommandsWindow.h"
#include "viewer/ui/WebForm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <set>

namespace lumora {

// What the editing menus keep for the life of the window.
class TEditingMenus {
public:
    // Members are built in declaration order, so runner and recorded already exist when the frame
    // is given pointers to them. Those pointers stay valid as long as this object lives.
    TEditingMenus(TViewer& viewer, QWidget* window) : runner(window), frame(viewer) {
        frame.dialog = &runner;
        frame.recorder = &recorded;
    }
    TQtFilterDialogRunner runner;
    // Every command's batch line, in order, for the user to see and reuse.
    TRecordedCommands recorded;
    TRecordedCommandsWindow* recordedWindow = nullptr;
    TEditFrame frame;
    std::map<std::string, QMenu*> menus;
    std::vector<QAction*> commands;
    QAction* filterSeparator = nullptr;
};

namespace {

// Every caption, title and shortcut in the command tables goes through here as UTF-8.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// Where the menus get a separator before a command.
const std::set<std::string> SeparatorBefore = {"mnuAutoClean",  "mnuInitialize1", "mnuMapGlobal1",
                                               "mnuReplaceRGB", "mnuMultiply1",   "mnuAverage1"};

// The small value dialog: one slider with its edit box and end labels.
int AskValue(QWidget* parent, const TEditCommand& command, const TEditSetup& setup) {
    // Only the first slider of the setup is shown; any others are ignored by this dialog.
    const TEditSlider& s = setup.Sliders[0];
    QDialog dialog(parent);
    dialog.setWindowTitle(Q(command.Title));
    auto* slider = new QSlider(Qt::Horizontal, &dialog);
    auto* value = new QSpinBox(&dialog);
    slider->setRange(s.Min, s.Max);
    value->setRange(s.Min, s.Max);
    slider->setPageStep(s.LargeStep);
    slider->setSingleStep(s.SmallStep);
    slider->setValue(s.Position);
    value->setValue(s.Position);
    slider->setMinimumWidth(280);
    // The two connections keep the slider and the spin box in step. No loop arises, because
    // setValue emits only when the value actually changes.
    QObject::connect(slider, &QSlider::valueChanged, value, &QSpinBox::setValue);
    QObject::connect(value, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    auto* labels = new QHBoxLayout;
    labels->addWidget(new QLabel(Q(s.MinLabel), &dialog));
    labels->addStretch();
    labels->addWidget(new QLabel(Q(s.MaxLabel), &dialog));
    auto* row = new QHBoxLayout;
    row->addWidget(slider);
    row->addWidget(value);
    auto* presets = new QHBoxLayout;
    // Each preset button sets the spin box, which in turn moves the slider.
    for (int preset : setup.Presets) {
        auto* button = new QPushButton(QString::number(preset), &dialog);
        QObject::connect(button, &QPushButton::clicked, value,
                         [value, preset] { value->setValue(preset); });
        presets->addWidget(button);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addLayout(labels);
    layout->addLayout(presets);
    layout->addWidget(buttons);
    // Cancel, Escape or closing the window all return DialogCancel instead of a value.
    return dialog.exec() == QDialog::Accepted ? value->value() : DialogCancel;
}

} // namespace

TEditFrame& TWebForm::EditFrame() {
    // BuildLateMenus is called first every time, before the frame is handed out.
    BuildLateMenus();
    return editingMenus_->frame;
}

TRecordedCommands& TWebForm::RecordedCommands() {
    return editingMenus_->recorded;
}

void TWebForm::BuildEditingMenus() {
    // The lambdas below capture this and look up editingMenus_ when they run, so they always reach
    // the current menus object rather than the local em.
    editingMenus_ = std::make_shared<TEditingMenus>(*viewer_, this);
    TEditingMenus& em = *editingMenus_;
    TEditFrame& frame = em.frame;
    frame.askValue = [this](const TEditCommand& command, const TEditSetup& setup) {
        return AskValue(this, command, setup);
    };
    frame.showHelp = [this](int context) { ShowHelpPage(context); };
    frame.showHistogram = [this](const THistogramSet& histogram, const std::string& title) {
        THistogramDlg dialog(title, histogram, this);
        dialog.showHelp = [this](int context) { ShowHelpPage(context); };
        dialog.RunAtPointer();
    };
    frame.reportFolder = platform::AppFolders::ApplicationFolder();
    em.recordedWindow = new TRecordedCommandsWindow(em.recorded, prompts_, this);
    frame.showRecorded = [this] { editingMenus_->recordedWindow->ShowList(); };

    // The menus: top-level ones where the window keeps them, the others
    // inside their parents in table order, each after the parent's own
    // commands.
    for (const TEditMenu& m : EditMenus()) {
        // A menu whose Parent string is empty is top-level; it gets its menu from TopMenu.
        if (m.Parent[0]) continue;
        em.menus[m.Name] = TopMenu(m.Name, Q(m.Caption));
    }
    auto addCommands = [&](const std::string& menuName) {
        QMenu* menu = em.menus.at(menuName);
        for (const TEditCommand& c : EditCommands()) {
            if (menuName != c.Menu) continue;
            if (SeparatorBefore.count(c.Name)) menu->addSeparator();
            // The click handler keeps a pointer to the table entry, not a copy of it.
            const TEditCommand* command = &c;
            QAction* action = AddAction(
                menu, c.Name, Q(c.Caption),
                [this, command] {
                    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
                    // The opener is handed over at each click, so the frame always uses the form's
                    // current opener.
                    editingMenus_->frame.opener = opener_;
                    // Shift and Ctrl are read at the moment of the click and passed to the command
                    // as its variants.
                    editingMenus_->frame.Run(*command, {.Shift = bool(keys & Qt::ShiftModifier),
                                                        .Ctrl = bool(keys & Qt::ControlModifier)});
                },
                c.Shortcut[0] ? QKeySequence(Q(c.Shortcut)) : QKeySequence());
            em.commands.push_back(action);
        }
    };
    // A std::function is used so the lambda can call itself. The build is depth-first: a menu's
    // own commands come first, then its submenus in table order, each filled before the next one
    // starts.
    std::function<void(const std::string&)> build = [&](const std::string& parent) {
        addCommands(parent);
        bool first = true;
        for (const TEditMenu& m : EditMenus()) {
            if (parent != m.Parent) continue;
            QMenu* host = em.menus.at(parent);
            // A separator goes only between a menu's own commands and its first submenu, and only
            // when the menu already has items.
            if (first && !host->isEmpty()) host->addSeparator();
            first = false;
            // This separator is kept so that UpdateEditingMenus can hide it together with the
            // smoothing and sharpening submenus.
            if (std::string(m.Name) == "mnuSmoothMenu") em.filterSeparator = host->addSeparator();
            QMenu* sub = host->addMenu(Q(m.Caption));
            sub->setObjectName(m.Name);
            em.menus[m.Name] = sub;
            build(m.Name);
        }
    };
    for (const TEditMenu& m : EditMenus())
        if (!m.Parent[0]) build(m.Name);

    // Edit → the recorded batch lines.
    for (QAction* a : menuBar()->actions()) {
        // The Edit menu is found by its caption; if no menu has that title, the item is not added.
        if (!a->menu() || a->menu()->title() != "&Edit") continue;
        a->menu()->addSeparator();
        AddAction(a->menu(), "mnuRecorded", "Recorded &commands...",
                  [this] { editingMenus_->recordedWindow->ShowList(); });
        break;
    }

    // View → "&Gamma": the screen gamma.
    for (QAction* a : menuBar()->actions()) {
        if (!a->menu() || a->menu()->title() != "&View") continue;
        a->menu()->addSeparator();
        AddAction(a->menu(), "mnuViewGamma", Q(ScreenGammaCommand().Caption), [this] {
            editingMenus_->frame.ScreenGamma();
        })->setCheckable(true);
        break;
    }
    // Each time the Image or Compute menu opens, the enabled and visible states are refreshed.
    // at() throws if either menu is missing from the table.
    for (const char* top : {"mnuImage", "mnuCompute"})
        connect(em.menus.at(top), &QMenu::aboutToShow, this, [this] { UpdateEditingMenus(); });
}

// What the menus offer follows the picture: nothing without one, and the
// smoothing and sharpening filters only for pictures of at least 16 × 16
// pixels and 8 bits.
void TWebForm::UpdateEditingMenus() {
    // Before BuildEditingMenus has run there is nothing to update.
    if (!editingMenus_) return;
    TEditingMenus& e = *editingMenus_;
    // When editing is off, every command action is disabled, but the submenus stay visible.
    const bool enabled = e.frame.EditingEnabled();
    for (QAction* a : e.commands)
        a->setEnabled(enabled);
    const bool filters = e.frame.FilterMenusVisible();
    e.menus.at("mnuSmoothMenu")->menuAction()->setVisible(filters);
    e.menus.at("mnuSharpenMenu")->menuAction()->setVisible(filters);
    if (e.filterSeparator) e.filterSeparator->setVisible(filters);
    if (QAction* gamma = Action("mnuViewGamma")) gamma->setChecked(e.frame.ScreenGammaOn());
}

} // namespace lumora
