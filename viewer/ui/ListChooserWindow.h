// The "List Dialog" window: a virtual list over TListChooser with multiple
// selection, the entry count, "&Ok", "Cancel", "Cl&ear" and "&Help", and for
// modes of 400 and above a pop-up menu that removes the selected entries.
#pragma once

#include "viewer/ListChooser.h"

#include <functional>

class QWidget;

namespace lumora {

class ListChooserWindow : public ListChooserUi {
public:
    explicit ListChooserWindow(QWidget* parent = nullptr) : parent_(parent) {}
    // Called by "&Help"; the window stays open.
    void SetHelpHandler(std::function<void()> handler) { help_ = std::move(handler); }

    // Shows the chooser modally; the view's selection and focus are written
    // back into chooser. Returns true for "&Ok".
    bool Run(TListChooser& chooser) override;

    // Object names of the window's parts, for tests.
    static constexpr const char* ListName = "list";
    static constexpr const char* StatusName = "status";
    static constexpr const char* OkName = "btnOk";
    static constexpr const char* CancelName = "btnCancel";
    static constexpr const char* ClearName = "btnClear";
    static constexpr const char* HelpName = "btnHelp";
    static constexpr const char* RemoveActionName = "actRemove";

private:
    QWidget* parent_;
    std::function<void()> help_;
};

} // namespace lumora
