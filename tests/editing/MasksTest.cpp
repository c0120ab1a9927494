/*
 * Checks the mask routines, which blend the picture with the editing state's Buffer by a per-pixel
 * weight. Reference code here rebuilds each composite from the HLS routines and lookup tables, and
 * the results must match byte for byte. Other tests cover refusal when the buffer is missing or of
 * another size, the grayscale and colour-box masks, and banded runs that must give the same bytes
 * as one thread.
 */
#include "editing/Masks.h"

#include "editing/Hls.h"
#include "editing/LookupTables.h"

#include "common/ParallelRows.h"

#include "FilterTestImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace lumora {
namespace {

using test::FromBytes;
using test::PhotoLikeBytes;
using test::RandomBytes;
using test::TBytes;
using test::ToBytes;
using test::UniformBytes;

// Reference formulas, pixel by pixel, straight from the HLS routines.
int Y(const TBytes& b, int x, int y) {
    // Byte 2 is red and byte 0 blue, as the RgbToHls calls show; each term is cut to an integer on
    // its own.
    return b.At(x, y, 2) * 3 / 10 + b.At(x, y, 1) * 6 / 10 + b.At(x, y, 0) / 10;
}
int Contrast(const TBytes& b, int x, int y) {
    const THls c = RgbToHls(b.At(x, y, 2), b.At(x, y, 1), b.At(x, y, 0));
    // |L − S| on the 0..3600 scale is mapped to 0..255 and capped at 255.
    return std::min(255, std::abs(c.L - c.S) * 255 / 3600);
}
int Mixed(int p, int q, int w) {
    // Weight 99 keeps p and 0 keeps q; in between, for example p = 200, q = 100, w = 40 gives 80 +
    // 59 = 139.
    return w >= 99 ? p : w == 0 ? q : p * w / 99 + q * (99 - w) / 99;
}

TBytes Reference(TMaskKind kind, const TBytes& pic, const TBytes& buf, int gamma, int mix) {
    TEditingState st;
    // Shadows and highlights use a gamma curve in the green table; midtones and contrast use the
    // midtone curve.
    if (kind == TMaskKind::Shadows || kind == TMaskKind::Highlights)
        SetGammaLUT(st, gamma, chGreen);
    else
        SetMidToneLUT(st, gamma);
    TBytes out = pic;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            int f;
            if (kind == TMaskKind::Contrast) {
                // Contrast mixes with 99 − mix, while the other kinds use mix as given.
                const int c = Mixed(Contrast(pic, x, y), Contrast(buf, x, y), 99 - mix);
                // The level is folded around 127: 127 stays 127, while 0 and 255 both give index
                // 0.
                f = st.LUT_G[std::max(0, 127 - std::abs(c - 127))];
            } else {
                const int v = Mixed(Y(pic, x, y), Y(buf, x, y), mix);
                // Shadows read the table at 255 − v, so darker pixels get larger indices.
                f = kind == TMaskKind::Shadows ? st.LUT_G[255 - v]
                    : kind == TMaskKind::Highlights
                        ? st.LUT_G[v]
                        : st.LUT_G[std::max(0, 127 - std::abs(v - 127))];
            }
            for (int c = 0; c < 3; ++c) {
                const int p = pic.At(x, y, c), b = buf.At(x, y, c);
                // Shadows and highlights weigh the picture by f / 255 and the buffer by the rest.
                // Midtones and contrast use f / 127 and are capped at 255.
                out.Ref(x, y, c) =
                    uint8_t(kind == TMaskKind::Shadows || kind == TMaskKind::Highlights
                                ? f * p / 255 + b * (255 - f) / 255
                                : std::min(255, f * p / 127 + (127 - f) * b / 127));
            }
        }
    return out;
}

TEST(Masks, CompositesMatchTheirFormulas) {
    const TBytes pic = RandomBytes(23, 17, 11), buf = RandomBytes(23, 17, 12);
    struct Case {
        TMaskKind kind;
        int gamma, mix;
    };
    const Case cases[] = {
        {TMaskKind::Shadows, 100, 99},    {TMaskKind::Shadows, 37, 0},
        {TMaskKind::Highlights, 250, 40}, {TMaskKind::Midtones, 150, 99},
        {TMaskKind::Midtones, 400, 12},   {TMaskKind::Contrast, 150, 99},
        {TMaskKind::Contrast, 60, 0},     {TMaskKind::Contrast, 150, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.gamma << " " << c.mix);
        auto image = FromBytes(pic);
        TEditingState st;
        st.Buffer = FromBytes(buf);
        // MaskComposite returns true once a buffer of the picture's size is present.
        ASSERT_TRUE(MaskComposite(*image, st, c.kind, c.gamma, c.mix));
        EXPECT_EQ(ToBytes(*image), Reference(c.kind, pic, buf, c.gamma, c.mix));
    }
}

