/*
 * Tests for TPixelConverter. Make builds a converter from a ConverterSetup, and Convert runs one
 * line into an output buffer prefilled with 0xEE, so any target byte the converter leaves alone
 * still shows 0xEE. The first test is a table of scheme pairs, depths and sample counts. The
 * remaining tests cover 16-bit CMYK and 8-to-16 widening, pixel masks and planar sources, settings
 * and pairs that must be refused with exact messages, and palette building.
 */
#include "image/PixelConverter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumora;

namespace {

// Aggregate initialisation in the case tables fills these fields in declaration order: source,
// target, sourceBits, targetBits, sourceSamples, targetSamples, sourceOptions. Unlisted fields
// keep the 8-bit, three-sample, no-option defaults.
struct ConverterSetup {
    TColorScheme source, target;
    int sourceBits = 8, targetBits = 8, sourceSamples = 3, targetSamples = 3;
    uint8_t sourceOptions = 0;
};

// Passes every setup field to its setter, so each case gets a converter configured from scratch.
TPixelConverter Make(const ConverterSetup& s) {
    TPixelConverter c;
    c.SetSourceColorScheme(s.source);
    c.SetTargetColorScheme(s.target);
    c.SetSourceBitsPerSample(s.sourceBits);
    c.SetTargetBitsPerSample(s.targetBits);
    c.SetSourceSamplesPerPixel(s.sourceSamples);
    c.SetTargetSamplesPerPixel(s.targetSamples);
    c.SetSourceOptions(s.sourceOptions);
    return c;
}

std::vector<uint8_t> Convert(const ConverterSetup& s, const std::vector<uint8_t>& in, int count, uint8_t mask = 0xFF) {
    TPixelConverter c = Make(s);
    // Sized as pixels × target samples × bytes per sample, two bytes when the target is 16-bit and
    // one otherwise. The 0xEE fill is what "rgb to bgra leaves alpha" expects in the unwritten
    // alpha byte.
    std::vector<uint8_t> out(size_t(count * s.targetSamples * (s.targetBits == 16 ? 2 : 1)), 0xEE);
    // Holds one interleaved source buffer. The final ConvertLine argument of 1 matches this single
    // pointer, just as the planar test passes 3 with three plane pointers.
    const void* src[1] = {in.data()};
    c.ConvertLine(src, out.data(), count, mask, 1);
    return out;
}

} // namespace

// In the "cmyk" case, pixel 2 is C=255, M=0, Y=100, K=128. Blue is (255−100)(255−128)/255 =
// 19685/255 = 77, green is 255·127/255 = 127, and red is 0, giving {77, 127, 0}.
TEST(PixelConverter, RowConversions) {
    struct Case {
        const char* name;
        ConverterSetup setup;
        std::vector<uint8_t> in;
        int count;
        std::vector<uint8_t> out;
    } cases[] = {
        {"rgb to bgr", {schemeRGB, schemeBGR}, {1, 2, 3, 4, 5, 6}, 2, {3, 2, 1, 6, 5, 4}},
        {"bgr to bgr", {schemeBGR, schemeBGR}, {1, 2, 3}, 1, {1, 2, 3}},
        {"rgba to bgra keeps alpha", {schemeRGBA, schemeBGRA, 8, 8, 4, 4}, {1, 2, 3, 9}, 1, {3, 2, 1, 9}},
        {"rgb to bgra leaves alpha", {schemeRGB, schemeBGRA, 8, 8, 3, 4}, {1, 2, 3}, 1, {3, 2, 1, 0xEE}},
        // Big-endian 16-bit samples: 0xFFFF → 255, 0x8000 → 127, 0x0101 → 1.
        {"rgb16 swapped", {schemeRGB, schemeBGR, 16, 8, 3, 3, coNeedByteSwap}, {0xFF, 0xFF, 0x80, 0x00, 0x01, 0x01}, 1, {1, 127, 255}},
        // (255 − C)(255 − K)/255: C=M=Y=0, K=0 → white; C=255 → no red; K=128 → 127.
        {"cmyk", {schemeCMYK, schemeBGR, 8, 8, 4, 3}, {0, 0, 0, 0, 255, 0, 100, 128}, 2, {255, 255, 255, 77, 127, 0}},
        {"gray 8 to 8", {schemeGray, schemeGray, 8, 8, 1, 1}, {7, 200}, 2, {7, 200}},
        {"gray 16 to 8", {schemeGray, schemeGray, 16, 8, 1, 1, coNeedByteSwap}, {0x80, 0x00}, 1, {127}},
        {"gray+alpha 8", {schemeGrayAlpha, schemeGray, 8, 8, 2, 1}, {9, 1, 10, 2}, 2, {9, 10}},
        {"index copy", {schemeIndexed, schemeIndexed, 8, 8, 1, 1}, {0, 255, 17}, 3, {0, 255, 17}},
        // Lab at full lightness and neutral chroma is white; at zero lightness black.
        {"lab", {schemeLab, schemeBGR, 8, 8, 3, 3, coLabByteRange | coLabChromaOffset}, {255, 128, 128, 0, 128, 128}, 2, {255, 255, 255, 0, 0, 0}},
    };
    // Streaming the case name identifies which row of the table failed.
    for (const auto& c : cases) EXPECT_EQ(Convert(c.setup, c.in, c.count), c.out) << c.name;
}

