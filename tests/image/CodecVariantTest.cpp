// File variants the readers must understand and the exact bytes the
// writers must produce.
#include "image/BmpGraphic.h"
#include "image/CodecFiles.h"
#include "image/IconGraphic.h"
#include "image/PcxGraphic.h"
#include "image/TgaGraphic.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace lumora;
using namespace lumora::test;

namespace {

// Wraps the bytes in a memory stream and loads from it; it serves every graphic type here, the
// icon reader included.
template <typename Graphic> void LoadBytes(Graphic& g, const std::vector<uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    g.LoadFromStream(stream);
}

template <typename Graphic> std::vector<uint8_t> SaveBytes(Graphic& g) {
    TMemoryStream stream;
    g.SaveToStream(stream);
    return stream.Data();
}

// Pixels top row first, as 0xRRGGBB.
std::vector<uint32_t> Pixels(const TDibGraphic& g) {
    std::vector<uint32_t> out;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            out.push_back(g.GetPixel(x, y));
    return out;
}

// Indices 0 to 4 are black, red, green, blue and white, so RLE expectations read straight from the
// index: index 3 gives 0x0000FF.
const std::vector<uint32_t> FivePalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

} // namespace

// ---- BMP ----

TEST(BmpVariants, ReadThroughFallbackWhereTheLayerRefuses) {
    // Height -2 stores rows top first. Pixels are blue, green, red bytes, so 0, 0, 255 is red, and
    // each 6-byte row is padded to 8.
    BmpLayout topDown{.width = 2,
                    .height = -2,
                    .bits = 24,
                    .pixels = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}};
    // 2 × 2, 5-6-5 masks: red, green / blue, white (bottom row first in the file)
    BmpLayout bitfields565{.width = 2,
                         .height = 2,
                         .bits = 16,
                         .compression = 3,
                         .masks = {0xF800, 0x07E0, 0x001F},
                         .pixels = {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}};
    // At 16 bits with no masks the layout is 5-5-5: 0x001F is blue, 0x7FFF white, 0x7C00 red and
    // 0x03E0 green, stored little-endian with the bottom row first.
    BmpLayout default555{.width = 2,
                       .height = 2,
                       .bits = 16,
                       .pixels = {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}};
    // The fourth byte of each pixel, 9, is not part of the colour.
    BmpLayout rgb32{.width = 2,
                  .height = 2,
                  .bits = 32,
                  .pixels = {255, 0, 0, 9, 255, 255, 255, 9, 0, 0, 255, 9, 0, 255, 0, 9}};
    BmpLayout v5{.headerSize = 124,
               .width = 2,
               .height = 2,
               .bits = 24,
               .pixels = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}};
    // Red, green and blue sit in the upper three bytes, so the low byte 9 falls outside every
    // mask; the first pixel, 9, 0, 0, 255, reads as 0xFF000009, pure blue.
    BmpLayout v4bitfields32{.headerSize = 108,
                          .width = 2,
                          .height = 2,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0x0000FF00, 0x00FF0000, 0xFF000000},
                          .pixels = {9, 0, 0, 255, 9, 255, 255, 255, 9, 255, 0, 0, 9, 0, 255, 0}};
    const std::vector<uint32_t> expected = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (auto [name, layout] :
         {std::pair{"top-down", topDown}, std::pair{"565 bit fields", bitfields565},
          std::pair{"555 default", default555}, std::pair{"32 bits", rgb32},
          std::pair{"V5 header", v5}, std::pair{"V4 bit fields 32", v4bitfields32}}) {
        SCOPED_TRACE(name);
        TBmpGraphic g;
        LoadBytes(g, MakeBmp(layout));
        // The library's own reader refuses each of these variants, so the platform reader must
        // have decoded them.
        EXPECT_TRUE(g.ReadByPlatform());
        EXPECT_EQ(g.ImageFormat(), ifRGB24);
        EXPECT_EQ(Pixels(g), expected);
    }
}