TEST(Masks, MidtonesOfWhiteUsesEntryZero) {
    auto image = FromBytes(UniformBytes(2, 2, 255, 255, 255));
    TEditingState st;
    st.Buffer = FromBytes(UniformBytes(2, 2, 10, 20, 30));
    // White gives level 255, which folds to index max(0, −1) = 0.
    ASSERT_TRUE(MaskComposite(*image, st, TMaskKind::Midtones, 150, 99));
    // Entry 0 is 0: the buffer alone.
    EXPECT_EQ(ToBytes(*image), ToBytes(*st.Buffer));
}

TEST(Masks, RefuseWhenTheBufferDoesNotMatch) {
    const TBytes pic = RandomBytes(8, 8, 1);
    TEditingState st;
    auto image = FromBytes(pic);
    EXPECT_FALSE(MaskComposite(*image, st, TMaskKind::Shadows, 100, 99)); // no buffer
    st.Buffer = FromBytes(RandomBytes(8, 9, 2));
    // A buffer one row taller is refused by every mask, and the picture keeps its bytes.
    EXPECT_FALSE(MaskComposite(*image, st, TMaskKind::Midtones, 100, 99));
    EXPECT_FALSE(MaskGrayscale(*image, st));
    EXPECT_FALSE(DoColorMask(*image, st, TColorBox::Unpack(0, 0, 0), false));
    EXPECT_EQ(ToBytes(*image), pic);
    // A palette picture of the buffer's size is brought to 24 bits.
    auto indexed = std::make_unique<TDibGraphic>();
    indexed->NewImage(8, 9, ifGray8);
    std::memset(indexed->Bits(), 7, indexed->ImageSize());
    // Ok2ComputeFull accepts the palette picture because its size matches the buffer, and converts
    // it to RGB24.
    EXPECT_TRUE(Ok2ComputeFull(*indexed, st));
    EXPECT_EQ(indexed->ImageFormat(), ifRGB24);
}

TEST(Masks, GrayscaleTakesBufferColourOnPictureLightness) {
    const TBytes pic = RandomBytes(19, 7, 21), buf = RandomBytes(19, 7, 22);
    auto image = FromBytes(pic);
    TEditingState st;
    st.Buffer = FromBytes(buf);
    ASSERT_TRUE(MaskGrayscale(*image, st));
    TBytes expect = pic;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const THls b = RgbToHls(buf.At(x, y, 2), buf.At(x, y, 1), buf.At(x, y, 0));
            const THls p = RgbToHls(pic.At(x, y, 2), pic.At(x, y, 1), pic.At(x, y, 0));
            uint8_t out[3];
            // The expected colour takes the buffer's hue and saturation with the picture's
            // lightness.
            HlsToPixel(b.H, p.L, b.S, out);
            for (int c = 0; c < 3; ++c)
                expect.Ref(x, y, c) = out[c];
        }
    EXPECT_EQ(ToBytes(*image), expect);
}

