// Prompts answered from a queue, for tests and for the headless tool. Every
// prompt shown is recorded with its texts, so tests can check them exactly.
//
// Answers are taken in the order they were queued, one per prompt (a beep
// takes none). An answer of the wrong kind for the prompt shown (a button for
// an input box, say) is always a mistake. When the queue is empty:
//  - EmptyQueue::DefaultAnswer (the default) answers as if the user pressed
//    Enter: a message box gives its first button in display order (OK for an
//    error, Yes for Yes/No/Cancel), the input box gives its default text, and
//    the file and folder choosers are cancelled;
//  - EmptyQueue::Fail treats the prompt as a mistake.
// A mistake is added to Mistakes() and throws EUnexpectedPrompt, which is a
// std::logic_error and not an ELumoraError, so command code that catches
// ELumoraError at its boundary does not swallow it. Code that catches every
// std::exception may; tests check Mistakes() to be sure.
#pragma once

#include "platform/Prompts.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <variant>

namespace lumora::platform {

class EUnexpectedPrompt : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

enum class PromptKind { Message, Input, OpenFile, SaveFile, Folder, Beep };

struct ShownPrompt {
    PromptKind kind = PromptKind::Message;
    MessageKind messageKind = MessageKind::Information; // messages only
    std::string caption{}; // message caption, input caption, dialog title, folder caption
    std::string text{};    // message text, input prompt, folder note
    ButtonSet buttons{};   // messages only
    std::string answer{};  // "Yes", the text or path(s) chosen, "(cancelled)"
    std::variant<std::monostate, Message, InputRequest, OpenFileRequest, SaveFileRequest,
                 FolderRequest>
        request{};
};

// "[Warning] caption: text (OK, Ignore) -> Ignore" and similar, one line per prompt
// with line breaks shown as "\n".
std::string Describe(const ShownPrompt& prompt);

struct SaveAnswer {
    std::string path{};
    int filterIndex = 0;               // 0: the request's entry
    std::optional<int> quality{};      // unset: the request's value
    std::optional<bool> progressive{}; // unset: the request's value
};

class ScriptedPrompts : public Prompts {
public:
    enum class EmptyQueue { DefaultAnswer, Fail };

    explicit ScriptedPrompts(EmptyQueue whenEmpty = EmptyQueue::DefaultAnswer)
        : whenEmpty_(whenEmpty) {}
    void SetWhenEmpty(EmptyQueue whenEmpty) { whenEmpty_ = whenEmpty; }

    // Queue answers.
    ScriptedPrompts& Answer(Button button);
    ScriptedPrompts& AnswerText(std::string text);
    ScriptedPrompts& AnswerOpen(std::vector<std::string> paths, int filterIndex = 0);
    ScriptedPrompts& AnswerSave(SaveAnswer answer);
    ScriptedPrompts& AnswerSave(std::string path, int filterIndex = 0);
    ScriptedPrompts& AnswerFolder(std::string folder);
    // Cancels the next input box, file or folder chooser.
    ScriptedPrompts& CancelDialog();

    size_t PendingAnswers() const { return answers_.size(); }
    const std::vector<ShownPrompt>& Shown() const { return shown_; }
    // The texts of the message boxes shown, in order.
    std::vector<std::string> MessageTexts() const;
    // The last prompt shown; throws EUnexpectedPrompt when none was.
    const ShownPrompt& Last() const;
    int Beeps() const { return beeps_; }
    const std::vector<std::string>& Mistakes() const { return mistakes_; }
    void ClearRecords();

    // Called with every prompt once it is answered (the headless tool prints them).
    void SetObserver(std::function<void(const ShownPrompt&)> observer) {
        observer_ = std::move(observer);
    }

    Button ShowMessage(const Message& message) override;
    std::optional<std::string> AskText(const InputRequest& request) override;
    std::optional<OpenFileResult> AskOpenFile(const OpenFileRequest& request) override;
    std::optional<SaveFileResult> AskSaveFile(const SaveFileRequest& request) override;
    std::optional<std::string> AskFolder(const FolderRequest& request) override;
    void Beep() override;

private:
    struct TextAnswer {
        std::string text;
    };
    struct OpenAnswer {
        std::vector<std::string> paths;
        int filterIndex;
    };
    struct FolderAnswer {
        std::string folder;
    };
    struct Cancelled {};
    using QueuedAnswer =
        std::variant<Button, TextAnswer, OpenAnswer, SaveAnswer, FolderAnswer, Cancelled>;

    // The next answer, or nullopt when the queue is empty and defaults are allowed.
    std::optional<QueuedAnswer> Next(const ShownPrompt& prompt);
    [[noreturn]] void Mistake(const std::string& what);
    void Record(ShownPrompt prompt);

    EmptyQueue whenEmpty_;
    std::deque<QueuedAnswer> answers_;
    std::vector<ShownPrompt> shown_;
    std::vector<std::string> mistakes_;
    int beeps_ = 0;
    std::function<void(const ShownPrompt&)> observer_;
};

} // namespace lumora::platform
