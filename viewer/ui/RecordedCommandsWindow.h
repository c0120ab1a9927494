// The window that shows the batch lines recorded in this session: a list to
// read and select from, "&Copy" (the selected lines, or all), "&Save..." (a
// script file), "C&lear" and "Close". It follows the list as it grows.
#pragma once

#include "viewer/RecordedCommands.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace lumora {

class TRecordedCommandsWindow : public QDialog {
public:
    TRecordedCommandsWindow(TRecordedCommands& commands, platform::Prompts& prompts,
                            QWidget* parent);
    // Shows the window (raised, scrolled to the last line).
    void ShowList();
    QPlainTextEdit* memo = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClear = nullptr;

private:
    void Update();
    TRecordedCommands& commands_;
    platform::Prompts& prompts_;
};

} // namespace lumora
