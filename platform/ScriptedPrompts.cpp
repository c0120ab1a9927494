/*
 * Answers each dialog from a queue of scripted answers and records what was shown. Every Ask
 * method builds a ShownPrompt, takes the next answer through Next and checks that the answer's
 * kind fits the dialog. When the queue is empty in the default-answer mode, the method falls back
 * to a default. It then stores the prompt with its answer text through Record. Any wrong, missing
 * or unoffered answer goes through Mistake, which logs it and throws, so the call returns no
 * result.
 */
#include "platform/ScriptedPrompts.h"

namespace lumora::platform {

namespace {

const char* KindName(PromptKind kind) {
    switch (kind) {
    case PromptKind::Message:
        return "message";
    case PromptKind::Input:
        return "input box";
    case PromptKind::OpenFile:
        return "open dialog";
    case PromptKind::SaveFile:
        return "save dialog";
    case PromptKind::Folder:
        return "folder browser";
    case PromptKind::Beep:
        return "beep";
    }
    return "";
}

// Escapes line breaks so each Describe result stays on one line.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string JoinPaths(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

constexpr const char* CancelledText = "(cancelled)";

} // namespace

// Gives lines such as "[Warning] Save: Overwrite? (Yes, No) -> Yes"; a beep is just "[beep]".
std::string Describe(const ShownPrompt& prompt) {
    std::string line = "[";
    // Message boxes are named by their kind (Error, Warning, ...), other prompts by the dialog.
    line += prompt.kind == PromptKind::Message ? MessageKindName(prompt.messageKind)
                                               : KindName(prompt.kind);
    line += "]";
    if (prompt.kind == PromptKind::Beep) return line;
    if (!prompt.caption.empty()) line.append(" ").append(OneLine(prompt.caption)).append(":");
    if (!prompt.text.empty()) line.append(" ").append(OneLine(prompt.text));
    if (prompt.kind == PromptKind::Message) line += " (" + prompt.buttons.Text() + ")";
    return line + " -> " + OneLine(prompt.answer);
}

// Each Answer call appends to the back of the queue and returns this object, so answers can be
// chained in the order the dialogs will come.
ScriptedPrompts& ScriptedPrompts::Answer(Button button) {
    answers_.emplace_back(button);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::AnswerText(std::string text) {
    answers_.emplace_back(TextAnswer{std::move(text)});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::AnswerOpen(std::vector<std::string> paths, int filterIndex) {
    answers_.emplace_back(OpenAnswer{std::move(paths), filterIndex});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::AnswerSave(SaveAnswer answer) {
    answers_.emplace_back(std::move(answer));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::AnswerSave(std::string path, int filterIndex) {
    return AnswerSave(SaveAnswer{std::move(path), filterIndex, {}, {}});
}

ScriptedPrompts& ScriptedPrompts::AnswerFolder(std::string folder) {
    answers_.emplace_back(FolderAnswer{std::move(folder)});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::CancelDialog() {
    answers_.emplace_back(Cancelled{});
    return *this;
}

// Only message boxes count; input boxes and file dialogs are left out.
std::vector<std::string> ScriptedPrompts::MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& p : shown_)
        if (p.kind == PromptKind::Message) texts.push_back(p.text);
    return texts;
}

const ShownPrompt& ScriptedPrompts::Last() const {
    if (shown_.empty()) throw EUnexpectedPrompt("No prompt was shown.");
    return shown_.back();
}

// Only the records are cleared; queued answers and the empty-queue mode stay.
void ScriptedPrompts::ClearRecords() {
    shown_.clear();
    mistakes_.clear();
    beeps_ = 0;
}

void ScriptedPrompts::Mistake(const std::string& what) {
    mistakes_.push_back(what);
    // Throws after logging, so callers never go on past a mistake.
    throw EUnexpectedPrompt(what);
}

std::optional<ScriptedPrompts::QueuedAnswer> ScriptedPrompts::Next(const ShownPrompt& prompt) {
    if (answers_.empty()) {
        // In this mode an empty queue means "use the dialog's default", signalled by nullopt.
        if (whenEmpty_ == EmptyQueue::DefaultAnswer) return std::nullopt;
        Mistake(std::string("No answer queued for ") + KindName(prompt.kind) + " " +
                Describe(prompt));
    }
    // Answers are taken first in, first out.
    QueuedAnswer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

void ScriptedPrompts::Record(ShownPrompt prompt) {
    shown_.push_back(std::move(prompt));
    // The observer sees the prompt after it is stored, with its answer text already filled in.
    if (observer_) observer_(shown_.back());
}

Button ScriptedPrompts::ShowMessage(const Message& message) {
    ShownPrompt prompt{PromptKind::Message, message.kind, message.caption, message.text,
                       message.buttons,     {},           message};
    // Without a queued answer the first offered button is pressed, e.g. Ok for {Ok, Cancel}.
    Button pressed = message.buttons.First();
    if (auto answer = Next(prompt)) {
        const Button* button = std::get_if<Button>(&*answer);
        // Mistake throws, so the dereference below is reached only with a button.
        if (!button) Mistake("A non-button answer was queued for " + Describe(prompt));
        if (!message.buttons.Has(*button))
            Mistake(std::string("Answer ") + ButtonName(*button) + " is not offered by " +
                    Describe(prompt));
        pressed = *button;
    }
    prompt.answer = ButtonName(pressed);
    Record(std::move(prompt));
    return pressed;
}

std::optional<std::string> ScriptedPrompts::AskText(const InputRequest& request) {
    ShownPrompt prompt{PromptKind::Input, {}, request.caption, request.prompt, {}, {}, request};
    // An unanswered input box returns its default text unchanged.
    std::optional<std::string> result = request.defaultText;
    if (auto answer = Next(prompt)) {
        if (auto* text = std::get_if<TextAnswer>(&*answer))
            result = text->text;
        else if (std::holds_alternative<Cancelled>(*answer))
            result.reset();
        else
            Mistake("A wrong kind of answer was queued for " + Describe(prompt));
    }
    // The record shows "(cancelled)" when no text came back.
    prompt.answer = result ? *result : CancelledText;
    Record(std::move(prompt));
    return result;
}

std::optional<OpenFileResult> ScriptedPrompts::AskOpenFile(const OpenFileRequest& request) {
    ShownPrompt prompt{PromptKind::OpenFile, {}, request.title, {}, {}, {}, request};
    // Unlike message boxes and the input box, file dialogs and the folder browser count as
    // cancelled when no answer is queued.
    std::optional<OpenFileResult> result;
    if (auto answer = Next(prompt)) {
        if (auto* open = std::get_if<OpenAnswer>(&*answer)) {
            // At least one path is needed, and more than one only when the request allows multiple
            // selection.
            if (open->paths.empty() || (open->paths.size() > 1 && !request.multiSelect))
                Mistake("Wrong number of paths queued for " + Describe(prompt));
            // A filterIndex of 0 in the answer keeps the request's index.
            result = OpenFileResult{open->paths,
                                    open->filterIndex ? open->filterIndex : request.filterIndex};
        } else if (!std::holds_alternative<Cancelled>(*answer)) {
            Mistake("A wrong kind of answer was queued for " + Describe(prompt));
        }
    }
    prompt.answer = result ? JoinPaths(result->paths) : CancelledText;
    Record(std::move(prompt));
    return result;
}

std::optional<SaveFileResult> ScriptedPrompts::AskSaveFile(const SaveFileRequest& request) {
    ShownPrompt prompt{PromptKind::SaveFile, {}, request.title, {}, {}, {}, request};
    std::optional<SaveFileResult> result;
    if (auto answer = Next(prompt)) {
        if (auto* save = std::get_if<SaveAnswer>(&*answer)) {
            int index = save->filterIndex ? save->filterIndex : request.filterIndex;
            // Quality and progressive left unset in the answer keep the request's values.
            result = SaveFileResult{save->path, index, save->quality.value_or(request.quality),
                                    save->progressive.value_or(request.progressive)};
        } else if (!std::holds_alternative<Cancelled>(*answer)) {
            Mistake("A wrong kind of answer was queued for " + Describe(prompt));
        }
    }
    prompt.answer = result ? result->path : CancelledText;
    Record(std::move(prompt));
    // The user picked another entry before pressing Save; the dialog reports
    // the change while it is still open, so questions asked from there come
    // after the dialog in the records and take the next answers of the queue.
    if (result && result->filterIndex != request.filterIndex && request.typeChanged)
        request.typeChanged(result->filterIndex);
    return result;
}

std::optional<std::string> ScriptedPrompts::AskFolder(const FolderRequest& request) {
    ShownPrompt prompt{PromptKind::Folder, {}, request.caption, request.note, {}, {}, request};
    std::optional<std::string> result;
    if (auto answer = Next(prompt)) {
        if (auto* folder = std::get_if<FolderAnswer>(&*answer))
            result = folder->folder;
        else if (!std::holds_alternative<Cancelled>(*answer))
            Mistake("A wrong kind of answer was queued for " + Describe(prompt));
    }
    prompt.answer = result ? *result : CancelledText;
    Record(std::move(prompt));
    return result;
}

void ScriptedPrompts::Beep() {
    // A beep takes no answer from the queue; it is only counted and recorded.
    ++beeps_;
    Record(ShownPrompt{PromptKind::Beep, {}, {}, {}, {}, {}, {}});
}

} // namespace lumora::platform
