/*
 * Provides the shared helpers behind the prompt interface: names for buttons and message kinds,
 * the ordered reading of a button set, and the splitting of file filter strings. The shorthands
 * send every message box through ShowMessage and every input box through AskText.
 * IgnorableConfirmation is built on ShowMessage and keeps the ids the user dismissed with Ignore.
 */
#include "platform/Prompts.h"

namespace lumora::platform {

const char* ButtonName(Button button) {
    switch (button) {
    case Button::None:
        return "";
    case Button::Yes:
        return "Yes";
    case Button::No:
        return "No";
    case Button::Ok:
        return "OK";
    case Button::Cancel:
        return "Cancel";
    case Button::Abort:
        return "Abort";
    case Button::Retry:
        return "Retry";
    case Button::Ignore:
        return "Ignore";
    case Button::Help:
        return "Help";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

const char* MessageKindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error:
        return "Error";
    case MessageKind::Warning:
        return "Warning";
    case MessageKind::Information:
        return "Information";
    case MessageKind::Confirmation:
        return "Confirmation";
    }
    return "";
}

std::vector<Button> ButtonSet::List() const {
    std::vector<Button> list;
    // Walks the bits from Yes (1) up to Help (128) in rising order, which is the display order; a
    // set built as {Cancel, Ok} lists Ok, Cancel.
    for (uint16_t bit = 1; bit <= uint16_t(Button::Help); bit <<= 1)
        if (bits_ & bit) list.push_back(Button(bit));
    return list;
}

Button ButtonSet::First() const {
    for (uint16_t bit = 1; bit <= uint16_t(Button::Help); bit <<= 1)
        if (bits_ & bit) return Button(bit);
    return Button::None;
}

std::string ButtonSet::Text() const {
    std::string text;
    for (Button b : List()) {
        if (!text.empty()) text += ", ";
        text += ButtonName(b);
    }
    return text;
}

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets a trailing bar or an empty string still yield a last, empty part;
    // "Pictures|*.jpg;*.png|All|*.*" splits into four parts.
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    // Parts are taken as name and pattern pairs; a name with no pattern after it, as "B" in
    // "A|*.a|B", is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f{parts[i], {}};
        const std::string& patterns = parts[i + 1];
        size_t from = 0;
        while (from <= patterns.size()) {
            size_t semi = patterns.find(';', from);
            if (semi == std::string::npos) semi = patterns.size();
            // Empty pieces between or after semicolons are skipped, so "*.jpg;;*.png;" gives two
            // patterns.
            if (semi > from) f.patterns.push_back(patterns.substr(from, semi - from));
            from = semi + 1;
        }
        filters.push_back(std::move(f));
    }
    return filters;
}

Button Prompts::Ask(MessageKind kind, const std::string& text, ButtonSet buttons,
                    const std::string& caption) {
    return ShowMessage(Message{kind, text, buttons, caption, 0});
}

void Prompts::Error(const std::string& text, const std::string& caption) {
    // With OK as the only button there is nothing to report, so the pressed button is not
    // returned.
    Ask(MessageKind::Error, text, {Button::Ok}, caption);
}

void Prompts::Warning(const std::string& text, const std::string& caption) {
    Ask(MessageKind::Warning, text, {Button::Ok}, caption);
}

void Prompts::Information(const std::string& text, const std::string& caption) {
    Ask(MessageKind::Information, text, {Button::Ok}, caption);
}

std::optional<std::string> Prompts::InputBox(const std::string& caption, const std::string& prompt,
                                             const std::string& defaultText) {
    return AskText(InputRequest{caption, prompt, defaultText});
}

Button IgnorableConfirmation::Ask(Prompts& prompts, const std::string& id, const Message& message) {
    // A dismissed id answers Ignore without calling ShowMessage at all.
    if (Dismissed(id)) return Button::Ignore;
    Button pressed = prompts.ShowMessage(message);
    // Only an Ignore answer records the id; any other button leaves the question to be shown again
    // next time.
    if (pressed == Button::Ignore) dismissed_.insert(id);
    return pressed;
}

} // namespace lumora::platform
