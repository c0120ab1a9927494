// One line of a batch script, taken apart: the command word, and either a
// text argument or up to three integer arguments.
#pragma once

#include <string>

namespace lumora {

struct TBatchLine {
    // The upper-cased line up to its first "=" (when "=" is not the first
    // character), else the whole upper-cased line.
    std::string Command;
    // Lines naming TEXTMARK, SAVE or STRING: everything after the first "="
    // as typed ("" without "=").
    bool HasText = false;
    std::string Text;
    // Other lines: the comma-separated integers after "=" (missing ones 0).
    int A = 0;
    int B = 0;
    int C = 0;
    // False when an argument is not a decimal integer; such a line is skipped.
    bool Valid = true;
};

TBatchLine ParseBatchLine(const std::string& line);

// A decimal integer with optional leading blanks and sign, nothing after the
// digits, within the 32-bit range.
bool ParseBatchInteger(const std::string& text, int& value);

} // namespace lumora
