/*
 * Runs the chooser as a modal dialog whose list model reads rows straight from TListChooser.
 * Before exec, ShowSelection copies the chooser's selection and focus row into the view; only
 * "&Ok" copies them back through ReadSelection. The optional Remove action is the exception: it
 * writes the selection into the chooser and deletes those entries at once, so the removal stands
 * even if the dialog is then cancelled. The model and the lambdas refer to locals of Run, so they
 * are valid only while exec runs.
 */
#include "viewer/ui/ListChooserWindow.h"

#include <QAbstractListModel>
#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

// Rows straight from the chooser: nothing is copied, so long lists open at once.
class ChooserModel : public QAbstractListModel {
public:
    // The model holds a reference, so the chooser must outlive it.
    explicit ChooserModel(TListChooser& chooser) : chooser_(chooser) {}

    int rowCount(const QModelIndex& parent) const override {
        // The list is flat, so a valid parent has no child rows.
        return parent.isValid() ? 0 : int(chooser_.Count());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Rows are checked against the current Count, and any role other than display yields an
        // empty QVariant.
        if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= chooser_.Count())
            return {};
        return QString::fromStdString(chooser_.Items()[size_t(index.row())]);
    }

    // Wrapping the chooser change in begin/endResetModel makes the view drop its indexes and
    // selection before rows disappear. Without it, the view would keep rows that no longer exist.
    void Reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    TListChooser& chooser_;
};

// The view's selection and current row into the chooser.
void ReadSelection(const QListView& view, TListChooser& chooser) {
    // Clearing first drops rows that are no longer selected in the view. Each range is then walked
    // from top to bottom inclusive.
    chooser.ClearSelection();
    for (const QItemSelectionRange& range : view.selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            chooser.Select(size_t(row));
    QModelIndex current = view.selectionModel()->currentIndex();
    // A focus row of -1 means no current index.
    chooser.SetFocusRow(current.isValid() ? current.row() : -1);
}

// The chooser's selection into the view, consecutive rows as one range.
void ShowSelection(QListView& view, const TListChooser& chooser) {
    QItemSelection selection;
    auto* model = view.model();
    std::vector<size_t> rows = chooser.SelectedRows();
    // Runs of rows that increase by one are merged into one range. For example, rows 2, 3, 4 and 7
    // become the ranges [2,4] and [7,7]. Unsorted rows still work, but they give more ranges.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model->index(int(rows[i]), 0), model->index(int(rows[j]), 0));
        i = j + 1;
    }
    // ClearAndSelect replaces whatever selection the view had.
    view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (chooser.FocusRow() >= 0) {
        QModelIndex focus = model->index(chooser.FocusRow(), 0);
        // NoUpdate moves the current index without disturbing the selection just set.
        view.selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
        view.scrollTo(focus);
    }
}

} // namespace

bool ListChooserWindow::Run(TListChooser& chooser) {
    QDialog dialog(parent_);
    dialog.setObjectName("ListDialog");
    // An empty title falls back to WindowCaption.
    dialog.setWindowTitle(chooser.Title().empty() ? QString(TListChooser::WindowCaption)
                                                  : QString::fromStdString(chooser.Title()));
    dialog.resize(520, 400);

    ChooserModel model(chooser);
    auto* view = new QListView(&dialog);
    view->setObjectName(ListName);
    view->setModel(&model);
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* hint = new QLabel(TListChooser::HintText, &dialog);
    auto* status = new QLabel(&dialog);
    status->setObjectName(StatusName);
    auto updateStatus = [&] { status->setText(QString::fromStdString(chooser.StatusText())); };
    updateStatus();

    auto* ok = new QPushButton("&Ok", &dialog);
    ok->setObjectName(OkName);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", &dialog);
    cancel->setObjectName(CancelName);
    auto* clear = new QPushButton("Cl&ear", &dialog);
    clear->setObjectName(ClearName);
    auto* help = new QPushButton("&Help", &dialog);
    help->setObjectName(HelpName);

    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Clear empties only the view. The chooser learns of it only on "&Ok".
    QObject::connect(clear, &QPushButton::clicked, view, [view] { view->clearSelection(); });
    QObject::connect(help, &QPushButton::clicked, &dialog, [this] {
        if (help_) help_();
    });

    if (chooser.HasPopupMenu()) {
        auto* remove = new QAction("&Remove", view);
        remove->setObjectName(RemoveActionName);
        remove->setShortcut(QKeySequence::Delete);
        // The WidgetShortcut context makes Delete act only while the list has focus.
        remove->setShortcutContext(Qt::WidgetShortcut);
        view->addAction(remove);
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        QObject::connect(remove, &QAction::triggered, view, [&, view] {
            // The selection is read first so that RemoveSelected removes what is selected now. The
            // model reset then refreshes the view, and the status shows the new count.
            ReadSelection(*view, chooser);
            model.Reset([&] { chooser.RemoveSelected(); });
            updateStatus();
        });
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status, 1);
    for (QPushButton* b : {ok, cancel, clear, help})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view, 1);
    layout->addWidget(hint);
    layout->addLayout(buttons);

    ShowSelection(*view, chooser);
    view->setFocus();
    bool accepted = dialog.exec() == QDialog::Accepted;
    // The chooser is updated only on accept. Cancel leaves its selection as it was.
    if (accepted) ReadSelection(*view, chooser);
    return accepted;
}

} // namespace lumora
