// lumora-cli apply and analyze, run as a user would.
#include "cli/CliRunner.h"
#include "image/CodecRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace lumora;

namespace {

using test::ReadText;
using test::RunCli;
using test::RunResult;

// Gives the test pattern value per pixel and channel. The channel term keeps the three channels of
// a pixel apart, e.g. Byte(0,0,1)=50 and Byte(0,0,2)=100.
int Byte(int x, int y, int channel) {
    return (x * 11 + y * 7 + channel * 50) % 256;
}

// Fills rows of 3*width bytes, where x/3 is the pixel and x%3 its channel.
void WritePicture(const std::string& path, int width = 20, int height = 10) {
    TDibGraphic image;
    image.NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            image.ScanLine(y)[x] = uint8_t(Byte(x / 3, y, x % 3));
    SaveImageFile(image, path);
}

class EditingCli : public testing::Test {
protected:
    test::TempDir dir;
};

} // namespace

TEST_F(EditingCli, ApplyRunsTheLinesInOrder) {
    WritePicture(dir.File("in.bmp"));
    // NEGATIVE runs before posterize=2, so each byte must be (255-b) kept to its top two bits; for
    // b=100 that is 155&192=128. The lower-case command is accepted as well.
    RunResult r =
        RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("out.png"), "NEGATIVE", "posterize=2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto out = LoadImageFile(dir.File("out.png"));
    ASSERT_EQ(out->ImageFormat(), ifRGB24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(out->ScanLine(y)[x], (255 - Byte(x / 3, y, x % 3)) & 192);
}

TEST_F(EditingCli, BadLinesStopTheRunBeforeAnythingIsReadOrWritten) {
    WritePicture(dir.File("in.bmp"));
    // A sentinel in out.bmp shows that a refused run leaves an existing output untouched.
    const std::vector<uint8_t> previous = {'k', 'e', 'e', 'p'};
    test::WriteFileBytes(dir.File("out.bmp"), previous);
    const struct {
        std::string line;
        std::string problem;
    } cases[] = {
        {"POSTERIZE=9", "an argument is out of range"},
        {"GAMMA=a,b,c", "the arguments are not integers"},
        {"NEGATIV", "not an editing command"},
        {"SAVE=x.bmp", "not an editing command"},
    };
    for (const auto& c : cases) {
        // The input is missing too: the line is refused before it is looked for.
        RunResult r =
            RunCli(dir, {"apply", dir.File("gone.bmp"), dir.File("out.bmp"), "NEGATIVE", c.line});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(
            r.err.rfind(
                "lumora-cli: script line 2 \"" + c.line + "\": " + c.problem +
                    " (--lenient skips such lines)\nUsage: lumora-cli apply INPUT OUTPUT LINE...",
                0),
            0u)
            << r.err;
        EXPECT_EQ(test::ReadFileBytes(dir.File("out.bmp")), previous);
    }
}

TEST_F(EditingCli, LenientRunSkipsAndReportsLinesThatDoNothing) {
    WritePicture(dir.File("in.bmp"));
    // With --lenient each bad line is reported and skipped, so the picture is saved unchanged and
    // out.bmp matches in.bmp byte for byte. Out-of-range and non-command lines report "nothing
    // done", while non-integer arguments report "line skipped".
    RunResult r = RunCli(dir, {"apply", "--lenient", dir.File("in.bmp"), dir.File("out.bmp"),
                               "POSTERIZE=9", "GAMMA=a,b,c", ">CONFORM_RED=100,20"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("\"POSTERIZE=9\": argument out of range, nothing done"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\"GAMMA=a,b,c\": arguments are not integers, line skipped"),
              std::string::npos);
    EXPECT_NE(r.err.find("\">CONFORM_RED=100,20\": not an editing command, nothing done"),
              std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.bmp")), test::ReadFileBytes(dir.File("in.bmp")));
}

TEST_F(EditingCli, SeedMakesNoiseRepeatable) {
    WritePicture(dir.File("in.bmp"));
    // Runs the same noise line with the given --seed and returns the saved file's bytes.
    auto noisy = [&](const char* seed, const char* out) {
        RunResult r = RunCli(dir, {"apply", "--seed", seed, dir.File("in.bmp"), dir.File(out),
                                   "RANDOM_NOISE=200,200,200"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return test::ReadFileBytes(dir.File(out));
    };
    // The same seed must give identical files and another seed a different one, and the noise must
    // change the picture at all.
    const auto a = noisy("7", "a.bmp");
    EXPECT_EQ(noisy("7", "b.bmp"), a);
    EXPECT_NE(noisy("8", "c.bmp"), a);
    EXPECT_NE(a, test::ReadFileBytes(dir.File("in.bmp")));
}

TEST_F(EditingCli, ApplyMisuseAndUnreadableInput) {
    // Exit 2 marks misuse, here too few arguments or a non-numeric seed. Exit 1 marks a run that
    // fails on its input, here a file starting "BM" that is cut off after five bytes, and then no
    // output file is made.
    EXPECT_EQ(RunCli(dir, {"apply", dir.File("in.bmp")}).exitCode, 2);
    EXPECT_EQ(RunCli(dir, {"apply", "--seed", "x", dir.File("in.bmp"), dir.File("o.bmp")}).exitCode,
              2);
    test::WriteFileBytes(dir.File("bad.bmp"), {'B', 'M', 1, 2, 3});
    RunResult r = RunCli(dir, {"apply", dir.File("bad.bmp"), dir.File("o.bmp"), "NEGATIVE"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(test::FileExists(dir.File("o.bmp")));
}

TEST_F(EditingCli, AnalyzePrintsTheReport) {
    TDibGraphic flat;
    flat.NewImage(16, 16, ifRGB24);
    // Every byte is 128, so each channel has mean 128 and deviation 0.
    for (int y = 0; y < 16; ++y)
        std::fill(flat.ScanLine(y), flat.ScanLine(y) + 48, 128);
    SaveImageFile(flat, dir.File("flat.bmp"));
    // 16 rows of 48 bytes make 768 pixel bytes, and the other 54 bytes hold the file's header; the
    // report prints this size.
    const auto size = test::ReadFileBytes(dir.File("flat.bmp")).size();
    ASSERT_EQ(size, 822u);

    RunResult r = RunCli(dir, {"analyze", dir.File("flat.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The report gives the file name and its folder with a trailing slash. The folder is
    // dir.Path(), so the expected text is rebuilt for each temporary folder.
    const std::string expected = "Filename: flat.bmp\n"
                                 "Location: " +
                                 dir.Path() +
                                 "/\n"
                                 "Red values:  Mean = 128.00  sd. = 0.00  gamut = 0\n"
                                 "Grn values:  Mean = 128.00  sd. = 0.00  gamut = 0\n"
                                 "Blu values:  Mean = 128.00  sd. = 0.00  gamut = 0\n"
                                 "Gry values:  Mean = 128.00  sd. = 0.00  gamut = 0\n"
                                 "\n"
                                 "Sat values:  Mean = 0.00  sd. = 0.00  gamut = 0\n"
                                 "Hue values:  Mean = 170.00  sd. = 0.00  gamut = 0\n"
                                 "Estimated Unique Colors: 0\n"
                                 "Filesize: 822 bytes (.31 : 1 compression)\n"
                                 "Color Diversity Index = 0.00 (higher is better)\n"
                                 "JPEG Quality Index = 0.00 (higher is better)\n"
                                 "Smoothness Index = 0.00 (lower is softer)\n"
                                 "Detail Index = 0.00 (higher is sharper)\n"
                                 "Overall Rating =  (higher is better)\n";
    EXPECT_EQ(r.out, expected);

    // A missing input gives exit 1 and one stderr line that names the path twice.
    RunResult missing = RunCli(dir, {"analyze", dir.File("gone.jpg")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, dir.File("gone.jpg") + ": Cannot open file \"" + dir.File("gone.jpg") +
                               "\". No such file or directory\n");
}

// A saved script replays like the same lines given one by one; the lines
// RGB info suggests (">") and the rules around them are notes.
TEST_F(EditingCli, ScriptFileAddsItsLines) {
    WritePicture(dir.File("in.bmp"));
    // The CRLF ending, the blank line, the dashed rule and the ">" line are all ignored, leaving
    // GAMMA and ROTATE to run after NEGATIVE.
    const std::string script = "GAMMA=150,150,150\r\n\n------------------------------\n"
                               ">CONFORM_RED=120,40\nROTATE=90\n";
    test::WriteFileBytes(dir.File("edits.bip"), {script.begin(), script.end()});
    RunResult r = RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("script.bmp"), "NEGATIVE",
                               "--script", dir.File("edits.bip")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("lines.bmp"), "NEGATIVE",
                     "GAMMA=150,150,150", "ROTATE=90"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Equal files show that the script's lines ran after NEGATIVE in the same order as the lines
    // given one by one.
    EXPECT_EQ(test::ReadFileBytes(dir.File("script.bmp")),
              test::ReadFileBytes(dir.File("lines.bmp")));

    // A missing script gives exit 1, names the file on stderr and writes no output.
    r = RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("none.bmp"), "--script",
                     dir.File("missing.bip")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.bip"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.bmp")));
}
