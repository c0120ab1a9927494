/*
 * Keeps the session's recorded batch lines in memory and moves them to and from script files.
 * Append and Clear change the list and then call onChanged. Save asks for a target starting in
 * ScriptFolder, writes with WriteScriptFile and remembers the folder only after the write
 * succeeded. ReadScriptFile is the reverse, giving one entry per non-empty line.
 */
#include "viewer/RecordedCommands.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "platform/AppFolders.h"
#include "viewer/PathParts.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumora {

void TRecordedCommands::Append(const std::string& line) {
    // An empty line is dropped without calling onChanged.
    if (line.empty()) return;
    std::string clean = line;
    for (char& c : clean)
        if (c == '\r' || c == '\n') c = ' ';
    lines_.push_back(std::move(clean));
    if (onChanged) onChanged();
}

std::string TRecordedCommands::Text() const {
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\n";
    return text;
}

void TRecordedCommands::Clear() {
    lines_.clear();
    if (onChanged) onChanged();
}

std::string TRecordedCommands::ScriptFolder() const {
    if (!lastFolder_.empty()) return lastFolder_;
    std::string folder = platform::AppFolders::ApplicationFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::error_code error;
    if (std::filesystem::is_directory(folder + "bipfiles", error)) return folder + "bipfiles/";
    return folder;
}

bool TRecordedCommands::Save(platform::Prompts& prompts) {
    platform::SaveFileRequest ask;
    ask.title = "Save Batch Commands";
    ask.filter = "BIP (Batch Image Processor)|*.bip";
    ask.defaultExtension = "bip";
    ask.initialFolder = ScriptFolder();
    const auto chosen = prompts.AskSaveFile(ask);
    if (!chosen) return false;
    try {
        WriteScriptFile(chosen->path, lines_);
    } catch (const std::exception&) {
        prompts.Warning(SaveScriptFailedText);
        return false;
    }
    // Set only after a successful write, so a failed save leaves the next dialog starting where
    // this one did.
    lastFolder_ = FolderOf(chosen->path);
    return true;
}

void WriteScriptFile(const std::string& path, const std::vector<std::string>& lines) {
    WriteFileAtomically(path, [&lines](TStream& out) {
        for (const std::string& line : lines) {
            out.WriteBuffer(line.data(), line.size());
            out.WriteBuffer("\n", 1);
        }
    });
}

std::vector<std::string> ReadScriptFile(const std::string& path) {
    // A script is a handful of lines; anything far larger is not one.
    constexpr std::uintmax_t MaxScriptBytes = 16 << 20;
    // A missing or unreadable file shows up as file_size's error code and is thrown as
    // runtime_error.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw std::runtime_error("cannot read " + path);
    // 16 << 20 bytes is 16 MiB; a larger file throws before any line is read.
    if (size > MaxScriptBytes) throw std::runtime_error(path + " is too large for a script");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Strips the carriage return of a CRLF break; lines left empty, such as blank lines, are
        // skipped, so "a\r\n\r\nb" gives two lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

} // namespace lumora
