/*
 * Checks that ParseBatchLine splits a batch line at its first "=", when that "=" is not the first
 * character, into an upper-cased command word and its arguments. Numeric commands get up to three
 * signed decimal integers in A, B and C, and missing ones read as zero. A value that is not a
 * plain 32-bit decimal integer clears Valid, and then all three read zero. Text commands instead
 * keep the rest of the line with its case and spacing in Text, and set HasText.
 */
#include "publish/BatchLine.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// One expectation row: the line fed in, the command word it must give, whether it counts as Valid,
// and the three integers.
struct LineCase {
    const char* line;
    const char* command;
    bool valid;
    int a, b, c;
};

// Spaces and a "+" before a number are accepted, but a space after it is not ("120 ,130" fails). A
// fourth number, an empty slot, hex or a decimal point fails too.
TEST(BatchLine, CommandWordAndIntegerArguments) {
    const LineCase cases[] = {
        {"GAMMA=120,130,140", "GAMMA", true, 120, 130, 140},
        {"gamma=120,130,140", "GAMMA", true, 120, 130, 140},
        {"Brightness= -5, +7,  9", "BRIGHTNESS", true, -5, 7, 9},
        {"POSTERIZE=3", "POSTERIZE", true, 3, 0, 0},
        {"AUTO_CONTRAST", "AUTO_CONTRAST", true, 0, 0, 0},
        {"CENTER=", "CENTER", true, 0, 0, 0},
        {"CROP=65546,1310920", "CROP", true, 65546, 1310920, 0},
        {"", "", true, 0, 0, 0},
        // "=" as the first character does not split.
        {"=5", "=5", true, 5, 0, 0},
        // The RGB info lines stay inert behind their ">".
        {">CONFORM_RED=120,40", ">CONFORM_RED", true, 120, 40, 0},
        // Not integers: the line is skipped.
        {"GAMMA=abc", "GAMMA", false, 0, 0, 0},
        {"GAMMA=1.5,2,3", "GAMMA", false, 0, 0, 0},
        {"GAMMA=120,,140", "GAMMA", false, 0, 0, 0},
        {"GAMMA=120 ,130,140", "GAMMA", false, 0, 0, 0},
        {"GAMMA=1,2,3,4", "GAMMA", false, 0, 0, 0},
        {"GAMMA=-", "GAMMA", false, 0, 0, 0},
        {"GAMMA=0x10", "GAMMA", false, 0, 0, 0},
        {"GAMMA=2147483648", "GAMMA", false, 0, 0, 0},
        {"GAMMA=-2147483648", "GAMMA", true, INT32_MIN, 0, 0},
    };
    // INT32_MIN parses while 2147483648, one past INT32_MAX, fails, so the full signed 32-bit
    // range is accepted and nothing wider.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TBatchLine parsed = ParseBatchLine(c.line);
        EXPECT_EQ(parsed.Command, c.command);
        // None of these commands take text, so HasText stays false even for an empty line.
        EXPECT_FALSE(parsed.HasText);
        EXPECT_EQ(parsed.Valid, c.valid);
        EXPECT_EQ(parsed.A, c.a);
        EXPECT_EQ(parsed.B, c.b);
        EXPECT_EQ(parsed.C, c.c);
    }
}

// Only the first "=" splits: "Hello, World = 1" keeps its later "=", its commas and its case, and
// a bare "save" gives empty text.
TEST(BatchLine, TextArgumentsKeepTheirCase) {
    const struct {
        const char* line;
        const char* command;
        const char* text;
    } cases[] = {
        {"TextMark_TopLeft=Hello, World = 1", "TEXTMARK_TOPLEFT", "Hello, World = 1"},
        {"SAVE=_Small", "SAVE", "_Small"},
        {"save", "SAVE", ""},
        {"PROMPTSTRING=Stop here?", "PROMPTSTRING", "Stop here?"},
        {"PROMPT_NOT_FILESTRING=abc", "PROMPT_NOT_FILESTRING", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TBatchLine parsed = ParseBatchLine(c.line);
        EXPECT_EQ(parsed.Command, c.command);
        EXPECT_TRUE(parsed.HasText);
        EXPECT_TRUE(parsed.Valid);
        EXPECT_EQ(parsed.Text, c.text);
    }
}

} // namespace
} // namespace lumora
