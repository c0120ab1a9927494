// lumora-cli dialog-record: the batch line the filter dialog's Apply records.
#include "cli/CliRunner.h"
#include "image/CodecRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumora;

namespace {

using test::RunCli;
using test::RunResult;

TEST(DialogRecordCli, PrintsTheRecordedLineOrNothing) {
    test::TempDir dir;
    // Each case gives the dialog kind, three slider values and optionally --start with three
    // starting values, then the exact printed line. MAP_RED and MAP_RGB print current minus start
    // (110-100=10, 30-40=-10; 130-128=2, 60-64=-4). MAP_EQ prints the current values unchanged.
    // AIRBRUSH prints each value times 65536 (120×65536=7864320). An empty expected line still
    // requires exit 0.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"101", "120", "5", "6"}, "GAMMA=120,120,120\n"}, // one slider: its value three times
        {{"100", "90", "100", "110"}, "GAMMA=90,100,110\n"},
        {{"32", "6", "0", "0"}, "MEANREMOVAL=6\n"},
        {{"230", "160", "48", "0"}, "UNSHARPMASK=160,48\n"},
        {{"411", "100", "40", "0"}, "MAP_RED=0,0\n"}, // unmoved: no change
        {{"411", "110", "30", "0", "--start", "100", "40", "0"}, "MAP_RED=10,-10\n"},
        {{"416", "130", "60", "0", "--start", "128", "64", "0"}, "MAP_RGB=2,-4\n"},
        {{"410", "130", "60", "0", "--start", "128", "64", "0"}, "MAP_EQ=130,60\n"},
        {{"155", "120", "1200", "1500"}, "AIRBRUSH=7864320,78643200,98304000\n"},
        {{"114", "1", "2", "3"}, ""}, // records itself (or nothing)
        {{"999", "10", "0", "0"}, ""},
    };
    // All cases share one TempDir, so each run overwrites the stdout and stderr files before they
    // are read back.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"dialog-record"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunCli(dir, args);
        // The kind code is streamed with each failure so the failing case can be told apart.
        EXPECT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
}

TEST(DialogRecordCli, BadArgumentsAreMisuse) {
    test::TempDir dir;
    // Each case must give exit 2, empty stdout and the usage text on stderr. The cases are too few
    // values, a non-integer, a --start with only two values, an unknown option, and a surplus
    // number that also overflows a 32-bit int.
    const std::vector<std::vector<std::string>> cases = {
        {"101", "120"},
        {"101", "x", "1", "1"},
        {"101", "1", "1", "1", "--start", "1", "2"},
        {"101", "1", "1", "1", "--bogus"},
        {"101", "1", "1", "1", "99999999999"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"dialog-record"};
        args.insert(args.end(), c.begin(), c.end());
        const RunResult r = RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 2) << c.back();
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("dialog-record KIND P1 P2 P3"), std::string::npos) << r.err;
    }
}

// What the dialog records is a line the batch runner takes.
TEST(DialogRecordCli, RecordedLinesReplay) {
    test::TempDir dir;
    // An 8×8 RGB24 picture whose bytes vary with x and y gives the replayed lines something to
    // change.
    TDibGraphic image;
    image.NewImage(8, 8, ifRGB24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            image.ScanLine(y)[x] = uint8_t(x * 9 + y * 5);
    SaveImageFile(image, dir.File("in.bmp"));
    for (const std::vector<std::string>& kind : {std::vector<std::string>{"101", "150", "0", "0"},
                                                {"140", "127", "63", "40"},
                                                {"231", "240", "64", "0"},
                                                {"413", "90", "30", "0"}}) {
        std::vector<std::string> args = {"dialog-record"};
        args.insert(args.end(), kind.begin(), kind.end());
        RunResult r = RunCli(dir, args);
        ASSERT_EQ(r.exitCode, 0);
        ASSERT_FALSE(r.out.empty());
        // Drops the trailing newline so the printed line can be passed on as one apply argument.
        const std::string line = r.out.substr(0, r.out.size() - 1);
        r = RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("out.bmp"), line});
        EXPECT_EQ(r.exitCode, 0) << line << ": " << r.err;
    }
}

} // namespace
