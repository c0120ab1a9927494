// Somnia's one setting, "SSQfile" (the script to play), in the per-user
// settings file of its key. The file format is Lumora's (plain text, one typed
// value per line); this is a small reader and writer of its own.
#pragma once

#include <cstddef>
#include <string>

namespace somnia {

class ScriptSetting {
public:
    static constexpr const char* Key = "Software\\Tessaly\\Brix Screen Saver";
    static constexpr const char* ValueName = "SSQfile";
    static constexpr size_t MaxFileSize = 4 * 1024 * 1024;
    static constexpr size_t MaxLineLength = 65536;

    // The settings folder: $XDG_CONFIG_HOME/lumora/ (when absolute), else
    // ~/.config/lumora/.
    ScriptSetting();
    // The settings in folder (for tests).
    explicit ScriptSetting(std::string folder);

    // The stored path, or "" when the file, the value or a valid line of it is
    // missing or the value has another type.
    std::string Read() const;
    // Stores path, keeping the other valid lines of the file. The file is
    // replaced through a temporary file and a rename; a symbolic link stays a
    // link and the file it names is replaced. Returns "" on success, else why
    // nothing was written.
    std::string Write(const std::string& path) const;

    // The settings file of the key.
    const std::string& FilePath() const { return file_; }

private:
    std::string folder_;
    std::string file_;
};

// %XX escaping of names and texts: '%', '=', bytes below 0x20 and 0x7F.
std::string EscapeSettingText(const std::string& text);
// True when line (without its line feed and carriage return) is a value line
// that a reader accepts; name receives its unescaped name.
bool ParseSettingLine(const std::string& line, std::string& type, std::string& name,
                      std::string& text);

} // namespace somnia
