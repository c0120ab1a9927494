// The questions the program asks its user: message boxes, the input box, the
// file and folder choosers, and the beep. The core asks through this interface;
// the Qt layer shows real windows, ScriptedPrompts answers from a queue.
// Requests are plain structs meant for designated initializers:
//   prompts.AskOpenFile({.title = "Select Bookmark file", .filter = "Brix Picture List|*.bxp"});
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumora::platform {

enum class MessageKind { Error, Warning, Information, Confirmation };

enum class Button : uint16_t {
    None = 0,
    Yes = 1 << 0,
    No = 1 << 1,
    Ok = 1 << 2,
    Cancel = 1 << 3,
    Abort = 1 << 4,
    Retry = 1 << 5,
    Ignore = 1 << 6,
    Help = 1 << 7,
};

// "OK", "Cancel", "Yes", ... ("" for None).
const char* ButtonName(Button button);
const char* MessageKindName(MessageKind kind);

// The buttons of a message box. They are shown in a fixed order: Yes, No, OK,
// Cancel, Abort, Retry, Ignore, Help.
class ButtonSet {
public:
    constexpr ButtonSet() = default;
    constexpr ButtonSet(std::initializer_list<Button> buttons) {
        for (Button b : buttons)
            bits_ |= uint16_t(b);
    }
    constexpr bool Has(Button button) const {
        return button != Button::None && (bits_ & uint16_t(button)) != 0;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const ButtonSet&) const = default;
    std::vector<Button> List() const;
    // The first button in display order (None for an empty set).
    Button First() const;
    // "OK, Cancel, Ignore"
    std::string Text() const;

private:
    uint16_t bits_ = 0;
};

struct Message {
    MessageKind kind = MessageKind::Information;
    std::string text{};
    ButtonSet buttons{Button::Ok};
    // Empty: the window shows the usual caption of the kind.
    std::string caption{};
    // Help page offered by the Help button; 0 for none.
    int helpContext = 0;
};

struct InputRequest {
    std::string caption{};
    std::string prompt{};
    std::string defaultText{};
};

// Filters are written "Name|*.ext|Name2|*.ext2;*.ext3"; filter indexes count
// the entries from 1.
struct FileFilter {
    std::string name{};
    std::vector<std::string> patterns{};
};
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

struct OpenFileRequest {
    std::string title{};
    std::string filter{};
    int filterIndex = 1;
    std::string defaultExtension{}; // without the dot
    std::string initialFolder{};
    std::string fileName{};
    bool multiSelect = false;
    bool mustExist = true;
};

struct OpenFileResult {
    std::vector<std::string> paths{}; // at least one
    int filterIndex = 1;
};

// Extra controls the save dialog shows for a filter entry.
struct SaveControls {
    bool quality = false;           // the quality slider
    bool progressive = false;       // the progressive (interlaced) box
    std::string defaultExtension{}; // empty: keep the request's
};

struct SaveFileRequest {
    std::string title{};
    std::string filter{};
    int filterIndex = 1;
    std::string defaultExtension{};
    std::string initialFolder{};
    std::string fileName{};
    int quality = 0;
    bool progressive = false;
    // Which extra controls an entry shows; none when empty.
    std::function<SaveControls(int filterIndex)> controlsFor{};
    // Called when the user picks another entry while the dialog is open (the
    // caller may ask a question of its own from here).
    std::function<void(int filterIndex)> typeChanged{};
};

struct SaveFileResult {
    std::string path{};
    int filterIndex = 1;
    int quality = 0;
    bool progressive = false;
};

struct FolderRequest {
    std::string caption{};
    std::string note{};
    std::string initialFolder{};
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // Shows a message box and returns the button pressed.
    virtual Button ShowMessage(const Message& message) = 0;
    // The input box; nullopt when cancelled.
    virtual std::optional<std::string> AskText(const InputRequest& request) = 0;
    virtual std::optional<OpenFileResult> AskOpenFile(const OpenFileRequest& request) = 0;
    virtual std::optional<SaveFileResult> AskSaveFile(const SaveFileRequest& request) = 0;
    // The folder browser; the chosen folder, or nullopt when cancelled.
    virtual std::optional<std::string> AskFolder(const FolderRequest& request) = 0;
    virtual void Beep() = 0;

    // Shorthands.
    Button Ask(MessageKind kind, const std::string& text, ButtonSet buttons,
               const std::string& caption = {});
    void Error(const std::string& text, const std::string& caption = {});
    void Warning(const std::string& text, const std::string& caption = {});
    void Information(const std::string& text, const std::string& caption = {});
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText = {});
};

// Confirmations that offer Ignore: once the user presses Ignore, the question
// is not shown again for the rest of the run. One object lives as long as the
// program run; ids name the questions.
class IgnorableConfirmation {
public:
    // Shows message unless id was dismissed; returns the button pressed, or
    // Button::Ignore without showing anything once dismissed. Callers treat
    // Ignore as "go on".
    Button Ask(Prompts& prompts, const std::string& id, const Message& message);
    bool Dismissed(const std::string& id) const { return dismissed_.count(id) != 0; }
    void Dismiss(const std::string& id) { dismissed_.insert(id); }
    void Reset() { dismissed_.clear(); }

private:
    std::set<std::string> dismissed_;
};

} // namespace lumora::platform