TEST(BmpVariants, RunLengthEscapesInBothReaders) {
    // 4 × 3, bottom row first: a run past the row end (clipped, not wrapped),
    // end of line; an absolute run, a delta to the next row; a run; end of bitmap.
    std::vector<uint8_t> rle8 = {6, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 2, 0, 1, 1, 4, 0, 1};
    std::vector<uint32_t> expected8 = {0x000000, 0x000000, 0x000000, 0xFFFFFF,  // top: only x 3 set
                                       0x00FF00, 0x0000FF, 0x00FF00, 0x000000,  // absolute 2 3 2
                                       0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}; // run of 1s
    // 4 × 2: a run of alternating nibbles, end of line, an absolute run of three, end of bitmap.
    std::vector<uint8_t> rle4 = {4, 0x12, 0, 0, 0, 3, 0x34, 0x00, 0, 1};
    std::vector<uint32_t> expected4 = {0x0000FF, 0xFFFFFF, 0x000000, 0x000000,
                                       0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00};
    for (uint32_t headerSize : {40u, 124u}) {
        SCOPED_TRACE(headerSize);
        TBmpGraphic g8;
        LoadBytes(g8, MakeBmp({.headerSize = headerSize,
                               .width = 4,
                               .height = 3,
                               .bits = 8,
                               .compression = 1,
                               .colorsUsed = 5,
                               .palette = FivePalette,
                               .pixels = rle8}));
        // A 40-byte header goes through the library's own RLE decoder and a 124-byte one through
        // the platform, and both must give the same pixels.
        EXPECT_EQ(g8.ReadByPlatform(), headerSize != 40);
        EXPECT_EQ(g8.ImageFormat(), ifColor8);
        EXPECT_EQ(Pixels(g8), expected8);

        TBmpGraphic g4;
        LoadBytes(g4, MakeBmp({.headerSize = headerSize,
                               .width = 4,
                               .height = 2,
                               .bits = 4,
                               .compression = 2,
                               .colorsUsed = 5,
                               .palette = FivePalette,
                               .pixels = rle4}));
        EXPECT_EQ(g4.ImageFormat(), ifColor4);
        EXPECT_EQ(Pixels(g4), expected4);
    }
}

TEST(BmpVariants, TwoColourPaletteKeepsFileOrder) {
    TBmpGraphic g;
    LoadBytes(g, MakeBmp({.width = 8,
                          .height = 1,
                          .bits = 1,
                          .palette = {0xFFFFFF, 0x000000},
                          .pixels = {0x0F, 0, 0, 0}}));
    // The palette keeps white at index 0 as stored. 0x0F sets pixels 4 to 7 to index 1, so pixel 0
    // is index 0 and shows white.
    EXPECT_FALSE(g.ReadByPlatform());
    EXPECT_EQ(g.ImageFormat(), ifBW);
    EXPECT_EQ(QuadToColor(g.Palette().palPalEntry[0]), 0xFFFFFFu);
    EXPECT_EQ(g.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(g.GetPixelIndex(7, 0), 1);
    EXPECT_EQ(g.GetPixel(0, 0), 0xFFFFFFu);
}

// A 12-byte header stores 3-byte palette entries, so the two entries take 6 bytes and the data
// starts at 14 + 12 + 6 = 32.
TEST(BmpVariants, ShortHeaderAndBitmapArrayPrefix) {
    std::vector<uint8_t> core = MakeBmp({.headerSize = 12,
                                         .width = 2,
                                         .height = 1,
                                         .bits = 1,
                                         .palette = {0x102030, 0x405060},
                                         .pixels = {0x40, 0, 0, 0}});
    // Bitmap-array header: the "BA" tag, a size, the offset of the next element and a zero screen
    // size, 14 bytes in all, followed by the whole core file.
    Bytes array;
    array.Text("BA").U32(40).U32(0).U32(0).Raw(core);
    // The array's offsets count from the start of the file.
    uint32_t offset = 14 + 14 + 12 + 6;
    // The offset is 14 for the array header plus the core file's own 32; the data-offset byte of
    // the embedded file header sits at 14 + 10.
    array[14 + 10] = uint8_t(offset);
    for (auto bytes : {core, std::vector<uint8_t>(array)}) {
        TBmpGraphic g;
        LoadBytes(g, bytes);
        EXPECT_FALSE(g.ReadByPlatform());
        EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{0x102030, 0x405060}));
    }
}

