// lumora-cli over the imaging library: multi-page files, Photo CD, and the
// resize, rotate, mirror and reduce commands.
#include "image/BmpGraphic.h"
#include "support/MultiPageFixtures.h"
#include "support/PcdFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace lumora;

namespace {

// Result of one run: exitCode stays -1 unless the process exited normally, and out and err hold
// the captured stdout and stderr bytes.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wraps s in single quotes for the shell and turns each embedded quote into '\'' (close, escaped
// quote, reopen); for example it's becomes 'it'\''s'. Arguments with spaces or quotes thus reach
// the program unchanged.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class LibraryCli : public testing::Test {
protected:
    // Builds one shell command line, runs it through std::system and reads the two redirect files
    // back. Each run truncates out.txt and err.txt in the temporary folder, so results never carry
    // over from an earlier call, and tests must not use those two names for their own files.
    CliRun Cli(const std::vector<std::string>& args) {
        std::string command = Quote(LUMORA_CLI);
        for (const auto& a : args) command += " " + Quote(a);
        command += " >" + Quote(dir.File("out.txt")) + " 2>" + Quote(dir.File("err.txt"));
        int status = std::system(command.c_str());
        CliRun r;
        // std::system returns a wait status; a run ended by a signal is reported as -1 rather than
        // as an exit code.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        auto out = test::ReadFileBytes(dir.File("out.txt"));
        auto err = test::ReadFileBytes(dir.File("err.txt"));
        r.out.assign(out.begin(), out.end());
        r.err.assign(err.begin(), err.end());
        return r;
    }
    // Loads a BMP by bare name from the temporary folder, to check what a command wrote.
    std::unique_ptr<TBmpGraphic> Read(const std::string& name) {
        auto bmp = std::make_unique<TBmpGraphic>();
        bmp->LoadFromFile(dir.File(name));
        return bmp;
    }
    test::TempDir dir;
};

} // namespace

TEST_F(LibraryCli, ConvertsEveryPageOfThreePageDcxAndLzwTiffFiles) {
    test::WriteFileBytes(dir.File("fax.dcx"), test::MakeThreePageDcx());
    ASSERT_TRUE(test::WriteThreePageLzwTiff(dir.File("pages.tif")));
    struct File {
        const char* name;
        const char* format;
        int bits[3];
    } files[] = {{"fax.dcx", "DCX", {24, 8, 1}}, {"pages.tif", "TIFF", {24, 8, 1}}};
    for (const File& f : files) {
        CliRun info = Cli({"info", dir.File(f.name)});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        // info describes the file by its first page, 40x30 at 24 bits, followed by the page count
        // and the format name.
        EXPECT_EQ(info.out, "40x30(24) pages=3 " + std::string(f.format) + "\n");
        for (int page = 1; page <= 3; ++page) {
            std::string out = std::string(f.format) + std::to_string(page) + ".bmp";
            // --page counts from 1, while the fixture size helpers count from 0, hence page - 1 in
            // the checks below.
            CliRun r = Cli({"convert", dir.File(f.name), dir.File(out), "--page", std::to_string(page)});
            ASSERT_EQ(r.exitCode, 0) << f.name << " page " << page << ": " << r.err;
            auto bmp = Read(out);
            EXPECT_EQ(bmp->Width(), test::FixturePageWidth(page - 1)) << f.name << " page " << page;
            EXPECT_EQ(bmp->Height(), test::FixturePageHeight(page - 1)) << f.name << " page " << page;
            EXPECT_EQ(bmp->BitCount(), f.bits[page - 1]) << f.name << " page " << page;
        }
        // One past the last page must fail with exit 1, name the real page count, and create no
        // output file.
        CliRun beyond = Cli({"convert", dir.File(f.name), dir.File("x.bmp"), "--page", "4"});
        EXPECT_EQ(beyond.exitCode, 1);
        EXPECT_NE(beyond.err.find("Page 4 does not exist; the file has 3"), std::string::npos) << beyond.err;
        EXPECT_FALSE(test::FileExists(dir.File("x.bmp")));
    }
}

