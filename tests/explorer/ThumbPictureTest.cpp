#include "explorer/ThumbPicture.h"

#include "image/BmpGraphic.h"
#include "image/ImageOps.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Blue, green, red of pixel (x, y), 0 = top.
std::array<int, 3> Pixel(const TDibGraphic& image, int x, int y) {
    const uint8_t* p = image.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// A 24-bit image whose pixel tells where it came from: blue x, green y (both modulo 256).
std::unique_ptr<TDibGraphic> Coordinates(int width, int height) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image->ScanLine(y) + 3 * x;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
        }
    return image;
}

} // namespace

TEST(ThumbPicture, FitIntoEnlargesSmallImagesAndKeepsTheBox) {
    const struct {
        int w, h, bw, bh;
        FittedSize fit;
    } cases[] = {
        {40, 30, 118, 88, {117, 88}},     // doubled to 160 × 120, width fitted, height clamped
        {1600, 1200, 118, 88, {117, 88}}, // the same proportions from above
        {6000, 4000, 118, 88, {118, 79}}, // 78.67 rounds up
        {1000, 3000, 118, 88, {29, 88}},  // portrait
        {50, 50, 118, 88, {88, 88}},      // doubled once to 100 × 100
        {118, 88, 118, 88, {118, 88}},    // already the box
        {1, 1, 118, 88, {88, 88}},        // doubled seven times
        {100000, 1, 118, 88, {118, 1}},   // a strip keeps one row
        {1, 100000, 118, 88, {1, 88}},    {3, 2, 82, 61, {82, 55}}, // 96 × 64: 64 × 82 / 96 = 54.67
        {0, 10, 118, 88, {1, 1}},                                   // no image
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitInto(c.w, c.h, c.bw, c.bh), c.fit)
            << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
}

TEST(ThumbPicture, SmallImageIsEnlargedAndCentredOnTheBackground) {
    auto image = Coordinates(40, 30);
    auto picture = ComposeThumb(*image, {120, 90}, {10, 20, 30});
    ASSERT_EQ(picture->Width(), 120);
    ASSERT_EQ(picture->Height(), 90);
    ASSERT_EQ(picture->BitCount(), 24);
    // 117 × 88 at (1, 1): column 0 and row 0 and the right two columns are background.
    const std::array<int, 3> background{30, 20, 10};
    EXPECT_EQ(Pixel(*picture, 0, 0), background);
    EXPECT_EQ(Pixel(*picture, 118, 45), background);
    EXPECT_EQ(Pixel(*picture, 60, 89), background);
    EXPECT_EQ(Pixel(*picture, 1, 1), (std::array<int, 3>{0, 0, 7}));
    // Enlarging repeats pixels: target column 117 (the last) shows source column 39.
    EXPECT_EQ(Pixel(*picture, 117, 88), (std::array<int, 3>{39, 29, 7}));
}

TEST(ThumbPicture, LargeImagesAreSampledUpToTheirLastColumn) {
    // 1000 × 750 fits to 117 × 88, placed at (1, 1). Columns sample
    // (w - 1) × x / (width - 1), so the last column shows the source's last column;
    // rows sample (h - 1) × y / height.
    auto image = Coordinates(1000, 750);
    auto picture = ComposeThumb(*image, {120, 90}, {255, 255, 255});
    EXPECT_EQ(Pixel(*picture, 1, 1), (std::array<int, 3>{0, 0, 7}));
    EXPECT_EQ(Pixel(*picture, 117, 1), (std::array<int, 3>{999 % 256, 0, 7}));
    EXPECT_EQ(Pixel(*picture, 59, 45),
              (std::array<int, 3>{(999 * 58 / 116) % 256, (749 * 44 / 88) % 256, 7}));
    EXPECT_EQ(Pixel(*picture, 117, 88), (std::array<int, 3>{999 % 256, (749 * 87 / 88) % 256, 7}));
}

TEST(ThumbPicture, PaletteImagesShowTheirColours) {
    // A 1-bit image (stretched) and an 8-bit one (reduced): both come out in true colour.
    TPalette two;
    two.palNumEntries = 2;
    two.palPalEntry[0] = {0, 0, 255, 0}; // red
    two.palPalEntry[1] = {255, 0, 0, 0}; // blue
    TDibGraphic bw;
    bw.NewImage(16, 12, ifBW, &two);
    for (int y = 0; y < 12; ++y)
        std::fill_n(bw.ScanLine(y), bw.Stride(), uint8_t(y < 6 ? 0x00 : 0xFF));
    auto picture = ComposeThumb(bw, {120, 90}, {0, 0, 0});
    EXPECT_EQ(Pixel(*picture, 60, 2), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(Pixel(*picture, 60, 87), (std::array<int, 3>{255, 0, 0}));

    TPalette grey = TPalette::Gray(256);
    TDibGraphic g8;
    g8.NewImage(400, 300, ifGray8, &grey);
    for (int y = 0; y < 300; ++y)
        std::fill_n(g8.ScanLine(y), 400, uint8_t(y < 150 ? 40 : 200));
    picture = ComposeThumb(g8, {120, 90}, {0, 0, 0});
    EXPECT_EQ(Pixel(*picture, 60, 5), (std::array<int, 3>{40, 40, 40}));
    EXPECT_EQ(Pixel(*picture, 60, 85), (std::array<int, 3>{200, 200, 200}));
}

TEST(ThumbPicture, StoredPicturesHaveTheSizeThatNamesTheirFolder) {
    lumora::test::TempDir dir;
    auto image = Coordinates(300, 200);
    for (int bits : {24, 8}) {
        ThumbSettings settings;
        settings.displayBits = bits;
        settings.dither = bits == 8;
        auto stored = ToStoredPicture(ComposeThumb(*image, {120, 90}, {255, 255, 255}), settings);
        const std::string path = dir.File("p" + std::to_string(bits));
        WriteImageBmp(*stored, path);
        EXPECT_EQ(lumora::test::ReadFileBytes(path).size(), PictureFileBytes(120, 90, bits))
            << bits;
        TBmpGraphic back;
        back.LoadFromFile(path);
        EXPECT_EQ(back.Width(), 120);
        EXPECT_EQ(back.Height(), 90);
        EXPECT_EQ(back.BitCount(), bits);
    }
}
