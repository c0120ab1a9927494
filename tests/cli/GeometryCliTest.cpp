// lumora-cli apply with the geometry, text mark and mask lines.
#include "cli/CliRunner.h"
#include "editing/Geometry.h"
#include "editing/Masks.h"
#include "image/CodecRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumora;

namespace {

using test::RunCli;
using test::RunResult;

// Builds an RGB24 picture whose bytes depend on position and seed, taken modulo 251, so different
// seeds give different contents at the same size.
std::unique_ptr<TDibGraphic> Picture(int width, int height, int seed) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            image->ScanLine(y)[x] = uint8_t((x * 7 + y * (5 + seed) + seed * 31) % 251);
    return image;
}

// Rows of the picture that differ between a and b (same size).
std::vector<int> DifferingRows(const TDibGraphic& a, const TDibGraphic& b) {
    // Compares Width()*3 bytes per row, so both pictures must be 24-bit and of the same size.
    std::vector<int> rows;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0)
            rows.push_back(y);
    return rows;
}

class GeometryCli : public testing::Test {
protected:
    test::TempDir dir;
};

} // namespace

TEST_F(GeometryCli, RotateResampleAndTextMarkHeadless) {
    SaveImageFile(*Picture(120, 90, 1), dir.File("in.bmp"));
    // The 120×90 picture rotated by 90 becomes 90×120, then RESAMPLE makes it 200×150. The marked
    // run also adds a bottom-right text mark and must print nothing on stderr.
    RunResult plain = RunCli(
        dir, {"apply", dir.File("in.bmp"), dir.File("plain.bmp"), "ROTATE=90", "RESAMPLE=200,150"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    RunResult marked =
        RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("marked.bmp"), "ROTATE=90",
                     "RESAMPLE=200,150", "TEXTMARK_BOTTOMRIGHT=\xC2\xA9 2026"});
    ASSERT_EQ(marked.exitCode, 0) << marked.err;
    EXPECT_EQ(marked.err, "");
    auto a = LoadImageFile(dir.File("plain.bmp"));
    auto b = LoadImageFile(dir.File("marked.bmp"));
    ASSERT_EQ(a->Width(), 200);
    ASSERT_EQ(a->Height(), 150);
    ASSERT_EQ(b->Width(), 200);
    // The mark lies in the last 15 rows (and the outline's 2-pixel offset),
    // towards the right edge.
    const std::vector<int> rows = DifferingRows(*a, *b);
    ASSERT_FALSE(rows.empty());
    // Comparing against the unmarked run isolates the mark: no row above 135 changes, and in the
    // last 15 rows the left 60 pixels stay the same.
    EXPECT_GE(rows.front(), 135);
    for (int y = 135; y < 150; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(std::memcmp(a->ScanLine(y) + x * 3, b->ScanLine(y) + x * 3, 3), 0);
}

TEST_F(GeometryCli, MasksTakeTheBufferFromAFile) {
    auto picture = Picture(40, 30, 2), buffer = Picture(40, 30, 3);
    SaveImageFile(*picture, dir.File("in.bmp"));
    SaveImageFile(*buffer, dir.File("buffer.bmp"));
    SaveImageFile(*Picture(41, 30, 3), dir.File("other.bmp"));

    // --buffer loads the second picture as the mask buffer. The output must match MaskComposite
    // run in-process on the same picture, buffer and values.
    RunResult r = RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("out.bmp"),
                               "MASK_MIDTONES=150,60", "--buffer", dir.File("buffer.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TEditingState st;
    // The buffer is moved into the state, so it is not used again afterwards.
    st.Buffer = std::move(buffer);
    ASSERT_TRUE(MaskComposite(*picture, st, TMaskKind::Midtones, 150, 60));
    auto out = LoadImageFile(dir.File("out.bmp"));
    EXPECT_TRUE(DifferingRows(*out, *picture).empty());

    // A buffer of another size, or none: the line fails and nothing is written.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--buffer=" + dir.File("other.bmp")},
          std::vector<std::string>{}}) {
        std::vector<std::string> args = {"apply", dir.File("in.bmp"), dir.File("none.bmp"),
                                         "MASK_SHADOWS=100,99"};
        args.insert(args.end(), extra.begin(), extra.end());
        r = RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("MASK_SHADOWS=100,99"), std::string::npos) << r.err;
        EXPECT_FALSE(test::FileExists(dir.File("none.bmp")));
    }
    // A buffer file that cannot be read gives exit 1 with its name on stderr.
    r = RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("none.bmp"), "MASK_GRAYSCALE",
                     "--buffer", dir.File("missing.bmp")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.bmp"), std::string::npos) << r.err;
}

TEST_F(GeometryCli, CropAndQuantizeKeepTheirDepth) {
    SaveImageFile(*Picture(300, 40, 4), dir.File("in.bmp"));
    // Each CROP value packs y in the high 16 bits and x in the low: 65546 is x=10, y=1 and 1310920
    // is x=200, y=20, leaving 190×19. QUANTIZE256 then makes the saved PNG 8 bits deep.
    RunResult r = RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("out.png"),
                               "CROP=65546,1310920", "QUANTIZE256"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = LoadImageFile(dir.File("out.png"));
    EXPECT_EQ(out->Width(), 190);
    EXPECT_EQ(out->Height(), 19);
    EXPECT_EQ(out->BitCount(), 8);
}

TEST_F(GeometryCli, FirstCropReadsTheBlockAndTheRestFollows) {
    // A first CROP line lets the reader read only the block; the lines after
    // it run on that block.
    auto picture = Picture(67, 45, 5);
    SaveImageFile(*picture, dir.File("in.bmp"));
    // 327690 is 5×65536+10 and 2162749 is 33×65536+61, matching TImageRect{10,5,61,33}. The second
    // line crops that 51×28 block with {1,2,16,19} to 15×17.
    RunResult r = RunCli(dir, {"apply", dir.File("in.bmp"), dir.File("out.bmp"),
                               "CROP=327690,2162749", "CROP=131073,1245200"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto first = CropPicture(*picture, TImageRect{10, 5, 61, 33});
    auto expected = CropPicture(*first, TImageRect{1, 2, 16, 19});
    auto out = LoadImageFile(dir.File("out.bmp"));
    ASSERT_EQ(out->Width(), 15);
    ASSERT_EQ(out->Height(), 17);
    // The file's output must equal the two crops done in-process, so reading only the block gives
    // the same pixels as reading the whole picture.
    EXPECT_TRUE(DifferingRows(*out, *expected).empty());
}
