// Reading only the block a first CROP line keeps must leave exactly what
// reading the whole file and running the line leaves.
#include "editing/Geometry.h"
#include "image/CodecFiles.h"
#include "image/CodecRegistry.h"
#include "publish/BatchCommands.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumora {
namespace {

using test::BmpLayout;
using test::MakeBmp;

std::vector<uint32_t> Colours(int count) {
    std::vector<uint32_t> table;
    for (int i = 0; i < count; ++i)
        table.push_back(uint32_t(i * 0x0A1B2C + 0x030201) & 0xFFFFFF);
    return table;
}

struct FileCase {
    const char* name;
    BmpLayout layout;
    bool blockReadable; // false: the reader reads these whole
};

// The height of the picture a layout describes (top-down files store it negative).
int PictureHeight(const BmpLayout& l) {
    return l.height < 0 ? -l.height : l.height;
}

std::vector<FileCase> Files() {
    std::vector<FileCase> files;
    auto add = [&](const char* name, BmpLayout l, bool readable = true) {
        if (l.pixels.empty())
            l.pixels =
                test::RandomBmpRows(l.width, PictureHeight(l), l.bits, unsigned(files.size() + 1));
        files.push_back({name, l, readable});
    };
    add("24-bit", {.width = 11, .height = 7, .xPelsPerMeter = 3780, .yPelsPerMeter = 3000});
    add("24-bit top-down", {.width = 9, .height = -6});
    add("24-bit V5 header", {.headerSize = 124, .width = 10, .height = 5});
    add("24-bit without resolution",
        {.width = 6, .height = 4, .xPelsPerMeter = 0, .yPelsPerMeter = -5});
    add("8-bit palette", {.width = 13, .height = 5, .bits = 8, .palette = Colours(256)});
    add("8-bit short palette",
        {.width = 7, .height = 6, .bits = 8, .colorsUsed = 5, .palette = Colours(5)});
    add("8-bit V5 short palette", {.headerSize = 124,
                                   .width = 7,
                                   .height = 4,
                                   .bits = 8,
                                   .colorsUsed = 3,
                                   .palette = Colours(3)});
    add("8-bit short header",
        {.headerSize = 12, .width = 5, .height = 3, .bits = 8, .palette = Colours(256)});
    add("4-bit", {.width = 15, .height = 5, .bits = 4, .palette = Colours(16)});
    add("4-bit top-down", {.width = 9, .height = -4, .bits = 4, .palette = Colours(16)});
    add("1-bit light first",
        {.width = 37, .height = 5, .bits = 1, .palette = {0xFFFFFF, 0x000000}});
    add("1-bit top-down", {.width = 19, .height = -3, .bits = 1, .palette = {0x102030, 0xF0E0D0}});
    add("16-bit", {.width = 6, .height = 4, .bits = 16}, false);
    add("32-bit", {.width = 6, .height = 4, .bits = 32}, false);
    // RLE8: two rows of one run each, then the end of the picture.
    add("RLE8",
        {.width = 4,
         .height = 2,
         .bits = 8,
         .compression = 1,
         .palette = Colours(256),
         .pixels = {4, 7, 0, 0, 4, 9, 0, 1}},
        false);
    return files;
}

// Blocks of a width × height picture: corners, single pixels, odd edges
// (every sub-byte shift), whole rows, the whole picture.
std::vector<TImageRect> Blocks(int width, int height) {
    std::vector<TImageRect> blocks = {
        {0, 0, width, height},
        {0, 0, 1, 1},
        {width - 1, height - 1, width, height},
        {0, 1, width, height - 1},
        {width / 2, 0, width, 1},
    };
    for (int left = 1; left < 9 && left < width; ++left)
        blocks.push_back({left, height / 2, std::min(width, left + 3 + left % 4), height});
    std::erase_if(blocks, [](const TImageRect& r) { return r.Width() <= 0 || r.Height() <= 0; });
    return blocks;
}

std::string Describe(const FileCase& f, const TImageRect& r) {
    return std::string(f.name) + " block " + std::to_string(r.left) + "," + std::to_string(r.top) +
           " - " + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

class OpenCroppedTest : public testing::Test {
protected:
    test::TempDir dir;

    std::vector<uint8_t> Saved(TDibGraphic& image, const std::string& name) {
        return test::SavedBytes(image, dir.File(name + ".bmp"));
    }
};

TEST_F(OpenCroppedTest, BlockIsWhatTheWholePictureCroppedGives) {
    for (const FileCase& f : Files()) {
        const std::string path = dir.File("in.bmp");
        test::WriteFileBytes(path, MakeBmp(f.layout));
        const std::unique_ptr<TDibGraphic> whole = LoadImageFile(path);
        ASSERT_TRUE(whole) << f.name;
        for (const TImageRect& block : Blocks(whole->Width(), whole->Height())) {
            SCOPED_TRACE(Describe(f, block));
            // Depth, palette and resolution kept, as Crop keeps them.
            std::unique_ptr<TDibGraphic> read = LoadImageBlock(path, block);
            if (!f.blockReadable) {
                EXPECT_FALSE(read);
            } else {
                ASSERT_TRUE(read);
                std::unique_ptr<TDibGraphic> cut = CropPicture(*whole, block);
                ASSERT_TRUE(cut);
                EXPECT_EQ(read->ImageFormat(), whole->ImageFormat());
                EXPECT_EQ(Saved(*read, "read"), Saved(*cut, "cut"));
            }

            // The batch: the first line crops, another line follows.
            const std::string line = CropRecord(block);
            TBatchSession quick, full;
            std::unique_ptr<TDibGraphic> opened = OpenCropped(path, line, quick);
            ASSERT_EQ(bool(opened), f.blockReadable);
            std::unique_ptr<TDibGraphic> reference = LoadImageFile(path);
            ASSERT_EQ(RunEditingLine(line, *reference, full), TBatchOutcome::Done);
            if (!opened) continue;
            EXPECT_EQ(quick.State.V1, full.State.V1);
            EXPECT_EQ(quick.State.V2, full.State.V2);
            for (const char* next : {"ROTATE=90", "CROP=0,65537"}) {
                ASSERT_EQ(RunEditingLine(next, *opened, quick), TBatchOutcome::Done);
                ASSERT_EQ(RunEditingLine(next, *reference, full), TBatchOutcome::Done);
            }
            EXPECT_EQ(Saved(*opened, "quick"), Saved(*reference, "full"));
        }
    }
}

TEST_F(OpenCroppedTest, OtherLinesAndBlocksTakeTheWholeFile) {
    const std::string path = dir.File("in.bmp");
    test::WriteFileBytes(
        path, MakeBmp({.width = 10, .height = 8, .pixels = test::RandomBmpRows(10, 8, 24, 7)}));
    TBatchSession session;
    session.State.V1 = 99;
    for (const std::string line : {
             "GAMMA=12",           // not a crop
             "CROP",               // no block
             "CROP=x,5",           // not a number
             "CROP=0,524299",      // right edge past the picture (11)
             "CROP=0,589834",      // bottom edge past the picture (9)
             "CROP=131074,131074", // empty
             "CROP=131074,65537",  // reversed
             "CROP=-1,65537",      // negative
         }) {
        EXPECT_FALSE(OpenCropped(path, line, session)) << line;
    }
    EXPECT_EQ(session.State.V1, 99); // nothing ran

    // Only readers that can read a block; other files are opened as usual.
    const std::string png = dir.File("in.png");
    SaveImageFile(*LoadImageFile(path), png);
    EXPECT_FALSE(OpenCropped(png, "CROP=0,65537", session));
    EXPECT_FALSE(OpenCropped(dir.File("missing.bmp"), "CROP=0,65537", session));
}

TEST_F(OpenCroppedTest, DamagedFilesGiveTheWholeFileItsError) {
    std::vector<uint8_t> good =
        MakeBmp({.width = 10, .height = 8, .pixels = test::RandomBmpRows(10, 8, 24, 9)});
    for (const test::NamedBytes& c : test::DamagedBmps(good)) {
        const std::string path = dir.File(std::string(c.name) + ".bmp");
        test::WriteFileBytes(path, c.bytes);
        TBatchSession session;
        // The block the line keeps (rows 0..1) is in the file, but the
        // picture is not whole: no shortcut, the whole read refuses it.
        EXPECT_FALSE(OpenCropped(path, "CROP=0,131082", session)) << c.name;
        EXPECT_FALSE(LoadImageBlock(path, TImageRect{0, 0, 10, 2})) << c.name;
        EXPECT_ANY_THROW(LoadImageFile(path)) << c.name;
    }
    // The last row may lack only its padding, as when the whole file is read.
    const std::string path = dir.File("short-padding.bmp");
    test::WriteFileBytes(path, std::vector<uint8_t>(good.begin(), good.end() - 2));
    auto whole = LoadImageFile(path);
    auto block = LoadImageBlock(path, TImageRect{3, 0, 10, 8});
    ASSERT_TRUE(block);
    EXPECT_EQ(Saved(*block, "block"), Saved(*CropPicture(*whole, {3, 0, 10, 8}), "cut"));
}

} // namespace
} // namespace lumora