TEST(BmpVariants, ResolutionFromHeaderOnlyWhenItHasOne) {
    TBmpGraphic g;
    LoadBytes(g, MakeBmp({.width = 1,
                          .height = 1,
                          .xPelsPerMeter = 11811,
                          .yPelsPerMeter = 2835,
                          .pixels = {1, 2, 3, 0}}));
    // 11811 pels per metre times 0.0254 is about 300 dpi, and 2835 gives 72.
    EXPECT_EQ(g.XDpi(), 300);
    EXPECT_EQ(g.YDpi(), 72);

    // No resolution in the file: the screen resolution.
    LoadBytes(g, MakeBmp({.width = 1,
                          .height = 1,
                          .xPelsPerMeter = 0,
                          .yPelsPerMeter = -5,
                          .pixels = {1, 2, 3, 0}}));
    // Zero and negative values count as no resolution.
    EXPECT_EQ(g.XDpi(), ScreenDpi());
    EXPECT_EQ(g.YDpi(), ScreenDpi());

    // A 12-byte header has no resolution fields; the bytes at offset 38
    // (pixel data here) are not one.
    std::vector<uint8_t> pixels(32, 0);
    // With the pixel data at file offset 32, these bytes land at offset 38, where a 40-byte header
    // keeps the horizontal pels per metre. 0x2710 is 10000, about 254 dpi, and must not be taken
    // as a resolution.
    pixels[6] = 0x10;
    pixels[7] = 0x27;
    LoadBytes(g, MakeBmp({.headerSize = 12,
                          .width = 2,
                          .height = 8,
                          .bits = 1,
                          .palette = {0, 0xFFFFFF},
                          .pixels = pixels}));
    EXPECT_EQ(g.XDpi(), ScreenDpi());
}

TEST(BmpVariants, WrittenHeaderCarriesPelsPerMeterAndPalette) {
    TBmpGraphic g;
    TPalette pal = TPalette::Gray(16);
    g.NewImage(3, 2, ifGray4, &pal, 300, 72);
    std::memset(g.Bits(), 0x5A, g.ImageSize());
    std::vector<uint8_t> f = SaveBytes(g);
    // Three pixels at 4 bits need 2 bytes per row, padded to 4, so 8 data bytes follow the 54-byte
    // header and the 64 bytes of the 16-entry palette.
    ASSERT_EQ(f.size(), 54 + 16 * 4 + 8u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(f[2] | (f[3] << 8), int(f.size()));
    EXPECT_EQ(f[10] | (f[11] << 8), 54 + 64);
    auto u32 = [&](size_t at) {
        return uint32_t(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (f[at + 3] << 24));
    };
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(38), uint32_t(DpiToPelsPerMeter(300)));
    EXPECT_EQ(u32(42), uint32_t(DpiToPelsPerMeter(72)));
    // Offset 46 is the colours-used count; offsets 38 and 42 hold the resolutions in pels per
    // metre.
    EXPECT_EQ(u32(46), 16u);
    EXPECT_EQ(f[54 + 4 * 15], 255); // last grey entry, blue byte
}

// ---- PCX ----

