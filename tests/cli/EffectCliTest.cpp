// lumora-cli fx list and fx call, run as a user would.
#include "cli/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace lumora;

namespace {

using test::ReadText;
using test::RunCli;
using test::RunResult;

// Builds "fx call" arguments with the given code, speed and size, a fixed --screen-width of 1024,
// and any extra options appended last.
std::vector<std::string> Call(const std::string& code, const std::string& speed,
                              const std::string& size, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"fx",   "call",   code, "--speed", speed, "--screen-width",
                                     "1024", "--size", size};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(EffectCli, ListsEveryEffectByCode) {
    test::TempDir dir;
    const RunResult r = RunCli(dir, {"fx", "list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Splits stdout at each newline; text after the last newline would be dropped. So 174 lines
    // means 174 newline-ended entries, codes 0 to 173, each "CODE Name".
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(r.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 174u);
    EXPECT_EQ(lines[0], "0 None");
    EXPECT_EQ(lines[8], "8 Wipe, Scroll, PUSH background, from Right");
    EXPECT_EQ(lines[86], "86 Blinds, Small, Scroll, PUSH background, from Right");
    EXPECT_EQ(lines[173], "173 Random Vertical Lines");
}

TEST(EffectCli, CallPrintsTheDrawArguments) {
    test::TempDir dir;
    // "E=AC" and "X=9" must print the same draw arguments. Code 200, past the listed codes, prints
    // the same as code 0. For code 86 the 64-pixel-wide size zeroes the kind, style and parameter
    // while B2 and B3 stay. The last case uses the "--opt=value" form with a screen width of 800.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {Call("E=AC", "1", "640x480"), "K=9 S=3 P=66176 B2=1 B3=0\n"},
        {Call("X=9", "normal", "640x480"), "K=9 S=3 P=66176 B2=1 B3=0\n"},
        {Call("X=30", "1", "640x480"), "K=0 S=0 P=0 B2=20 B3=255\n"},
        {Call("86", "Normal", "640x480"), "K=18 S=0 P=262145 B2=200 B3=25\n"},
        {Call("16", "faster", "640x480"), "K=18 S=2 P=67108870 B2=20 B3=255\n"},
        {Call("86", "1", "64x480"), "K=0 S=0 P=0 B2=200 B3=25\n"},
        {Call("200", "1", "640x480"), "K=0 S=0 P=0 B2=20 B3=255\n"},
        {{"fx", "call", "86", "--speed=2", "--screen-width=800", "--size=100x100"},
         "K=18 S=0 P=262145 B2=144 B3=25\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunCli(dir, c.args);
        // c.args[2] is the effect code.
        EXPECT_EQ(r.exitCode, 0) << c.args[2] << ": " << r.err;
        EXPECT_EQ(r.out, c.line) << c.args[2];
    }
}

TEST(EffectCli, GroupsReplayBySeedAndAvoidThePreviousKind) {
    test::TempDir dir;
    // Two runs with the same seed and previous kind must print the same line.
    const auto args = Call("1", "1", "640x480", {"--seed", "11", "--previous-kind", "18"});
    const RunResult a = RunCli(dir, args);
    const RunResult b = RunCli(dir, args);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out.rfind("K=", 0), 0u);
    for (int seed = 0; seed < 20; ++seed) {
        // Random blinds only ever give kinds 18..21; never 19 right after 19.
        const RunResult r =
            RunCli(dir, Call("5", "1", "640x480",
                             {"--seed", std::to_string(seed), "--previous-kind", "19"}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // rfind at position 0 tests the start of the output. The trailing space keeps a longer
        // number such as K=190 from matching.
        EXPECT_NE(r.out.rfind("K=19 ", 0), 0u) << r.out;
        EXPECT_TRUE(r.out.rfind("K=18 ", 0) == 0 || r.out.rfind("K=20 ", 0) == 0 ||
                    r.out.rfind("K=21 ", 0) == 0)
            << r.out;
    }
}

TEST(EffectCli, BadArgumentsAreUsageErrors) {
    test::TempDir dir;
    // Every entry must give exit 2, empty stdout and the fx usage on stderr. They are a missing or
    // unknown subcommand, extra words, codes out of range or not plain decimal (a sign, a leading
    // space, 0x), speed 4, sizes without "x", with zero or overflowing, a bad seed or previous
    // kind, --frames, a surplus code, a missing --screen-width and a dangling --speed.
    const std::vector<std::string> bad[] = {
        {"fx"},
        {"fx", "bogus"},
        {"fx", "list", "extra"},
        Call("E=ZZ", "1", "640x480"),
        Call("E=100", "1", "640x480"),
        Call("256", "1", "640x480"),
        Call("-1", "1", "640x480"),
        Call("86", "4", "640x480"),
        Call("86", "1", "640"),
        Call("86", "1", "0x480"),
        Call("86", "1", " 64x48"),
        Call("86", "+1", "640x480"),
        Call("E=+A", "1", "640x480"),
        Call("E=0xA", "1", "640x480"),
        Call("86", "1", "99999999999999999999x4"),
        Call("86", "1", "640x480", {"--seed", "x"}),
        Call("86", "1", "640x480", {"--previous-kind", "300"}),
        Call("86", "1", "640x480", {"--frames", "3"}),
        Call("86", "1", "640x480", {"87"}),
        {"fx", "call", "86", "--speed", "1", "--size", "640x480"},
        {"fx", "call", "86", "--speed"},
    };
    for (const auto& args : bad) {
        const RunResult r = RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_TRUE(r.out.empty()) << args.back();
        EXPECT_NE(r.err.find("Usage: lumora-cli fx"), std::string::npos) << r.err;
    }
}

} // namespace
