/*
 * Checks the image transforms: the negative filter, the base transform that refuses to run, and
 * the base graphic class with its byte-swap helpers. The negative filter is tested on three
 * layouts. Grey buffers are inverted byte for byte. 24-bit pixels are inverted per channel.
 * Palette images keep their indices and get an inverted palette, written to a separate
 * destination.
 */
#include "image/GraphicX.h"
#include "image/ImageTransform.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumora;

TEST(NegativeTransform, InvertsEachFormatItsOwnWay) {
    // Grey and black-and-white: every byte of the row, padding included.
    TDibGraphic gray;
    gray.NewImage(3, 2, ifGray8);
    // The fill covers ImageSize, so the row padding bytes get 0x10 as well and must come out
    // inverted too.
    std::memset(gray.Bits(), 0x10, gray.ImageSize());
    std::vector<int> progress;
    TNegativeTransform negative;
    negative.SetOnProgress([&](int p) { progress.push_back(p); });
    negative.Apply(gray);
    // 255 − 0x10 = 0xEF, checked over the whole buffer, padding included.
    for (size_t i = 0; i < gray.ImageSize(); ++i) ASSERT_EQ(gray.Bits()[i], 0xEF);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    // Neighbouring progress reports must differ, so the same percentage is never sent twice in a
    // row.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_NE(progress[i], progress[i - 1]);

    // 24-bit: 255 − v per channel; padding left alone.
    TDibGraphic rgb;
    rgb.NewImage(1, 1, ifRGB24);
    uint8_t* p = rgb.ScanLine(0);
    // A 1×1 RGB24 row has three colour bytes; p[3] is row padding, marked with 7 to show it stays
    // untouched.
    p[0] = 0, p[1] = 100, p[2] = 255, p[3] = 7;
    negative.Apply(rgb);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 155);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 7);

    // Colour palettes: the palette is inverted, the indices stay.
    TPalette pal = DefaultPalette(ifColor4);
    TDibGraphic c4;
    c4.NewImage(2, 1, ifColor4, &pal, 72, 72);
    c4.ScanLine(0)[0] = 0x1F;
    TDibGraphic dest;
    // ApplyOnDest writes into a separate image; the checks below show the index byte, the DPI and
    // the untouched source palette.
    negative.ApplyOnDest(c4, dest);
    EXPECT_EQ(dest.ScanLine(0)[0], 0x1F);
    EXPECT_EQ(dest.Palette().palPalEntry[1], (TRgbQuad{255, 255, 85, 0}));
    EXPECT_EQ(dest.XDpi(), 72);
    EXPECT_EQ(c4.Palette().palPalEntry[1], pal.palPalEntry[1]);  // source untouched
}

TEST(ImageTransform, BaseRefusesWithMethodAndClassName) {
    TImageTransform t;
    TDibGraphic a;
    a.NewImage(1, 1, ifRGB24);
    try {
        // Apply is called, yet the error names ApplyOnDest, so the base Apply reaches ApplyOnDest
        // and fails there.
        t.Apply(a);
        FAIL();
    } catch (const EZudeveraError& e) {
        EXPECT_STREQ(e.what(), "Method \"ApplyOnDest\" not implemented for TImageTransform class");
    }
}

TEST(GraphicX, BaseCannotLoadAndClearsProperties) {
    TGraphicX x;
    TMemoryStream s(std::vector<uint8_t>(100, 1));
    EXPECT_FALSE(x.CanLoad(s));
    EXPECT_FALSE(x.CanLoad(std::string("/nonexistent/file.psd")));
    EXPECT_FALSE(x.ReadImageProperties(s));
    EXPECT_FLOAT_EQ(x.ImageProperties().fileGamma, 1.0f);
    uint16_t words[2] = {0x1234, 0xABCD};
    // Swaps the two bytes of each of the 2 words in place; SwapLong reverses all four bytes of one
    // value.
    SwapShort(words, 2);
    EXPECT_EQ(words[0], 0x3412);
    EXPECT_EQ(words[1], 0xCDAB);
    EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);
}