TEST(PcxVariants, WriterEncoding) {
    // 64 equal bytes: a run of 63 and a single byte, prefixed only when it
    // could be mistaken for a count.
    for (auto [value, tail] : {std::pair{5, std::vector<uint8_t>{0xFF, 5, 5}},
                               std::pair{200, std::vector<uint8_t>{0xFF, 200, 0xC1, 200}}}) {
        // A run count has 0xC0 in its top bits and at most 63 below them, so 64 equal bytes become
        // 0xFF with the value, then one more byte. 5 is written bare, but 200 is 0xC0 or above and
        // needs the count 0xC1 in front.
        TPcxGraphic g;
        g.NewImage(64, 1, ifGray8);
        std::memset(g.Bits(), value, g.ImageSize());
        std::vector<uint8_t> f = SaveBytes(g);
        // The 128-byte header, the encoded line, then the marker 12 and 768 palette bytes.
        ASSERT_EQ(f.size(), 128 + tail.size() + 769);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 128 + long(tail.size())), tail);
        EXPECT_EQ(f[128 + tail.size()], 12);
        EXPECT_EQ(f[66], 64); // bytes per line
    }
}

TEST(PcxVariants, HeaderFieldsOfWrittenFile) {
    TPcxGraphic g;
    g.NewImage(5, 3, ifRGB24, nullptr, 300, 150);
    std::memset(g.Bits(), 0, g.ImageSize());
    std::vector<uint8_t> f = SaveBytes(g);
    // Manufacturer 10, version 5, 8 bits per plane and 3 planes. Offsets 8 and 10 hold the largest
    // x and y, one less than the width and height, and offsets 12 and 14 hold the resolutions.
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[1], 5);
    EXPECT_EQ(f[3], 8);
    EXPECT_EQ(f[65], 3);
    EXPECT_EQ(f[66] | (f[67] << 8), 6); // 5 rounded up to even
    EXPECT_EQ(f[8] | (f[9] << 8), 4);
    EXPECT_EQ(f[10] | (f[11] << 8), 2);
    EXPECT_EQ(f[12] | (f[13] << 8), 300);
    EXPECT_EQ(f[14] | (f[15] << 8), 150);
}

TEST(PcxVariants, TwoColourImageWithLightFirstEntryIsInverted) {
    TPalette whiteBlack;
    whiteBlack.palNumEntries = 2;
    whiteBlack.palPalEntry[0] = TRgbQuad{255, 255, 255, 0};
    TPcxGraphic g;
    g.NewImage(8, 1, ifBW, &whiteBlack);
    g.ScanLine(0)[0] = 0x0F; // white white white white black black black black
    // Each inverted byte is 0xC0 or above, so each is written as the count 0xC1 followed by the
    // byte.
    std::vector<uint8_t> f = SaveBytes(g);
    // Set bits are white; the padding byte that makes the line even is inverted too.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 132),
              (std::vector<uint8_t>{0xC1, 0xF0, 0xC1, 0xFF}));

    TPcxGraphic back;
    LoadBytes(back, f);
    EXPECT_EQ(Pixels(back), Pixels(g));
}

TEST(PcxVariants, PlaneLayoutsAndRunsAcrossLines) {
    // 1-bit × 4 planes, 8 × 1: plane p holds bit p of each pixel index.
    Bytes planar = PcxHeader(5, 1, 4, 8, 1, 2);
    // Header offset 16 holds the 16-entry palette of 3-byte entries; entry i has red i × 16, so
    // each index can be told apart.
    for (int i = 0; i < 16; ++i)
        planar[16 + 3 * size_t(i)] = uint8_t(i * 16); // red = index × 16
    // With 2 bytes per line, plane 0 gets 0x55, plane 1 gets 0x33, plane 2 gets 0x0F and plane 3
    // gets zero. Pixel 5 has its bits set only in 0x55 and 0x0F, which gives index 1 + 4 = 5.
    planar.List({0x55, 0x00, 0x33, 0x00, 0x0F, 0x00, 0x00, 0x00});
    TPcxGraphic g;
    LoadBytes(g, planar);
    ASSERT_EQ(g.ImageFormat(), ifColor4);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(g.GetPixelIndex(x, 0), x) << x;

    // 8 × 3 planes, 2 × 2: one run fills the green and blue planes of the
    // first line and the first red byte of the second.
    Bytes rgb = PcxHeader(5, 8, 3, 2, 2, 2);
    // Each line is 6 bytes: red, then green, then blue. 0xC5 repeats 7 five times: four fill the
    // first line's green and blue, the fifth is the second line's first red byte, and 30 is its
    // second red byte; the final 80 is not needed.
    rgb.List({10, 20, 0xC5, 7, 30, 40, 50, 60, 70, 80});
    LoadBytes(g, rgb);
    ASSERT_EQ(g.ImageFormat(), ifRGB24);
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{0x0A0707, 0x140707, 0x07283C, 0x1E3246}));
}

