// lumora-cli show: a script played headless into one PNG per slide.
#include "CliRunner.h"

#include "image/CodecRegistry.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lumora::test {
namespace {

// Fills a w by h 24-bit image with one colour, pixel by pixel, and saves it at path. The tests
// read pixels back by position, so every pixel must hold that colour.
void WriteBmp(const std::string& path, int w, int h, uint32_t colour) {
    TDibGraphic image;
    image.NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, colour);
    SaveImageFile(image, path);
}

// Writes an SSQ script with CRLF line ends: a header, folder 0 set to the temp folder with a
// trailing slash, then the caller's slide sections verbatim. N=4 is one more than the three
// sections used here, as the ssq dump test reads N=4 back as count=3.
void WriteScript(const TempDir& dir, const std::string& name, const std::string& slides) {
    std::ofstream(dir.File(name), std::ios::binary)
        << "[Header]\r\nRUN=1\r\nN=4\r\n\r\n[Directory]\r\n0=" << dir.Path() << "/\r\n\r\n"
        << slides;
}

TEST(ShowCli, WritesEachSlideAsItStandsAfterItsTransitionAndCaption) {
    TempDir dir;
    WriteBmp(dir.File("a.bmp"), 200, 100, 0x00FF00);
    WriteBmp(dir.File("b.bmp"), 100, 200, 0x0000FF);
    // B=0000FF is expected back as 0xFF0000 below: the colour's bytes come out in reverse order,
    // as B=0080FF dumps as FF8000 in the ssq test.
    WriteScript(
        dir, "s.ssq",
        "[1]\r\nF=a.bmp,0\r\nE=8\r\nB=0000FF\r\n\r\n[2]\r\nF=b.bmp,0\r\nE=AC\r\nS=Caption\r\n"
        "\r\n[3]\r\nF=a.bmp,0\r\nY=90\r\n\r\n");
    // Four slides are asked of a three-section script and four files are expected, so the show
    // goes on past its last section.
    const RunResult r = RunCli(dir, {"show", dir.File("s.ssq"), "--frames", dir.File("out"),
                                     "--size", "320x240", "--slides=4", "--seed", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> expected = {"slide-0001.png", "slide-0002.png", "slide-0003.png",
                                               "slide-0004.png"};
    std::string lines;
    for (const auto& n : expected)
        lines += dir.File("out") + "/" + n + "\n";
    EXPECT_EQ(r.out, lines);
    // GetPixel is masked with 0xFFFFFF so that only the three colour bytes are compared and the
    // top byte never matters.
    auto first = LoadImageFile(dir.File("out/slide-0001.png"));
    ASSERT_EQ(first->Width(), 320);
    EXPECT_EQ(first->GetPixel(160, 120) & 0xFFFFFF, 0x00FF00u); // the picture, fully in
    EXPECT_EQ(first->GetPixel(5, 5) & 0xFFFFFF, 0xFF0000u);     // on its red background
    auto second = LoadImageFile(dir.File("out/slide-0002.png"));
    EXPECT_EQ(second->GetPixel(160, 100) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(second->GetPixel(2, 238) & 0xFFFFFF, 0xFFFFFFu); // the caption band
    auto third = LoadImageFile(dir.File("out/slide-0003.png"));
    EXPECT_EQ(third->GetPixel(160, 30) & 0xFFFFFF, 0x00FF00u); // turned upright: 100 x 200
    // Slide 3 sets no B, yet its margin is expected to hold 0xFF0000, the same value as slide 1's
    // background.
    EXPECT_EQ(third->GetPixel(40, 120) & 0xFFFFFF, 0xFF0000u);
}

TEST(ShowCli, ShowThatStopsReportsWhyAndFails) {
    TempDir dir;
    WriteBmp(dir.File("a.bmp"), 80, 80, 0x00FF00);
    WriteScript(dir, "s.ssq",
                "[1]\r\nF=a.bmp,0\r\n\r\n[2]\r\nF=gone.jpg,0\r\n\r\n[3]\r\nF=a.bmp,0\r\n");
    RunResult r = RunCli(dir, {"show", dir.File("s.ssq"), "--frames", dir.File("out")});
    EXPECT_EQ(r.exitCode, 1);
    // Only slide 1 is written before the missing gone.jpg stops the show, and slide 3 is never
    // reached even though its file exists.
    EXPECT_EQ(r.out, dir.File("out") + "/slide-0001.png\n");
    EXPECT_NE(r.err.find("Missing or unsupported file in slideshow."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Filename: gone.jpg"), std::string::npos);

    // A file with no sections at all fails at load, also with exit 1.
    std::ofstream(dir.File("bad.ssq")) << "no slides here";
    r = RunCli(dir, {"show", dir.File("bad.ssq"), "--frames", dir.File("out2")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Bad SSQ file."), std::string::npos);

    // Misuse exits 2, unlike the run failures above, which exit 1. The cases are: no --frames, a
    // 10x10 size, zero slides, a count with a leading space, and a seed too large for any number.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", dir.File("s.ssq")},
          {"show", dir.File("s.ssq"), "--frames", "x", "--size", "10x10"},
          {"show", dir.File("s.ssq"), "--frames", "x", "--slides", "0"},
          {"show", dir.File("s.ssq"), "--frames", "x", "--slides", " 4"},
          // Too large for any number: not quietly taken as the largest one.
          {"show", dir.File("s.ssq"), "--frames", "x", "--seed", "99999999999999999999"}}) {
        EXPECT_EQ(RunCli(dir, args).exitCode, 2);
    }
}

} // namespace
} // namespace lumora::test
