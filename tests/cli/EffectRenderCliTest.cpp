// lumora-cli fx render, run as a user would.
#include "image/CodecRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace lumora;

namespace {

// Wraps s in single quotes for the shell and turns each ' into '\'' so that any text stays one
// word.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs lumora-cli through the shell with stdout and stderr sent to files in dir. It returns the
// exit status, or -1 if the process did not exit normally, and fills out with the captured stdout
// when out is given.
int RunCli(const test::TempDir& dir, const std::vector<std::string>& args,
           std::string* out = nullptr) {
    std::string command = Quote(LUMORA_CLI);
    for (const auto& a : args)
        command += " " + Quote(a);
    command += " >" + Quote(dir.File("stdout.txt")) + " 2>" + Quote(dir.File("stderr.txt"));
    const int status = std::system(command.c_str());
    if (out) {
        auto bytes = test::ReadFileBytes(dir.File("stdout.txt"));
        out->assign(bytes.begin(), bytes.end());
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The seed shifts every byte, so pictures of equal size but different seeds differ.
void WritePicture(const std::string& path, int width, int height, int seed) {
    TDibGraphic image;
    image.NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            image.ScanLine(y)[x] = uint8_t((x * 11 + y * 7 + seed) % 256);
    SaveImageFile(image, path);
}

TEST(EffectRenderCli, RenderWritesEveryFrameEndingOnTheNewPicture) {
    test::TempDir dir;
    WritePicture(dir.File("a.png"), 30, 20, 0);
    WritePicture(dir.File("b.png"), 30, 20, 99);
    std::string out;
    // Code 0 with an explicit kind, style, parameter and 5 frames must name frame-0005.png on
    // stdout and write no sixth frame.
    ASSERT_EQ(RunCli(dir,
                     {"fx", "render", "0", dir.File("a.png"), dir.File("b.png"), dir.File("frames"),
                      "--kind", "18", "--style", "1", "--param", "4", "--frames", "5"},
                     &out),
              0);
    EXPECT_NE(out.find("frame-0005.png"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("frames/frame-0006.png")));
    auto last = LoadImageFile(dir.File("frames/frame-0005.png"));
    auto first = LoadImageFile(dir.File("frames/frame-0001.png"));
    auto b = LoadImageFile(dir.File("b.png"));
    ASSERT_EQ(last->Width(), 30);
    bool lastSame = true, firstSame = true;
    // Each row is 30 pixels × 3 = 90 bytes. The last frame must equal b exactly, and the first
    // must not.
    for (int y = 0; y < 20; ++y) {
        lastSame = lastSame && std::memcmp(last->ScanLine(y), b->ScanLine(y), 90) == 0;
        firstSame = firstSame && std::memcmp(first->ScanLine(y), b->ScanLine(y), 90) == 0;
    }
    EXPECT_TRUE(lastSame);
    EXPECT_FALSE(firstSame);
}

TEST(EffectRenderCli, RenderTranslatesTheEffectCodeAsAShowDoes) {
    test::TempDir dir;
    WritePicture(dir.File("a.png"), 80, 70, 0);
    WritePicture(dir.File("b.png"), 80, 70, 99);
    WritePicture(dir.File("small.png"), 64, 70, 5);
    struct Case {
        std::vector<std::string> args;
        const char* call;
        int frames;
    } cases[] = {
        // Blinds, Small, push from right at Normal: four blinds, 200 steps.
        {{"86"}, "K=18 S=0 P=262145 B2=200 B3=25", 200},
        {{"86", "--frames", "3"}, "K=18 S=0 P=262145 B2=200 B3=25", 3},
        // Random horizontal lines arrive as kind 9, style 3.
        {{"172", "--speed=2", "--frames", "4"}, "K=9 S=3 P=65616 B2=10 B3=0", 4},
        {{"0"}, "K=0 S=0 P=0 B2=20 B3=255", 1},
    };
    // Each case starts from an empty output folder. It checks the first stdout line against the
    // expected call line and checks that the last frame exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::filesystem::remove_all(dir.File("f"));
        std::vector<std::string> args = {
            "fx", "render", c.args[0], dir.File("a.png"), dir.File("b.png"), dir.File("f")};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        std::string out;
        ASSERT_EQ(RunCli(dir, args, &out), 0);
        EXPECT_EQ(out.substr(0, out.find('\n')), c.call);
        // Pads the frame count to four digits, e.g. 3 gives "frame-0003.png" and 200 gives
        // "frame-0200.png".
        const std::string last = "frame-" + std::string(4 - std::to_string(c.frames).size(), '0') +
                                 std::to_string(c.frames) + ".png";
        EXPECT_TRUE(std::filesystem::exists(dir.File("f/" + last))) << last;
        EXPECT_FALSE(std::filesystem::exists(
            dir.File("f/frame-" + std::to_string(1000 + c.frames + 1).substr(1) + ".png")));
    }
    // A picture under 65 pixels wide comes in without an effect.
    std::string out;
    ASSERT_EQ(
        RunCli(dir, {"fx", "render", "86", dir.File("a.png"), dir.File("small.png"), dir.File("g")},
               &out),
        0);
    // Only the kind, style and parameter drop to zero; B2 and B3 keep code 86's values, and only
    // one frame is written.
    EXPECT_EQ(out.substr(0, out.find('\n')), "K=0 S=0 P=0 B2=200 B3=25");
    EXPECT_FALSE(std::filesystem::exists(dir.File("g/frame-0002.png")));
}

TEST(EffectRenderCli, RenderMisuseAndUnreadableInput) {
    test::TempDir dir;
    WritePicture(dir.File("a.png"), 8, 8, 0);
    const std::string a = dir.File("a.png"), o = dir.File("o");
    // Exit 2 covers misuse: a code past 255, a word in place of a code, code 8 given --kind and
    // --speed, zero frames, kind 300, and one path too few. A missing input gives exit 1, and none
    // of these runs creates the output folder.
    EXPECT_EQ(RunCli(dir, {"fx", "render", "256", a, a, o}), 2);
    EXPECT_EQ(RunCli(dir, {"fx", "render", "wipe", a, a, o}), 2);
    EXPECT_EQ(RunCli(dir, {"fx", "render", "8", a, a, o, "--kind", "1", "--speed", "2"}), 2);
    EXPECT_EQ(RunCli(dir, {"fx", "render", "0", a, a, o, "--kind", "1", "--frames", "0"}), 2);
    EXPECT_EQ(RunCli(dir, {"fx", "render", "0", a, a, o, "--kind", "300"}), 2);
    EXPECT_EQ(RunCli(dir, {"fx", "render", "0", a, o, "--kind", "1"}), 2);
    EXPECT_EQ(RunCli(dir, {"fx", "render", "0", a, dir.File("gone.png"), o, "--kind", "1"}), 1);
    EXPECT_FALSE(std::filesystem::exists(o));
}

} // namespace
