// Where editing commands leave their batch lines while the batch editor
// records. The batch editor owns the real recorder; TLineRecorder keeps the
// lines in order for tests and for the command-line tool.
#pragma once

#include <string>
#include <vector>

namespace lumora {

class CommandRecorder {
public:
    virtual ~CommandRecorder() = default;
    // False while nothing is being recorded: commands then append nothing.
    virtual bool Recording() const = 0;
    // Appends one batch line (no line break).
    virtual void Append(const std::string& line) = 0;
};

// Records into a list, in the order the lines came.
class TLineRecorder : public CommandRecorder {
public:
    bool Recording() const override { return recording_; }
    void SetRecording(bool on) { recording_ = on; }
    void Append(const std::string& line) override {
        if (recording_) lines_.push_back(line);
    }
    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

private:
    bool recording_ = true;
    std::vector<std::string> lines_;
};

// Appends line when recorder is set and recording.
inline void RecordLine(CommandRecorder* recorder, const std::string& line) {
    if (recorder && recorder->Recording() && !line.empty()) recorder->Append(line);
}

} // namespace lumora
