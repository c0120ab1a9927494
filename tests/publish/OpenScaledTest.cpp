// Scaling the rows of a file as they are read, for a first RESAMPLE, RESIZE
// or DOWNSAMPLE line, must leave exactly what reading the whole file and
// running the line leaves.
#include "image/CodecFiles.h"
#include "image/CodecRegistry.h"
#include "publish/BatchCommands.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumora {
namespace {

using test::BmpLayout;
using test::MakeBmp;

BmpLayout Random24(BmpLayout l, unsigned seed) {
    l.pixels = test::RandomBmpRows(l.width, l.height, l.bits, seed);
    return l;
}

class OpenScaledTest : public testing::Test {
protected:
    test::TempDir dir;

    std::vector<uint8_t> Saved(TDibGraphic& image, const std::string& name) {
        return test::SavedBytes(image, dir.File(name + ".bmp"));
    }
};

TEST_F(OpenScaledTest, RowsScaledAsReadAreWhatTheWholePictureGives) {
    const BmpLayout files[] = {
        // Wide enough for bands of rows (about half a megabyte each).
        Random24({.width = 3001, .height = 301, .xPelsPerMeter = 3780, .yPelsPerMeter = 3000}, 1),
        Random24({.width = 2999, .height = -203}, 2), // top-down
        Random24({.headerSize = 124, .width = 37, .height = 29}, 3),
    };
    const char* lines[] = {
        "RESAMPLE=1000,100", // two steps
        "RESAMPLE=733,97",   // one step: twice the size would be larger than the picture
        "RESIZE=3500,350",   // enlarge
        "RESAMPLE=20,500",   // narrower and taller
        "DOWNSAMPLE=800,800",
    };
    for (const BmpLayout& layout : files) {
        const std::string path = dir.File("in.bmp");
        test::WriteFileBytes(path, MakeBmp(layout));
        for (const char* line : lines) {
            SCOPED_TRACE(std::to_string(layout.width) + "x" + std::to_string(layout.height) + " " +
                         line);
            TBatchSession quick, full;
            std::unique_ptr<TDibGraphic> opened = OpenScaled(path, line, quick);
            std::unique_ptr<TDibGraphic> reference = LoadImageFile(path);
            ASSERT_EQ(RunEditingLine(line, *reference, full), TBatchOutcome::Done);
            if (!opened) { // only where the line leaves the picture as it is
                EXPECT_EQ(reference->Width(), layout.width);
                EXPECT_EQ(reference->Height(), std::abs(layout.height));
                continue;
            }
            EXPECT_EQ(quick.State.V1, full.State.V1);
            EXPECT_EQ(quick.State.V2, full.State.V2);
            for (const char* next : {"ROTATE=90", "GAMMA=12"}) {
                ASSERT_EQ(RunEditingLine(next, *opened, quick), TBatchOutcome::Done);
                ASSERT_EQ(RunEditingLine(next, *reference, full), TBatchOutcome::Done);
            }
            EXPECT_EQ(Saved(*opened, "quick"), Saved(*reference, "full"));
        }
    }
}

TEST_F(OpenScaledTest, OtherLinesAndFilesTakeTheWholeFile) {
    const std::string path = dir.File("in.bmp");
    test::WriteFileBytes(path, MakeBmp(Random24({.width = 40, .height = 30}, 4)));
    TBatchSession session;
    session.State.V1 = 99;
    for (const std::string line : {
             "GAMMA=12",          // not a scaling line
             "RESAMPLE",          // no size
             "RESAMPLE=x,20",     // not a number
             "RESAMPLE=40,30",    // the picture's own size
             "RESAMPLE=20,15",    // a side of 15 or less: left as it is
             "RESAMPLE=0,20",     // out of range
             "RESAMPLE=16385,20", // out of range
             "DOWNSAMPLE=50,50",  // the picture already fits
         }) {
        EXPECT_FALSE(OpenScaled(path, line, session)) << line;
    }
    EXPECT_EQ(session.State.V1, 99); // nothing ran

    const struct {
        const char* name;
        BmpLayout layout;
    } others[] = {
        {"8-bit", {.width = 40, .height = 30, .bits = 8, .palette = {0x102030, 0x405060}}},
        {"16-bit", {.width = 40, .height = 30, .bits = 16}},
        {"32-bit", {.width = 40, .height = 30, .bits = 32}},
    };
    for (const auto& o : others) {
        BmpLayout l = o.layout;
        l.pixels = test::RandomBmpRows(l.width, l.height, l.bits, 5);
        test::WriteFileBytes(path, MakeBmp(l));
        EXPECT_FALSE(OpenScaled(path, "RESAMPLE=20,20", session)) << o.name;
    }
    const std::string png = dir.File("in.png");
    test::WriteFileBytes(path, MakeBmp(Random24({.width = 40, .height = 30}, 6)));
    SaveImageFile(*LoadImageFile(path), png);
    EXPECT_FALSE(OpenScaled(png, "RESAMPLE=20,20", session));
    EXPECT_FALSE(OpenScaled(dir.File("missing.bmp"), "RESAMPLE=20,20", session));
}

TEST_F(OpenScaledTest, DamagedFilesGiveTheWholeFileItsError) {
    const std::vector<uint8_t> good = MakeBmp(Random24({.width = 40, .height = 30}, 7));
    for (const test::NamedBytes& c : test::DamagedBmps(good)) {
        const std::string path = dir.File(std::string(c.name) + ".bmp");
        test::WriteFileBytes(path, c.bytes);
        TBatchSession session;
        EXPECT_FALSE(OpenScaled(path, "RESAMPLE=20,20", session)) << c.name;
        EXPECT_ANY_THROW(LoadImageFile(path)) << c.name;
    }
}

} // namespace
} // namespace lumora