TEST_F(LibraryCli, ReadsPhotoCdImagesAtBaseResolution) {
    TDibGraphic source;
    test::MakePcdSourcePicture(source);
    test::PcdFixtureOptions options;
    // The fixture is written with a rotation setting; info and convert are both expected to give
    // 512 wide by 768 tall.
    options.rotation = 3;
    test::WriteFileBytes(dir.File("photo.pcd"), test::MakePcdFile(source, options));
    CliRun info = Cli({"info", dir.File("photo.pcd")});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out, "512x768(24) pages=1 PCD\n");
    CliRun r = Cli({"convert", dir.File("photo.pcd"), dir.File("photo.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto bmp = Read("photo.bmp");
    EXPECT_EQ(bmp->Width(), 512);
    EXPECT_EQ(bmp->Height(), 768);

    // 3000 bytes cannot hold a whole Photo CD image, so the reader must report truncation and exit
    // 1.
    test::WriteFileBytes(dir.File("cut.pcd"), std::vector<uint8_t>(3000, 0));
    CliRun cut = Cli({"convert", dir.File("cut.pcd"), dir.File("cut.bmp")});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.err.find("Photo CD image file is truncated"), std::string::npos) << cut.err;
}

TEST_F(LibraryCli, ConvertsTiffsTheOwnReaderRefuses) {
    // Two bits per sample.
    std::string path = dir.File("two-bit.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(2));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // 0x1B is 00 01 10 11 in binary, so the four 2-bit pixels are levels 0 to 3; each level scales
    // to a multiple of 85 in 8 bits, giving 85 at x = 1 and 255 at x = 3.
    uint8_t row[1] = {0x1B};
    ASSERT_GE(TIFFWriteScanline(tif, row, 0, 0), 0);
    TIFFClose(tif);
    CliRun r = Cli({"convert", path, dir.File("two-bit.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto bmp = Read("two-bit.bmp");
    EXPECT_EQ(bmp->GetPixel(1, 0), MakeColor(85, 85, 85));
    EXPECT_EQ(bmp->GetPixel(3, 0), MakeColor(255, 255, 255));
}

TEST_F(LibraryCli, PictureCommandsResizeRotateMirrorAndReduce) {
    TBmpGraphic source;
    // Red grows with x and green with y while blue stays 90, so no pixel but the marked corner is
    // pure red.
    source.NewImage(30, 20, ifRGB24);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) source.SetPixel(x, y, MakeColor(uint8_t(x * 8), uint8_t(y * 12), 90));
    source.SetPixel(0, 0, MakeColor(255, 0, 0)); // marks the top-left corner
    source.SaveToFile(dir.File("in.bmp"));
    const std::string in = dir.File("in.bmp");

    CliRun r = Cli({"resize", "15", "10", in, dir.File("small.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Read("small.bmp")->Width(), 15);
    // Doubling 30x20 to 60x40 with nearest-neighbour sampling is expected to map output pixel
    // (1,1) back to source (0,0), so the red corner fills the top-left 2x2 block.
    ASSERT_EQ(Cli({"resize", "60", "40", in, dir.File("big.bmp"), "--fast"}).exitCode, 0);
    auto big = Read("big.bmp");
    EXPECT_EQ(big->GetPixel(1, 1), MakeColor(255, 0, 0)); // nearest neighbour repeats the corner

    // Clockwise: the top-left corner goes to the top right.
    ASSERT_EQ(Cli({"rotate", "90", in, dir.File("turned.bmp")}).exitCode, 0);
    auto turned = Read("turned.bmp");
    // A 90-degree turn swaps the sides, 30x20 becoming 20x30, and the corner at (0,0) lands at x =
    // 19, y = 0.
    ASSERT_EQ(turned->Width(), 20);
    ASSERT_EQ(turned->Height(), 30);
    EXPECT_EQ(turned->GetPixel(19, 0), MakeColor(255, 0, 0));
    // An arbitrary angle with a hex background colour and a PNG output only has to succeed.
    ASSERT_EQ(Cli({"rotate", "-33.5", in, dir.File("tilted.png"), "--background", "FFFFFF"}).exitCode, 0);

    ASSERT_EQ(Cli({"mirror", "h", in, dir.File("h.bmp")}).exitCode, 0);
    EXPECT_EQ(Read("h.bmp")->GetPixel(29, 0), MakeColor(255, 0, 0));
    ASSERT_EQ(Cli({"mirror", "v", in, dir.File("v.bmp")}).exitCode, 0);
    EXPECT_EQ(Read("v.bmp")->GetPixel(0, 19), MakeColor(255, 0, 0));

    // 16 colours must come out as a 4-bit BMP, 2 colours as a 1-bit one.
    ASSERT_EQ(Cli({"reduce", "16", in, dir.File("16.bmp"), "--dither"}).exitCode, 0);
    EXPECT_EQ(Read("16.bmp")->BitCount(), 4);
    ASSERT_EQ(Cli({"reduce", "2", in, dir.File("2.bmp")}).exitCode, 0);
    EXPECT_EQ(Read("2.bmp")->BitCount(), 1);

    // Pages of a multi-page input.
    test::WriteFileBytes(dir.File("fax.dcx"), test::MakeThreePageDcx());
    // The picture commands also take --page; page 3 is fixture index 2.
    ASSERT_EQ(Cli({"mirror", "h", dir.File("fax.dcx"), dir.File("p3.bmp"), "--page", "3"}).exitCode, 0);
    EXPECT_EQ(Read("p3.bmp")->Width(), test::FixturePageWidth(2));

    struct Misuse {
        std::vector<std::string> args;
    } misuses[] = {
        {{"resize", "0", "10", in, dir.File("o.bmp")}},
        {{"resize", "10", in, dir.File("o.bmp")}},
        {{"rotate", "ninety", in, dir.File("o.bmp")}},
        {{"rotate", "90", in, dir.File("o.bmp"), "--background", "red"}},
        {{"mirror", "x", in, dir.File("o.bmp")}},
        {{"reduce", "300", in, dir.File("o.bmp")}},
        {{"reduce", "16", in, dir.File("o.bmp"), "--fast"}},
    };
    // Every misuse must exit 2; a failure message shows the command and its first argument.
    for (const Misuse& m : misuses) {
        CliRun bad = Cli(m.args);
        EXPECT_EQ(bad.exitCode, 2) << m.args[0] << " " << m.args[1];
    }
    // A missing input exits 1. Since every misuse above used o.bmp as output too, the FileExists
    // check covers them as well.
    CliRun missing = Cli({"rotate", "90", dir.File("none.bmp"), dir.File("o.bmp")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(test::FileExists(dir.File("o.bmp")));
}
