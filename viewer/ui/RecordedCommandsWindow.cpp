/*
 * Shows a session's recorded commands in a non-modal dialog: a read-only fixed-width memo with
 * copy, save, clear and close buttons. The constructor connects the buttons to the commands object
 * and makes each change to the commands call Update. Update refills the memo, scrolls it to the
 * end and enables the action buttons. ShowList refreshes the memo before showing and raising the
 * window.
 */
#include "viewer/ui/RecordedCommandsWindow.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lumora {

TRecordedCommandsWindow::TRecordedCommandsWindow(TRecordedCommands& commands,
                                                 platform::Prompts& prompts, QWidget* parent)
    : QDialog(parent), commands_(commands), prompts_(prompts) {
    setObjectName("RecordedCommands");
    setWindowTitle(RecordedCommandsTitle);
    setModal(false);
    memo = new QPlainTextEdit(this);
    memo->setObjectName("memo");
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    btnCopy = new QPushButton("&Copy", this);
    btnCopy->setObjectName("btnCopy");
    btnSave = new QPushButton("&Save...", this);
    btnSave->setObjectName("btnSave");
    btnClear = new QPushButton("C&lear", this);
    btnClear->setObjectName("btnClear");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("btnClose");

    connect(btnCopy, &QPushButton::clicked, this, [this] {
        const QString selected = memo->textCursor().selectedText();
        // A selection across lines holds paragraph separators.
        QString text = selected.isEmpty() ? QString::fromStdString(commands_.Text()) : selected;
        text.replace(QChar::ParagraphSeparator, '\n');
        QGuiApplication::clipboard()->setText(text);
    });
    connect(btnSave, &QPushButton::clicked, this, [this] { commands_.Save(prompts_); });
    connect(btnClear, &QPushButton::clicked, this, [this] { commands_.Clear(); });
    // Close only hides the dialog, so the memo and its connections stay for the next ShowList.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnCopy, btnSave, btnClear})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo);
    layout->addLayout(buttons);
    resize(520, 320);
    // This assignment replaces any handler set on onChanged before, so only this window is told of
    // changes.
    commands_.onChanged = [this] { Update(); };
    Update();
}

void TRecordedCommandsWindow::ShowList() {
    Update();
    show();
    raise();
    activateWindow();
}

void TRecordedCommandsWindow::Update() {
    memo->setPlainText(QString::fromStdString(commands_.Text()));
    // Set after the new text is in place, so the maximum fits that text and the last line stays in
    // view.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    // Copy, Save and Clear are all disabled while no lines have been recorded.
    const bool any = !commands_.Lines().empty();
    btnCopy->setEnabled(any);
    btnSave->setEnabled(any);
    btnClear->setEnabled(any);
}

} // namespace lumora