TEST(PcxVariants, ResolutionZeroKeepsScreenResolution) {
    Bytes f = PcxHeader(5, 1, 1, 8, 1, 2);
    f[12] = f[13] = f[14] = f[15] = 0;
    // A run of two 0xAA bytes fills the single 8-pixel line of 2 bytes.
    f.List({0xC2, 0xAA});
    TPcxGraphic g;
    LoadBytes(g, f);
    EXPECT_EQ(g.XDpi(), ScreenDpi());
    // Only the low byte of the horizontal resolution is set, so it reads as 200 while the vertical
    // one stays zero.
    f[12] = 200;
    LoadBytes(g, f);
    EXPECT_EQ(g.XDpi(), 200);
}

// ---- TGA ----

TEST(TgaVariants, ReadVariants) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> expected; // top row first
    };
    // The 3-byte id "id!" is skipped before the map. Pixel values 254 and 255 pick map entries 0
    // and 1, which are stored blue, green, red and so give red and green.
    Bytes mapped = TgaHeader(1, 1, 254, 4, 24, 2, 1, 8, 0, 3);
    mapped.List({'i', 'd', '!'}).List({0, 0, 255, 0, 255, 0, 9, 9, 9, 9, 9, 9}).List({254, 255});
    // Descriptor 0x20 stores the rows top first.
    Bytes topDownRle = TgaHeader(10, 0, 0, 0, 0, 2, 2, 24, 0x20);
    // A repeat packet of 3 pixels crosses into row 2, then one literal pixel.
    topDownRle.List({0x82, 1, 2, 3, 0x00, 4, 5, 6});
    Bytes pixels16 = TgaHeader(2, 0, 0, 0, 0, 2, 1, 16);
    // 16-bit pixels hold five bits per channel: 0x001F is full blue, scaled to 0xF8, and 0x7C00 is
    // full red.
    pixels16.List({0x1F, 0x00, 0x00, 0x7C});
    Bytes pixels32 = TgaHeader(2, 0, 0, 0, 0, 1, 1, 32);
    // The fourth byte, 4, is alpha and does not show in the pixel.
    pixels32.List({1, 2, 3, 4});
    Bytes grayRle = TgaHeader(11, 0, 0, 0, 0, 3, 1, 8);
    // 0x81 repeats 0x80 twice, then 0x00 carries one literal byte, 0x10.
    grayRle.List({0x81, 0x80, 0x00, 0x10});
    // A 15-bit colour map is skipped in 16-bit steps.
    Bytes skippedMap = TgaHeader(2, 1, 0, 2, 15, 1, 1, 24);
    // Two 15-bit entries at 2 bytes each take 4 bytes; then comes one pixel stored blue, green,
    // red as 7, 8, 9.
    skippedMap.List({1, 1, 1, 1}).List({7, 8, 9});
    const Case cases[] = {
        {"colour map at 254 with id field", mapped, {0xFF0000, 0x00FF00}},
        {"top-down RLE across rows", topDownRle, {0x030201, 0x030201, 0x030201, 0x060504}},
        {"16 bits", pixels16, {0x0000F8, 0xF80000}},
        {"32 bits", pixels32, {0x030201}},
        {"grey RLE", grayRle, {0x808080, 0x808080, 0x101010}},
        {"15-bit map skipped", skippedMap, {0x090807}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTgaGraphic g;
        LoadBytes(g, c.bytes);
        EXPECT_EQ(Pixels(g), c.expected);
    }
}