// The samples are copied in host byte order and coNeedByteSwap is not set, so the converter reads
// them without swapping. With an RGB target, out[0..2] are red, green and blue.
TEST(PixelConverter, SixteenBitCmykAndWidening) {
    // 16-bit CMYK: 255 − (C + K − C×K div 65535) × 255 div 65535.
    uint16_t cmyk[4] = {0x8000, 0, 0xFFFF, 0x4000};
    std::vector<uint8_t> in(8);
    std::memcpy(in.data(), cmyk, 8);
    auto out = Convert({schemeCMYK, schemeRGB, 16, 8, 4, 3}, in, 1);
    auto expect = [](uint32_t c, uint32_t k) { return uint8_t(255 - (c + k - uint64_t(c) * k / 65535) * 255 / 65535); };
    EXPECT_EQ(out[0], expect(0x8000, 0x4000));
    EXPECT_EQ(out[1], expect(0, 0x4000));
    // Y = 0xFFFF makes c + k − c×k div 65535 equal 65535 whatever K is, so blue comes out as 255 −
    // 255 = 0.
    EXPECT_EQ(out[2], 0);

    // 8-bit samples widen to 16 as v × 65535 div 255.
    auto wide = Convert({schemeRGB, schemeRGB, 8, 16, 3, 3}, {255, 1, 0}, 1);
    uint16_t w[3];
    std::memcpy(w, wide.data(), 6);
    EXPECT_EQ(w[0], 65535);
    // For the middle sample, 1 × 65535 div 255 = 257. The widened samples are read back in host
    // order through memcpy.
    EXPECT_EQ(w[1], 257);
    EXPECT_EQ(w[2], 0);
}

TEST(PixelConverter, MaskSkipsPixelsAndPlanarSourcesAdvancePerPlane) {
    // Mask 0xAA converts pixels 0, 2, 4, 6; the others keep the target's bytes.
    std::vector<uint8_t> in(8);
    for (int i = 0; i < 8; ++i) in[size_t(i)] = uint8_t(i + 1);
    // 0xAA is binary 10101010, so the bits set are 7, 5, 3 and 1. Pixels 0, 2, 4 and 6 being the
    // converted ones means the mask's most significant bit stands for the first pixel.
    auto out = Convert({schemeGray, schemeGray, 8, 8, 1, 1}, in, 8, 0xAA);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 0xEE, 3, 0xEE, 5, 0xEE, 7, 0xEE}));

    // With planar input, each source pointer holds one sample for every pixel and advances by one
    // byte per pixel. RGB to BGR then writes blue, green, red for each pixel.
    TPixelConverter c = Make({schemeRGB, schemeBGR});
    uint8_t r[2] = {10, 11}, g[2] = {20, 21}, b[2] = {30, 31};
    const void* planes[3] = {r, g, b};
    uint8_t target[6];
    c.ConvertLine(planes, target, 2, 0xFF, 3);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 6), (std::vector<uint8_t>{30, 20, 10, 31, 21, 11}));
}

