/*
 * Builds a dialog with a read-only fixed-width text area over a selectable status label.
 * ReadJpegInfo fills both from the JPEG reader's result for one file.
 */
#include "explorer/ui/CommentForm.h"

#include "explorer/ui/FileListModel.h"
#include "platform/Prompts.h"
#include "publish/JpegText.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lumora {

TCommentForm::TCommentForm(QWidget* parent) : QDialog(parent) {
    setObjectName("CommentForm");
    setWindowTitle(JpegTextCaption);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo");
    memo_->setReadOnly(true);
    memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    status_ = new QLabel(this);
    status_->setObjectName("StatusLabel");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    layout->addWidget(status_);
    resize(560, 420);
}

bool TCommentForm::ReadJpegInfo(const std::string& path, platform::Prompts& prompts) {
    // The name is qualified so that the free reader is called, not this member of the same name.
    const JpegText text = lumora::ReadJpegInfo(path);
    // Both are cleared before the check, so a failed read leaves the window empty.
    memo_->clear();
    status_->clear();
    if (!text.ok) {
        prompts.Error(BadJpegMarkersText);
        return false;
    }
    // The path becomes a QString through the local file-name encoding.
    setWindowTitle(QString(JpegTextCaption) + " - " +
                   QFile::decodeName(QByteArray::fromStdString(path)));
    memo_->setPlainText(CommentText(text.Text()));
    status_->setText(QString::fromStdString(JpegTextStatusOf(path)));
    return true;
}

} // namespace lumora