TEST(TgaVariants, WriterRefusesFourBitImagesBeforeWriting) {
    TTgaGraphic g;
    g.NewImage(2, 2, ifColor4);
    TMemoryStream stream;
    try {
        g.SaveToStream(stream);
        FAIL() << "no error";
    } catch (const ETgaError& e) {
        EXPECT_STREQ(e.what(), "TGA image must have 256 colors or true color");
    }
    // The refusal must come before any byte reaches the stream.
    EXPECT_EQ(stream.Size(), 0);
}

TEST(TgaVariants, WrittenHeaders) {
    TTgaGraphic g;
    g.NewImage(3, 2, ifColor8);
    std::memset(g.Bits(), 1, g.ImageSize());
    std::vector<uint8_t> f = SaveBytes(g);
    // An 18-byte header, 256 map entries of 3 bytes, then 6 one-byte pixels with no row padding.
    ASSERT_EQ(f.size(), 18 + 768 + 6u);
    // Map type 1 and image type 1; a map of 256 entries (0, 1 little-endian) at 24 bits; width 3,
    // height 2, 8 bits per pixel; descriptor 0, so rows are stored bottom first.
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 18),
              (std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0}));
    EXPECT_EQ(f[18 + 3 * 9 + 2], 255); // entry 9 (255, 85, 85) stored blue, green, red

    g.NewImage(3, 2, ifRGB24);
    f = SaveBytes(g);
    // 3 × 2 pixels of 3 bytes each follow the header, and there is no map.
    ASSERT_EQ(f.size(), 18 + 18u);
    EXPECT_EQ(f[1], 0);
    EXPECT_EQ(f[2], 2);
    EXPECT_EQ(f[16], 24);
}

// ---- header queries ----

TEST(CodecHeaderQuery, ReportsSizeAndDepth) {
    TempDir dir;
    TBmpGraphic bmp;
    bmp.NewImage(7, 5, ifColor4);
    bmp.SaveToFile(dir.File("a.bmp"));
    bmp.ReadInfo(dir.File("a.bmp"));
    EXPECT_EQ(bmp.InfoWidth(), 7);
    EXPECT_EQ(bmp.InfoHeight(), 5);
    EXPECT_EQ(bmp.InfoBitsPerPixel(), 4);

    // A variant only the fallback reader knows.
    WriteFileBytes(
        dir.File("b.bmp"),
        MakeBmp({.width = 3, .height = -9, .bits = 32, .pixels = std::vector<uint8_t>(108)}));
    // A top-down file with height -9 is reported as height 9; its 108 data bytes are 3 × 9 × 4.
    bmp.ReadInfo(dir.File("b.bmp"));
    EXPECT_EQ(bmp.InfoWidth(), 3);
    EXPECT_EQ(bmp.InfoHeight(), 9);
    EXPECT_EQ(bmp.InfoBitsPerPixel(), 32);

    TPcxGraphic pcx;
    pcx.NewImage(11, 4, ifRGB24);
    pcx.SaveToFile(dir.File("c.pcx"));
    pcx.ReadInfo(dir.File("c.pcx"));
    EXPECT_EQ(pcx.InfoWidth(), 11);
    EXPECT_EQ(pcx.InfoBitsPerPixel(), 24);

    // The first byte is 0 rather than the manufacturer byte 10, so the header is rejected.
    WriteFileBytes(dir.File("bad.pcx"), std::vector<uint8_t>(200, 0));
    try {
        pcx.ReadInfo(dir.File("bad.pcx"));
        FAIL() << "no error";
    } catch (const EGbmError& e) {
        EXPECT_STREQ(e.what(), "gbm_read_header failed.: not a PCX file");
    }
    EXPECT_THROW(pcx.ReadInfo(dir.File("missing.pcx")), EFOpenError);
}

