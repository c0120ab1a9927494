// The prompts with real windows: message boxes (buttons in the interface's
// order), the input box, the open and save dialogs (the save dialog with the
// quality slider and the progressive box of its entries) and the folder chooser.
// Every window is modal and owned by the call that shows it.
#pragma once

#include "platform/Prompts.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace lumora::platform {

class QtPrompts : public Prompts {
public:
    // parent: the window the dialogs are centred on (may be null).
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}

    void SetParent(QWidget* parent) { parent_ = parent; }
    // Help button of a message with a help context: the handler shows the
    // page and the message stays open. Without a handler (or context 0) Help
    // closes the message and is returned like any other button.
    void SetHelpHandler(std::function<void(int helpContext)> handler) {
        help_ = std::move(handler);
    }

    Button ShowMessage(const Message& message) override;
    std::optional<std::string> AskText(const InputRequest& request) override;
    std::optional<OpenFileResult> AskOpenFile(const OpenFileRequest& request) override;
    std::optional<SaveFileResult> AskSaveFile(const SaveFileRequest& request) override;
    std::optional<std::string> AskFolder(const FolderRequest& request) override;
    void Beep() override;

    // Object names of the widgets, for tests that drive the dialogs.
    static constexpr const char* QualitySliderName = "saveQuality";
    static constexpr const char* ProgressiveBoxName = "saveProgressive";
    // A message button's object name: "button" + ButtonName ("buttonOK", ...).
    static std::string ButtonObjectName(Button button);

private:
    QWidget* parent_;
    std::function<void(int)> help_;
};

// "Name|*.a;*.b|..." as Qt name filters: "Name (*.a *.b)".
QStringList QtNameFilters(const std::string& filter);

} // namespace lumora::platform
