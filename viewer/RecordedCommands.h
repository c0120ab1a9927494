// The batch lines the viewer's editing commands recorded in this session, in
// the order they came. The window shows them so that a user can copy them or
// save them as a script ("BIP (Batch Image Processor)") that
// `lumora-cli apply --script` replays on other pictures.
#pragma once

#include "editing/CommandRecorder.h"
#include "platform/Prompts.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora {

inline constexpr const char* RecordedCommandsTitle = "Recorded commands";
inline constexpr const char* SaveScriptFailedText =
    "Cannot access drive/folder.\nCheck device or security settings.\nSave aborted.";

class TRecordedCommands : public CommandRecorder {
public:
    bool Recording() const override { return true; }
    // Line breaks inside a line become blanks: one command stays one line.
    void Append(const std::string& line) override;
    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines, each followed by a line break.
    std::string Text() const;
    void Clear();
    // Asks for a file ("Save Batch Commands") and writes the lines to it
    // through a temporary file. False when cancelled or when the write
    // failed (the failure is shown).
    bool Save(platform::Prompts& prompts);
    // Where Save starts: the last folder saved to, else "bipfiles" in the
    // application folder when it exists, else the application folder.
    std::string ScriptFolder() const;

    // Called after every change of the lines.
    std::function<void()> onChanged;

private:
    std::vector<std::string> lines_;
    std::string lastFolder_;
};

// Writes lines as a script file, one per line, replacing path atomically.
void WriteScriptFile(const std::string& path, const std::vector<std::string>& lines);

// The lines of a script file: line breaks of either kind, no empty lines.
std::vector<std::string> ReadScriptFile(const std::string& path);

} // namespace lumora