TEST(CodecHeaderQuery, ReadsOnlyTheHeaderOfAHugeFile) {
    TempDir dir;
    std::string path = dir.File("huge.tga");
    WriteFileBytes(path, TgaHeader(2, 0, 0, 0, 0, 40000, 30000, 24));
    // Extends the file to 18 + 40000 × 30000 × 3 bytes without writing them; reading the whole
    // file would mean 3.6 GB.
    std::filesystem::resize_file(path, 3'600'000'018ull); // sparse
    TTgaGraphic tga;
    tga.ReadInfo(path);
    EXPECT_EQ(tga.InfoWidth(), 40000);
    EXPECT_EQ(tga.InfoHeight(), 30000);
    EXPECT_EQ(tga.InfoBitsPerPixel(), 24);
}

// ---- icons ----

TEST(IconVariants, PicksLargestEntryAndAppliesMask) {
    // Entry 1: 1 × 1, 24 bits. Entry 2: 2 × 2, 8 bits with a mask hiding the
    // top-right pixel.
    Bytes small;
    // 1×1 at 24 bits with its height stored doubled: one colour row padded to 4 bytes, then a
    // 4-byte mask row.
    small.U32(40).U32(1).U32(2).U16(1).U16(24).Fill(24, 0).List({1, 2, 3, 0}).List({0, 0, 0, 0});
    Bytes large;
    // 2×2 at 8 bits with stored height 4 and colours-used 2, followed by two palette entries, two
    // colour rows of 4 bytes and two mask rows of 4 bytes.
    large.U32(40).U32(2).U32(4).U16(1).U16(8).U32(0).U32(0).U32(0).U32(0).U32(2).U32(0);
    large.List({0, 0, 255, 0, 255, 0, 0, 0}); // red, blue
    large.List({0, 1, 0, 0, 1, 1, 0, 0});     // bottom row: red blue; top row: blue blue
    large.List({0, 0, 0, 0, 0x40, 0, 0, 0});  // mask: top row, x 1 transparent
    Bytes ico;
    ico.U16(0).U16(1).U16(2);
    // Each directory entry is 16 bytes after the 6-byte header, so the first image starts at 6 + 2
    // × 16 = 38 and the second right after it.
    ico.List({1, 1, 0, 0}).U16(1).U16(24).U32(uint32_t(small.Size())).U32(38);
    ico.List({2, 2, 0, 0})
        .U16(1)
        .U16(8)
        .U32(uint32_t(large.Size()))
        .U32(uint32_t(38 + small.Size()));
    ico.Raw(small).Raw(large);
    TIconGraphic g;
    LoadBytes(g, ico);
    EXPECT_EQ(g.ImageFormat(), ifRGB24);
    EXPECT_EQ(g.XDpi(), 96);
    // The 2×2 entry is chosen, and its masked top-right pixel reads as black.
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{0x0000FF, 0x000000, 0xFF0000, 0x0000FF}));
}

TEST(IconVariants, PngEntryComposedOverBlack) {
    std::vector<uint8_t> png =
        MakePngRgba(2, 2, {255, 0, 0, 255, 0, 200, 100, 0, 0, 0, 255, 255, 10, 20, 30, 255});
    Bytes ico;
    ico.U16(0)
        .U16(1)
        .U16(1)
        .List({2, 2, 0, 0})
        .U16(1)
        .U16(32)
        .U32(uint32_t(png.size()))
        .U32(22)
        .Raw(png);
    TIconGraphic g;
    LoadBytes(g, ico);
    // Composed over black: the pixel with alpha 0 becomes 0x000000, and pixels with alpha 255 keep
    // their colour.
    EXPECT_EQ(Pixels(g), (std::vector<uint32_t>{0xFF0000, 0x000000, 0x0000FF, 0x0A141E}));
    // The header query names the same entry without decoding it.
    TMemoryStream stream(ico.Data());
    const TIconInfo info = TIconGraphic::ReadInfo(stream);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 2);
    // The query reports 24 bits, although the directory entry says 32.
    EXPECT_EQ(info.bitsPerPixel, 24);
}
