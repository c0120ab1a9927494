// TCommentForm: the "JPEG Text" window. The text area ("Memo") shows a JPEG
// file's EXIF tags and comments as the reader gives them, the label below
// its size, date and picture size.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;

namespace lumora {

namespace platform {
class Prompts;
}

class TCommentForm : public QDialog {
public:
    explicit TCommentForm(QWidget* parent = nullptr);

    // Reads path into the window; false (after the error message, with the
    // window left empty) when the file's markers are bad.
    bool ReadJpegInfo(const std::string& path, platform::Prompts& prompts);

    QPlainTextEdit* Memo() const { return memo_; }
    QLabel* StatusLabel() const { return status_; }

private:
    QPlainTextEdit* memo_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace lumora