TEST(Masks, ColourBoxMasks) {
    const TBytes pic = RandomBytes(31, 9, 31), buf = RandomBytes(31, 9, 32);
    // Reds: hue 0 ± 300, lightness 1800 ± 1200, saturation 3000 ± 1500.
    const int v1 = 300 * 65536 + 0, v2 = 1200 * 65536 + 1800, v3 = 1500 * 65536 + 3000;
    // Unpack reads each value as half-width × 65536 + centre, as DH = 300 and L0 = 1800 show.
    const TColorBox box = TColorBox::Unpack(v1, v2, v3);
    EXPECT_EQ(box.DH, 300);
    EXPECT_EQ(box.L0, 1800);
    for (bool foreground : {false, true}) {
        auto image = FromBytes(pic);
        TEditingState st;
        st.Buffer = FromBytes(buf);
        ASSERT_TRUE(DoColorMask(*image, st, box, foreground));
        auto mask = FromBytes(pic);
        MaskColors(*mask, box, foreground);
        TBytes expect = pic, expectMask = pic;
        int inside = 0;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                const THls c = RgbToHls(pic.At(x, y, 2), pic.At(x, y, 1), pic.At(x, y, 0));
                const bool in = box.Holds(c.H, c.L, c.S);
                inside += in;
                // The hue centre is 0, so the hue distance is H itself.
                const int64_t dh = c.H, dl = c.L - 1800, ds = c.S - 3000;
                // Pixels inside the box take the full weight 255; outside, the weight grows with
                // the squared distance from the centre and is capped at 255.
                int o = in ? 255
                           : int(std::min<int64_t>(255,
                                                   (dh * dh + dl * dl + ds * ds) * 255 / 38880000));
                // The foreground mask reverses the weight, so the inside keeps the picture instead
                // of the buffer.
                if (foreground) o = 255 - o;
                for (int k = 0; k < 3; ++k) {
                    expect.Ref(x, y, k) =
                        uint8_t((255 - o) * pic.At(x, y, k) / 255 + o * buf.At(x, y, k) / 255);
                    // The mask picture is white where the box test differs from the foreground
                    // flag, and black elsewhere.
                    expectMask.Ref(x, y, k) = in != foreground ? 255 : 0;
                }
            }
        // At least one pixel must fall in the box, or the inside branch would go untested.
        EXPECT_GT(inside, 0);
        EXPECT_EQ(ToBytes(*image), expect);
        EXPECT_EQ(ToBytes(*mask), expectMask);
    }
}

// Large pictures run in row bands; each mask must give the same bytes as on
// one thread, also for a band count that does not divide the rows.
TEST(Masks, BandsGiveTheSameBytesAsOneThread) {
    // The picture is just large enough for the routines to split the work into row bands.
    const int w = 1031, h = 1027; // just above the one-thread limit
    ASSERT_GE(int64_t(w) * h, ParallelRowsMinPixels);
    const TBytes pic = PhotoLikeBytes(w, h, 41), buf = RandomBytes(w, h, 42);
    const TColorBox box = TColorBox::Unpack(300 << 16, (1200 << 16) | 1800, (1500 << 16) | 3000);
    using TRun = std::function<bool(TDibGraphic&, TEditingState&, int)>;
    auto composite = [](TMaskKind kind) {
        return TRun([kind](TDibGraphic& im, TEditingState& st, int n) {
            return MaskComposite(im, st, kind, 150, 40, n);
        });
    };
    const std::pair<const char*, TRun> masks[] = {
        {"shadows", composite(TMaskKind::Shadows)},
        {"highlights", composite(TMaskKind::Highlights)},
        {"midtones", composite(TMaskKind::Midtones)},
        {"contrast", composite(TMaskKind::Contrast)},
        {"grayscale",
         [](TDibGraphic& im, TEditingState& st, int n) { return MaskGrayscale(im, st, n); }},
        {"backcolors", [&](TDibGraphic& im, TEditingState& st,
                           int n) { return DoColorMask(im, st, box, false, n); }},
        {"forecolors", [&](TDibGraphic& im, TEditingState& st,
                           int n) { return DoColorMask(im, st, box, true, n); }},
        {"hls foreground",
         [&](TDibGraphic& im, TEditingState&, int n) {
             MaskColors(im, box, false, n);
             return true;
         }},
        {"hls background",
         [&](TDibGraphic& im, TEditingState&, int n) {
             MaskColors(im, box, true, n);
             return true;
         }},
    };
    for (const auto& [name, run] : masks) {
        auto result = [&](int threads) {
            auto image = FromBytes(pic);
            TEditingState st;
            st.Buffer = FromBytes(buf);
            EXPECT_TRUE(run(*image, st, threads));
            return ToBytes(*image);
        };
        SCOPED_TRACE(name);
        const TBytes single = result(1);
        // Each mask must change the picture, or the equal results below would prove nothing.
        EXPECT_NE(single, pic);
        EXPECT_EQ(result(0), single); // the machine's cores
        // Three bands do not divide the 1027 rows, so the uneven last band is covered.
        EXPECT_EQ(result(3), single);
    }
}

} // namespace
} // namespace lumora
