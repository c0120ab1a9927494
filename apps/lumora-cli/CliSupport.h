// What every lumora-cli command shares: the help and the synopsis of each
// command, usage errors, the "FILE: reason" failure lines, and telling
// options from values.
#pragma once

#include <optional>
#include <string>

namespace lumora::cli {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// The full help (--help).
const char* HelpText();

// The one-line synopsis of command ("resize W H INPUT OUTPUT [...]"); empty
// for a command that does not exist.
std::string Synopsis(const std::string& command);

// Prints "lumora-cli: REASON" and the synopsis of command on stderr; gives
// ExitUsage.
int UsageError(const std::string& command, const std::string& reason);

// Prints "FILE: REASON" on stderr, after what is already on stdout.
void ReportFailure(const std::string& file, const std::string& reason);

// True for an argument that names an option ("--page", "-x"); a negative
// number ("-5", "-0.5") is a value, as is "-" alone.
bool IsOption(const std::string& argument);

// Throws ELumoraError ("Cannot open file "PATH". REASON") when path is
// missing, a folder or not a regular file; every command checks its inputs
// with it so the reason is the same everywhere.
void CheckInputFile(const std::string& path);

// A whole number (decimal, or hexadecimal for base 16) within [low, high]:
// digits with an optional minus, no blanks, '+' or "0x"; nothing otherwise,
// also for a number too large to hold.
std::optional<long long> Number(const std::string& text, long long low, long long high,
                                int base = 10);

// The TIFF compression code named by name (none, packbits, deflate, adobe,
// g3, g3-2d, g4); false for another name.
bool ParseCompression(const std::string& name, int& code);
extern const char* const CompressionNames; // "none, packbits, ..." for messages

} // namespace lumora::cli
