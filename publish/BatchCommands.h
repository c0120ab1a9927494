// The editing commands of a batch script: point operations, filters,
// measurements and automatic corrections, each run on the current picture
// with the arguments of its line. The file and view commands (SAVE, NEXT,
// RELOAD, PROMPT, LOOP, ...) belong to the script runner, which hands every
// other line here.
#pragma once

#include "editing/EditingState.h"
#include "editing/Histogram.h"
#include "editing/TextMark.h"
#include "image/DibGraphic.h"
#include "publish/BatchLine.h"

#include <memory>
#include <string>
#include <vector>

namespace lumora {

enum class TBatchOutcome {
    Done,       // the command ran
    Skipped,    // an argument is not an integer: the line is skipped
    OutOfRange, // an argument is outside the command's range: nothing happens
    Unknown,    // not an editing command: nothing happens here
    Failed,     // the command could not run (the imaging library refused)
};

// The editing state the commands share across the lines of a run.
struct TBatchSession {
    TEditingState State;
    THistogramSet Histogram;
    // Text marks draw through this; without it they fail.
    platform::Drawing* Drawing = nullptr;
    TTextMarkStyle TextMarkStyle{};
    // What "@@D" in a text mark becomes (empty: today's date).
    std::string Date{};
    // The corners a rotation leaves uncovered (0x00BBGGRR).
    uint32_t Background = 0;
};

// Runs one parsed line on image: the picture is first brought to 24 bits,
// V1..V3 take the line's arguments, then the command runs.
TBatchOutcome RunEditingCommand(const TBatchLine& line, TDibGraphic& image, TBatchSession& session);

// What RunEditingCommand would make of line, without running it: Done for a
// line it would carry out, else Unknown, Skipped or OutOfRange.
TBatchOutcome CheckEditingCommand(const TBatchLine& line);

// Parses and runs a line.
TBatchOutcome RunEditingLine(const std::string& line, TDibGraphic& image, TBatchSession& session);

// The picture of the file at path as opening it and running line on it
// leaves it, with session as the line leaves it, when line is a CROP line
// keeping a block inside the picture and the file's reader can read that
// block alone: only the block's pixels are read. nullptr otherwise, and
// whenever the file cannot be read so: open the file and run the line.
std::unique_ptr<TDibGraphic> OpenCropped(const std::string& path, const std::string& line,
                                         TBatchSession& session);

// True for the command words RunEditingCommand knows.
bool IsEditingCommand(const std::string& command);

// All of them, in table order.
std::vector<std::string> EditingCommandNames();

} // namespace lumora