// Invalid depths and sample counts are refused by the setters themselves, while unsupported scheme
// pairs are refused only when a line is converted.
TEST(PixelConverter, RefusedSettingsAndPairs) {
    TPixelConverter c;
    EXPECT_THROW(c.SetSourceBitsPerSample(0), EColorConversionError);
    EXPECT_THROW(c.SetTargetBitsPerSample(17), EColorConversionError);
    // Five target samples are refused even with the default 8-bit depth. FAIL makes the test fail
    // if no exception is thrown.
    try {
        c.SetTargetSamplesPerPixel(5);
        FAIL();
    } catch (const EColorConversionError& e) {
        EXPECT_STREQ(e.what(), "Invalid pixel depth and target samples.");
    }
    try {
        c.SetSourceBitsPerSample(0);
    } catch (const EColorConversionError& e) {
        EXPECT_STREQ(e.what(), "Invalid color depth.");
    }

    uint8_t buf[16] = {};
    const void* src[1] = {buf};
    struct Case {
        ConverterSetup setup;
        const char* message;
    } cases[] = {
        {{schemeGray, schemeRGB, 8, 8, 1, 3}, "Indexed and non-indexed conversion not supported."},
        {{schemeRGB, schemeIndexed, 8, 8, 3, 1}, "Indexed and non-indexed conversion not supported."},
        {{schemeCMY, schemeRGB}, "Color conversion failed."},
        {{schemeRGB, schemeLab}, "Color conversion failed."},
        {{schemeGrayAlpha, schemeGray, 4, 4, 2, 1}, "Color conversion failed."},
    };
    // Make runs outside the try block, so these settings must pass the setters, and the error is
    // expected from ConvertLine. buf, zeroed, serves as both source and target for one pixel.
    for (const auto& k : cases) {
        TPixelConverter conv = Make(k.setup);
        try {
            // Uses the short form without mask or plane count.
            conv.ConvertLine(src, buf, 1);
            ADD_FAILURE() << k.message;
        } catch (const EColorConversionError& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
    }
    // Setting a value equal to the current one does not mark the settings changed.
    TPixelConverter fresh;
    fresh.SetSourceColorScheme(schemeRGB);
    fresh.SetTargetColorScheme(schemeBGR);
    fresh.ConvertLine(src, buf, 1);
    EXPECT_FALSE(fresh.SettingsChanged());
    fresh.SetSourceBitsPerSample(8);
    EXPECT_FALSE(fresh.SettingsChanged());
    fresh.SetSourceBitsPerSample(16);
    EXPECT_TRUE(fresh.SettingsChanged());
}

// At a 1-bit target, MakeGrayPalette(true) gives two entries running white then black. At 4 bits
// it gives 16 evenly spaced greys, a step of 255/15 = 17, so entry 1 has red 17.
TEST(PixelConverter, Palettes) {
    TPixelConverter c;
    c.SetTargetBitsPerSample(1);
    c.SetTargetSamplesPerPixel(1);
    TPalette bw = c.MakeGrayPalette(true);
    ASSERT_EQ(bw.palNumEntries, 2);
    EXPECT_EQ(bw.palPalEntry[0], (TRgbQuad{255, 255, 255, 0}));
    EXPECT_EQ(bw.palPalEntry[1], (TRgbQuad{0, 0, 0, 0}));
    c.SetTargetBitsPerSample(4);
    TPalette g4 = c.MakeGrayPalette(false);
    ASSERT_EQ(g4.palNumEntries, 16);
    EXPECT_EQ(g4.palPalEntry[1].rgbRed, 17);

    // Planar 8-bit map of 3 entries, source and target 8 bits: taken as is.
    uint8_t planar[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    c.SetSourceBitsPerSample(8);
    c.SetTargetBitsPerSample(8);
    // Planar8 takes three 3-byte planes. Entry 1 takes the second byte of each plane, 2, 5 and 8,
    // which appear here in the quad's field order as 8, 5, 2.
    TPalette p = c.MakeIndexedPalette(planar, 3, TColorMapLayout::Planar8);
    ASSERT_EQ(p.palNumEntries, 3);
    EXPECT_EQ(p.palPalEntry[1], (TRgbQuad{8, 5, 2, 0}));

    // A 2-bit map resampled to 16 entries: entry i takes source i × 3 div 15.
    uint8_t rgb[12] = {0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30};
    c.SetSourceBitsPerSample(2);
    c.SetTargetBitsPerSample(4);
    // Four source entries at 2 bits are stretched to 16 at 4 bits. Entry 4 takes source 12 div 15
    // = 0, entry 5 takes source 15 div 15 = 1 (value 10), and entry 15 takes source 45 div 15 = 3
    // (value 30).
    TPalette r = c.MakeIndexedPalette(rgb, 4, TColorMapLayout::Interleaved8x3);
    ASSERT_EQ(r.palNumEntries, 16);
    EXPECT_EQ(r.palPalEntry[4].rgbRed, 0);
    EXPECT_EQ(r.palPalEntry[5].rgbRed, 10);
    EXPECT_EQ(r.palPalEntry[15].rgbRed, 30);
}
