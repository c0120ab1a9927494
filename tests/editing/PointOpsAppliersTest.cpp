// Appliers and per-pixel operations against a plain per-pixel reference
// written from the formulas, plus hand-computed pixels and invariants.
#include "editing/Hls.h"
#include "editing/LookupTables.h"
#include "editing/PointOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <vector>

namespace lumora {
namespace {

// Channels are plain ints so the reference formulas can go below 0 or above 255 before they are
// clamped. The defaulted equality lets a single ASSERT compare whole pixels.
struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Unpacks the 32-bit colour from GetPixel, taking red from bits 16–23, green from 8–15 and blue
// from 0–7. For example, 0x00FF8000 gives {255, 128, 0}. Any bits above 23 are ignored.
Rgb Get(const TDibGraphic& img, int x, int y) {
    const uint32_t c = img.GetPixel(x, y);
    return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
}
// Writes one pixel through MakeColor and SetPixel. This is the slow path that every reference
// result goes through, never the appliers' own row walking.
void Put(TDibGraphic& img, int x, int y, Rgb c) {
    img.SetPixel(x, y, MakeColor(c.r, c.g, c.b));
}

// Fills an RGB24 image from an mt19937 seeded with seed, so every run sees the same pixels. Each
// pixel takes three draws in red, green, blue order and keeps the low byte of each.
std::unique_ptr<TDibGraphic> RandomImage(int w, int h, unsigned seed) {
    auto img = std::make_unique<TDibGraphic>();
    img->NewImage(w, h, ifRGB24);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(*img, x, y, {int(rng() & 255), int(rng() & 255), int(rng() & 255)});
    return img;
}

// Builds an RGB24 image of one colour, used where a test traces a single pixel by hand.
std::unique_ptr<TDibGraphic> Solid(int w, int h, Rgb c) {
    auto img = std::make_unique<TDibGraphic>();
    img->NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(*img, x, y, c);
    return img;
}

// Makes a second image through Assign, so the applier and the reference start from the same pixels
// and change them separately.
std::unique_ptr<TDibGraphic> Copy(const TDibGraphic& img) {
    auto c = std::make_unique<TDibGraphic>();
    c->Assign(&img);
    return c;
}

// Random contents for the three byte tables and the red wide table, all from one seeded generator.
// The wide entries fall in 0..510 (rng % 511), so BalanceFilter's reference meets values above 255
// and has to rescale them. The other wide tables are not filled here.
void RandomTables(TEditingState& st, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 256; ++i) {
        st.LUT_R[i] = uint8_t(rng());
        st.LUT_G[i] = uint8_t(rng());
        st.LUT_B[i] = uint8_t(rng());
        st.WideLUT_R[i] = uint16_t(rng() % 511);
    }
}

// Reference: the operation applied pixel by pixel through GetPixel/SetPixel.
void Reference(TDibGraphic& img, const std::function<Rgb(Rgb)>& f) {
    // Each pixel is read, passed to f and written back in place. f sees only that pixel, so the
    // order of the walk cannot change the result.
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            Put(img, x, y, f(Get(img, x, y)));
}

// ASSERT stops at the first differing pixel and prints its position and both colours. Inside this
// void helper it only returns from the helper, not from the test.
void ExpectSameImage(const TDibGraphic& a, const TDibGraphic& b, const char* what) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const Rgb p = Get(a, x, y), q = Get(b, x, y);
            ASSERT_TRUE(p == q) << what << " at " << x << "," << y << ": " << p.r << " " << p.g
                                << " " << p.b << " vs " << q.r << " " << q.g << " " << q.b;
        }
}

// Limits only the top end. A negative value passes through unchanged.
int Byte(int v) {
    return v > 255 ? 255 : v;
}

// Converts H, L and S back to RGB through HlsToRgb and limits each channel to at most 255.
Rgb FromHls(int h, int l, int s) {
    int r, g, b;
    HlsToRgb(h, l, s, r, g, b);
    return {Byte(r), Byte(g), Byte(b)};
}

// Widths: a single pixel, padded rows, unpadded rows (one run), odd tails.
const int Widths[] = {1, 5, 8, 13};

// Each case pairs an applier with a lambda written straight from its formula. Both run on copies
// of the same random image, and the results must match pixel for pixel at every width.
TEST(PointOpsAppliersTest, AppliersMatchThePerPixelReference) {
    TEditingState st;
    RandomTables(st, 7);
    // The aliases refer to the tables inside st, so the reference lambdas read the same entries
    // the appliers receive through st.
    const auto& R = st.LUT_R;
    const auto& G = st.LUT_G;
    const auto& B = st.LUT_B;
    const auto& W = st.WideLUT_R;
    struct Case {
        const char* name;
        std::function<void(TDibGraphic&)> fast;
        std::function<Rgb(Rgb)> ref;
    };
    const Case cases[] = {
        {"ColorFilter", [&](TDibGraphic& i) { ColorFilter(i, st); },
         [&](Rgb c) {
             // Each channel goes through its own byte table, with no mixing between channels.
             return Rgb{R[c.r], G[c.g], B[c.b]};
         }},
        {"NegColorFilter", [&](TDibGraphic& i) { NegColorFilter(i, st); },
         [&](Rgb c) {
             // The table is applied from the bright end. For example, red 0 reads R[255] and gives
             // 255 − R[255].
             return Rgb{255 - R[255 - c.r], 255 - G[255 - c.g], 255 - B[255 - c.b]};
         }},
        {"LuminanceFilter", [&](TDibGraphic& i) { LuminanceFilter(i, st); },
         [&](Rgb c) {
             const THls h = RgbToHls(c.r, c.g, c.b);
             // L runs 0..3600 and is scaled to a table index, then scaled back. For example, L =
             // 1800 gives index 1800·255/3600 = 127 after truncation, and the result is
             // G[127]·3600/255.
             return FromHls(h.H, G[std::min(255, h.L * 255 / 3600)] * 3600 / 255, h.S);
         }},
        {"SaturationFilter", [&](TDibGraphic& i) { SaturationFilter(i, st); },
         [&](Rgb c) {
             const THls h = RgbToHls(c.r, c.g, c.b);
             // Saturation is scaled to an index and passed through two tables in a chain, green
             // first and then blue, before being scaled back to 0..3600.
             return FromHls(h.H, h.L, B[G[std::min(255, h.S * 255 / 3600)]] * 3600 / 255);
         }},
        {"BalanceGammaFilter", [&](TDibGraphic& i) { BalanceGammaFilter(i, st); },
         [&](Rgb c) {
             // Each weight is truncated on its own. For example, grey 100 gives 30 + 60 + 10 =
             // 100.
             const int y = c.r * 3 / 10 + c.g * 6 / 10 + c.b / 10;
             // The original level is weighted by y and the table level by 255 − y, so bright
             // pixels keep their levels and dark ones take the curve.
             auto f = [&](int v) { return Byte(y * v / 255 + G[v] * (255 - y) / 255); };
             return Rgb{f(c.r), f(c.g), f(c.b)};
         }},
        {"BalanceFilter", [&](TDibGraphic& i) { BalanceFilter(i, st); },
         [&](Rgb c) {
             // All three channels read the red wide table, the only one RandomTables fills.
             int er = W[c.r], eg = W[c.g], eb = W[c.b];
             const int m = std::max({er, eg, eb});
             // When the largest entry is above zero, all three are scaled so that the largest
             // becomes 255. For example, 510, 255 and 0 become 255, 127 and 0. When all three are
             // zero they stay zero.
             if (m > 0) {
                 er = std::min(255, er * 255 / m);
                 eg = std::min(255, eg * 255 / m);
                 eb = std::min(255, eb * 255 / m);
             }
             // The balanced colour makes a round trip through HLS before blending, so any loss in
             // the conversion shows up in the expected result as well.
             const THls h = RgbToHls(er, eg, eb);
             const Rgb e = FromHls(h.H, h.L, h.S);
             const int y = std::min(255, c.r * 3 / 10 + c.g * 6 / 10 + c.b / 10);
             // Here the weights are the other way round: dark pixels keep v, and bright ones move
             // toward the balanced level ev.
             auto f = [&](int v, int ev) { return Byte((255 - y) * v / 255 + y * ev / 255); };
             return Rgb{f(c.r, e.r), f(c.g, e.g), f(c.b, e.b)};
         }},
        {"MultiplyRGB", [&](TDibGraphic& i) { MultiplyRGB(i); },
         [&](Rgb c) {
             // Squaring over 255 darkens every level except 0 and 255. For example, 128 becomes
             // 64.
             return Rgb{c.r * c.r / 255, c.g * c.g / 255, c.b * c.b / 255};
         }},
        {"MultiplyLuminance", [&](TDibGraphic& i) { MultiplyLuminance(i); },
         [&](Rgb c) {
             const THls h = RgbToHls(c.r, c.g, c.b);
             // Lightness squared over 3600 halves mid lightness, so 1800 becomes 900, while black
             // and white stay fixed.
             return FromHls(h.H, std::min(3600, h.L * h.L / 3600), h.S);
         }},
        {"UnWashMore", [&](TDibGraphic& i) { UnWashMore(i); },
         [&](Rgb c) {
             const THls h = RgbToHls(c.r, c.g, c.b);
             // The lightness comes from the grey of the smallest channel and is squared, then
             // recombined with the pixel's own hue and saturation.
             const int m = std::min({c.r, c.g, c.b});
             const int lm = RgbToHls(m, m, m).L;
             const Rgb n = FromHls(h.H, std::min(3600, lm * lm / 3600), h.S);
             // The result is the truncated average of the original pixel and the darkened one.
             return Rgb{(c.r + n.r) / 2, (c.g + n.g) / 2, (c.b + n.b) / 2};
         }},
        {"Negative", [&](TDibGraphic& i) { Negative(i); },
         [&](Rgb c) {
             return Rgb{255 - c.r, 255 - c.g, 255 - c.b};
         }},
        {"RgbMax", [&](TDibGraphic& i) { RgbMax(i); },
         [&](Rgb c) {
             const int m = std::max({c.r, c.g, c.b});
             return Rgb{m, m, m};
         }},
    };
    // Every case runs at every width on a new random image seeded from the width. SCOPED_TRACE
    // names the case and width in any failure.
    for (const Case& c : cases)
        for (int w : Widths) {
            SCOPED_TRACE(testing::Message() << c.name << " width " << w);
            auto fast = RandomImage(w, 7, unsigned(w) * 31);
            auto ref = Copy(*fast);
            c.fast(*fast);
            Reference(*ref, c.ref);
            ExpectSameImage(*fast, *ref, c.name);
        }
}

TEST(PointOpsAppliersTest, ColorFilterOnLargeImages) {
    // Large images are looked up two bytes at a time; odd widths leave a
    // last pixel per row, padded and unpadded rows are walked differently.
    TEditingState st;
    RandomTables(st, 11);
    for (int w : {301, 300}) {
        // With 240 rows, each row's last pixel and row ending are met many times.
        auto fast = RandomImage(w, 240, unsigned(w));
        auto ref = Copy(*fast);
        ColorFilter(*fast, st);
        Reference(*ref, [&](Rgb c) { return Rgb{st.LUT_R[c.r], st.LUT_G[c.g], st.LUT_B[c.b]}; });
        ExpectSameImage(*fast, *ref, "large ColorFilter");
    }
}

TEST(PointOpsAppliersTest, RowPaddingIsNotTouched) {
    TEditingState st;
    RandomTables(st, 3);
    auto img = RandomImage(5, 3, 1); // 15 bytes of pixels, 1 byte of padding per row
    for (int y = 0; y < 3; ++y)
        img->ScanLine(y)[15] = 0xA5;
    ColorFilter(*img, st);
    Negative(*img);
    LowRes(*img, 2);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(img->ScanLine(y)[15], 0xA5);
}

TEST(PointOpsAppliersTest, HandComputedPixels) {
    TEditingState st;
    // Dark grey through a gamma-200 green table, fading with brightness y = 100.
    SetGammaLUT(st, 200, chGreen); // entry 100 = 160
    auto img = Solid(2, 2, {100, 100, 100});
    BalanceGammaFilter(*img, st); // 100·100/255 + 160·155/255 = 39 + 97
    // All four pixels are the same, so checking one corner is enough.
    EXPECT_TRUE(Get(*img, 1, 1) == (Rgb{136, 136, 136}));

    // Balance with an identity wide table on grey 100: e = 255 everywhere,
    // (155·100)/255 + 100·255/255.
    auto grey = Solid(3, 1, {100, 100, 100});
    AutoBalance(*grey, st, TWhiteColor{255, 255, 255});
    // With no colour cast, e is 255 on every channel, so the result depends only on y.
    EXPECT_TRUE(Get(*grey, 0, 0) == (Rgb{160, 160, 160}));

    // Hue shift −600 turns red into magenta; +3600 turns nothing.
    auto red = Solid(2, 1, {255, 0, 0});
    ColorTuneHLS(*red, -600, 0, 0);
    EXPECT_TRUE(Get(*red, 0, 0) == (Rgb{255, 0, 255}));
    auto orange = Solid(2, 1, {255, 128, 0});
    // Three full turns of hue, 10800, bring the hue back to where it started.
    ColorTuneHLS(*orange, 3600 * 3, 0, 0);
    EXPECT_TRUE(Get(*orange, 1, 0) == (Rgb{255, 128, 0}));
    ColorTuneHLS(*orange, 0, 3600, 0); // lightness limited at 3600: white
    EXPECT_TRUE(Get(*orange, 1, 0) == (Rgb{255, 255, 255}));
    auto pure = Solid(1, 1, {200, 50, 50});
    ColorTuneHLS(*pure, 0, 0, -5000); // saturation limited at 0: grey of the same lightness
    // The lightness of (200, 50, 50) is (200 + 50) / 2 = 125, so removing all saturation leaves
    // grey 125.
    EXPECT_TRUE(Get(*pure, 0, 0) == (Rgb{125, 125, 125}));
}

// Hue runs 0..3600, with red at 0, green at 1200 and blue at 2400. Lightness and saturation also
// run 0..3600. Greys get hue 2400. For example, grey 128 gives L = 128·3600/255 = 1807.
TEST(PointOpsAppliersTest, HlsConversion) {
    struct Case {
        Rgb rgb;
        int h, l, s;
    };
    const Case cases[] = {
        {{255, 0, 0}, 0, 1800, 3600},     {{0, 255, 0}, 1200, 1800, 3600},
        {{0, 0, 255}, 2400, 1800, 3600},  {{128, 128, 128}, 2400, 1807, 0},
        {{255, 255, 255}, 2400, 3600, 0}, {{0, 0, 0}, 2400, 0, 0},
        {{255, 128, 0}, 301, 1800, 3600}, {{255, 0, 255}, 3000, 1800, 3600},
        {{60, 40, 20}, 300, 565, 1800},
    };
    for (const Case& c : cases) {
        const THls h = RgbToHls(c.rgb.r, c.rgb.g, c.rgb.b);
        EXPECT_EQ(h.H, c.h) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_EQ(h.L, c.l) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_EQ(h.S, c.s) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
    }
    // Every colour comes back through the round trip; greys may lose a level.
    int r, g, b;
    // Blue steps by 3 from an offset R % 3, so about a third of all colours are tried. Across the
    // reds, every residue of blue is covered.
    for (int R = 0; R < 256; ++R)
        for (int G = 0; G < 256; ++G)
            for (int B = R % 3; B < 256; B += 3) {
                const THls h = RgbToHls(R, G, B);
                HlsToRgb(h.H, h.L, h.S, r, g, b);
                if (R == G && G == B) {
                    // A grey may come back one level darker, but its three channels must stay
                    // equal.
                    ASSERT_TRUE(r == g && g == b && r <= R && r >= R - 1) << R;
                } else {
                    ASSERT_TRUE(r == R && g == G && b == B) << R << " " << G << " " << B;
                }
            }
}

// Each case expects LowRes(n) to keep the top n bits of every channel; 192 is the top two bits.
// The cases also expect n = 1 and n = 8 to give the same mask as 7.
TEST(PointOpsAppliersTest, PosterizeMasks) {
    const struct {
        int n;
        int mask;
    } cases[] = {{2, 192}, {3, 224}, {4, 240}, {5, 248}, {6, 252}, {7, 254}, {1, 254}, {8, 254}};
    for (const auto& c : cases) {
        // Every case uses seed 9, so all masks are checked against the same pixels.
        auto img = RandomImage(4, 2, 9);
        auto ref = Copy(*img);
        LowRes(*img, c.n);
        Reference(*ref, [&](Rgb p) { return Rgb{p.r & c.mask, p.g & c.mask, p.b & c.mask}; });
        ExpectSameImage(*img, *ref, "posterize");
    }
}

TEST(PointOpsAppliersTest, ZeroMapSqueezesOutUnusedLevels) {
    TEditingState st;
    // The levels in use per channel are red 10 and 200, green 50 and 60, and blue 0, 128 and 255.
    // They are renumbered 0, 1, 2 in rising order, so blue 255 becomes 2.
    auto img = Solid(4, 2, {10, 50, 255});
    Put(*img, 1, 0, {200, 50, 0});
    Put(*img, 2, 1, {200, 60, 128});
    ZeroMap(*img, st);
    EXPECT_TRUE(Get(*img, 0, 0) == (Rgb{0, 0, 2}));
    EXPECT_TRUE(Get(*img, 1, 0) == (Rgb{1, 0, 0}));
    EXPECT_TRUE(Get(*img, 2, 1) == (Rgb{1, 1, 1}));
    EXPECT_EQ(st.LUT_R[201], 2); // levels above the last used one count it
}

TEST(PointOpsAppliersTest, MaskRGB) {
    // The second pixel differs from the key only in blue, by one, which is enough to fall outside
    // the mask.
    auto img = Solid(3, 1, {10, 20, 30});
    Put(*img, 1, 0, {10, 20, 31});
    auto inverse = Copy(*img);
    MaskRGB(*img, 10, 20, 30, false);
    MaskRGB(*inverse, 10, 20, 30, true);
    EXPECT_TRUE(Get(*img, 0, 0) == (Rgb{255, 255, 255}));
    EXPECT_TRUE(Get(*img, 1, 0) == (Rgb{0, 0, 0}));
    EXPECT_TRUE(Get(*inverse, 0, 0) == (Rgb{0, 0, 0}));
    EXPECT_TRUE(Get(*inverse, 1, 0) == (Rgb{255, 255, 255}));
}

TEST(PointOpsAppliersTest, TableOperationsThroughV1ToV3) {
    TEditingState st;
    // Contrast −127 on every channel: a flat 127/128 grey, black included.
    auto img = RandomImage(6, 3, 5);
    Put(*img, 0, 0, {0, 0, 0});
    // V1 to V3 carry the red, green and blue parameters for the table operations that follow.
    st.V1 = st.V2 = st.V3 = -127;
    ContrastRGB(*img, st);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const Rgb p = Get(*img, x, y);
            ASSERT_TRUE((p.r == 127 || p.r == 128) && (p.g == 127 || p.g == 128) &&
                        (p.b == 127 || p.b == 128));
        }
    // Black comes out as 127, because under this table every level up to 127 maps to 127.
    EXPECT_TRUE(Get(*img, 0, 0) == (Rgb{127, 127, 127}));

    // A shift moves black like any other level.
    auto black = Solid(2, 1, {0, 0, 0});
    st.V1 = 20, st.V2 = 30, st.V3 = 40;
    ShiftRGB(*black, st);
    EXPECT_TRUE(Get(*black, 0, 0) == (Rgb{20, 30, 40}));

    // Equalizer with gain 0 leaves the image unchanged.
    auto eq = RandomImage(5, 2, 8);
    auto before = Copy(*eq);
    st.V1 = 127, st.V2 = 63, st.V3 = 0;
    ParametricEQ(*eq, st, -1);
    ExpectSameImage(*eq, *before, "eq gain 0");

    // Supress gamma applies the curve from the bright end: 255 − T[255 − v].
    auto sup = Solid(1, 1, {255, 191, 0});
    st.V1 = st.V2 = st.V3 = 200;
    // Blue 0 reads T[255] = 255 and comes out 0. Red 255 reads T[0] = 0 and comes out 255. So only
    // green moves.
    GammaSupress(*sup, st);
    EXPECT_TRUE(Get(*sup, 0, 0) == (Rgb{255, 127, 0})); // T[64] = 128

    // Hue-lightness-saturation: the third value is scaled from ±999 to ±3600.
    auto tune = Solid(1, 1, {200, 50, 50});
    st.V1 = 0, st.V2 = 0, st.V3 = -999;
    TuneHLS(*tune, st);
    // With saturation at −3600, the colour is left as grey of its own lightness, which is 125.
    EXPECT_TRUE(Get(*tune, 0, 0) == (Rgb{125, 125, 125}));
    st.V1 = INT_MIN, st.V2 = INT_MAX, st.V3 = INT_MIN; // out of range: limited, no overflow
    TuneHLS(*tune, st);
    EXPECT_TRUE(Get(*tune, 0, 0) == (Rgb{255, 255, 255}));
    // No result is checked. The call only has to complete with an extreme value and a black
    // reference.
    WhiteBalance(*tune, st, INT_MAX, TWhiteColor{0, 0, 0});
}

TEST(PointOpsAppliersTest, WhiteBalanceFromTheWhiteReference) {
    TEditingState st;
    auto img = Solid(2, 1, {100, 100, 100});
    WhiteBalance(*img, st, 0, TWhiteColor{200, 255, 255});
    // 127·(255 − 200) = 6985, and 6985 div 255 = 27. Green and blue already sit at 255, so they
    // get 0.
    EXPECT_EQ(st.V1, 27); // 127·55 div 255
    EXPECT_EQ(st.V2, 0);
    EXPECT_TRUE(Get(*img, 0, 0) == (Rgb{121, 100, 100})); // factor 1.21 on red
    auto auto_ = Solid(2, 1, {100, 100, 100});
    AutoWhite(*auto_, st, TWhiteColor{200, 254, 255}); // 127 − W div 2: 27, 0, 0
    EXPECT_TRUE(Get(*auto_, 0, 0) == (Rgb{121, 100, 100}));
}

TEST(PointOpsAppliersTest, TwoImageOperations) {
    TEditingState st;
    auto img = RandomImage(7, 3, 2);
    Duplicate(*img, st);
    // The copy in st.Buffer equals the image, so the difference is 0 everywhere, which comes out
    // as 127. This means cmDifference is offset by 127.
    ASSERT_TRUE(CombineWithBuffer(*img, st, cmDifference));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_TRUE(Get(*img, x, y) == (Rgb{127, 127, 127}));

    auto a = Solid(2, 1, {200, 10, 0});
    Put(*a, 1, 0, {255, 128, 60});
    auto b = Solid(2, 1, {100, 20, 255});
    Put(*b, 1, 0, {0, 128, 200});
    Duplicate(*a, st);
    const struct {
        TCombineMode mode;
        Rgb first, second;
    } cases[] = {
        {cmMultiply, {78, 0, 0}, {0, 64, 47}},        {cmMinimum, {100, 10, 0}, {0, 128, 60}},
        {cmMaximum, {200, 20, 255}, {255, 128, 200}}, {cmDifference, {27, 137, 255}, {0, 127, 255}},
        {cmSubtract, {0, 10, 255}, {0, 0, 140}},
    };
    for (const auto& c : cases) {
        auto img2 = Copy(*b);
        ASSERT_TRUE(CombineWithBuffer(*img2, st, c.mode));
        EXPECT_TRUE(Get(*img2, 0, 0) == c.first) << c.mode;
        EXPECT_TRUE(Get(*img2, 1, 0) == c.second) << c.mode;
    }
    uint64_t sum = 0;
    ASSERT_TRUE(MeasureDifference(*b, st, sum));
    // The sum is taken over the squared per-channel differences between the image and the buffer,
    // across both pixels.
    EXPECT_EQ(sum, 100u * 100 + 10 * 10 + 255 * 255 + 255 * 255 + 0 + 140 * 140);
    EXPECT_TRUE(Get(*b, 0, 0) == (Rgb{100, 20, 255})); // measuring leaves the image alone

    // Size or depth mismatch: nothing happens.
    auto other = Solid(3, 1, {1, 2, 3});
    EXPECT_FALSE(CombineWithBuffer(*other, st, cmMaximum));
    EXPECT_FALSE(MeasureDifference(*other, st, sum));
    EXPECT_TRUE(Get(*other, 0, 0) == (Rgb{1, 2, 3}));
    TDibGraphic gray;
    gray.NewImage(2, 1, ifGray8);
    EXPECT_FALSE(CombineWithBuffer(gray, st, cmMaximum));
    TEditingState empty;
    EXPECT_FALSE(CombineWithBuffer(*b, empty, cmMinimum));
}

TEST(PointOpsAppliersTest, DuplicateAndSwap) {
    TEditingState st;
    auto img = Solid(2, 2, {1, 2, 3});
    // The state is new, so there is no buffer to exchange with.
    EXPECT_FALSE(Swap(*img, st)); // nothing to exchange with: the image stays
    EXPECT_TRUE(Get(*img, 0, 0) == (Rgb{1, 2, 3}));

    TDibGraphic gray;
    gray.NewImage(2, 2, ifGray8);
    std::fill(gray.Bits(), gray.Bits() + gray.ImageSize(), uint8_t(90));
    // A Gray8 source is stored in the buffer as RGB24, with each grey level copied into all three
    // channels.
    Duplicate(gray, st);
    ASSERT_EQ(st.Buffer->ImageFormat(), ifRGB24);
    EXPECT_TRUE(Get(*st.Buffer, 1, 1) == (Rgb{90, 90, 90}));
    ASSERT_TRUE(Swap(*img, st));
    EXPECT_TRUE(Get(*img, 0, 0) == (Rgb{90, 90, 90}));
    EXPECT_TRUE(Get(*st.Buffer, 0, 0) == (Rgb{1, 2, 3}));
}

TEST(PointOpsAppliersTest, ScreenGamma) {
    TEditingState st;
    TDibGraphic gray;
    gray.NewImage(3, 1, ifGray8);
    std::fill(gray.Bits(), gray.Bits() + gray.ImageSize(), uint8_t(64));
    DoGamma(gray, st, 200);
    ASSERT_EQ(gray.ImageFormat(), ifRGB24);
    // 64 through a gamma-200 curve gives 128, the same entry the table test checks.
    EXPECT_TRUE(Get(gray, 2, 0) == (Rgb{128, 128, 128}));

    TDibGraphic bw;
    bw.NewImage(8, 1, ifBW);
    bw.Bits()[0] = 0x5A;
    // A one-bit image keeps both its format and its bits.
    DoGamma(bw, st, 200);
    EXPECT_EQ(bw.ImageFormat(), ifBW);
    EXPECT_EQ(bw.Bits()[0], 0x5A);
}

// The gamma searches end near the target mean and leave a per-channel
// table mapping of the original (equal inputs give equal outputs).
void ExpectTableMapping(const TDibGraphic& before, const TDibGraphic& after) {
    // −1 marks an input level not yet seen. The first output met for each level on each channel is
    // recorded, and every later pixel with that level must give the same output.
    int map[3][256];
    std::fill(&map[0][0], &map[0][0] + 3 * 256, -1);
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x) {
            const Rgb p = Get(before, x, y), q = Get(after, x, y);
            const int in[3] = {p.r, p.g, p.b}, out[3] = {q.r, q.g, q.b};
            for (int c = 0; c < 3; ++c) {
                if (map[c][in[c]] < 0) map[c][in[c]] = out[c];
                ASSERT_EQ(map[c][in[c]], out[c]);
            }
        }
}

TEST(PointOpsAppliersTest, GammaConformance) {
    TEditingState st;
    auto img = RandomImage(16, 16, 4);
    auto original = Copy(*img);
    // Each of V1 to V3 is the target mean for one channel.
    st.V1 = 160, st.V2 = 90, st.V3 = 400; // blue target limited to 255: the gamma runs out first
    DoConformGammaRGB(*img, st);
    ExpectTableMapping(*original, *img);
    long sums[3] = {0, 0, 0};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgb p = Get(*img, x, y);
            sums[0] += p.r, sums[1] += p.g, sums[2] += p.b;
        }
    // 16 × 16 = 256 pixels, so dividing each sum by 256.0 gives the channel mean.
    EXPECT_NEAR(sums[0] / 256.0, 160, 3.5);
    EXPECT_NEAR(sums[1] / 256.0, 90, 3.5);
    EXPECT_NEAR(sums[2] / 256.0, 190,
                5); // stops at gamma 291: 255 / (1 + 1 / 2.91) on uniform noise

    auto dark = Solid(4, 4, {40, 40, 40});
    Put(*dark, 0, 0, {200, 10, 90});
    st.V1 = 90;
    // Only V1 is used as the target, and it is compared against the mean luminance with weights
    // 30/60/10.
    DoConformGamma(*dark, st);
    long ysum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const Rgb p = Get(*dark, x, y);
            ysum += (30 * p.r + 60 * p.g + 10 * p.b) / 100;
        }
    EXPECT_LT(std::abs(int(ysum / 16) - 90), 3);
    // The two pixels compared both start as (40, 40, 40), so they must come out equal.
    EXPECT_TRUE(Get(*dark, 1, 1).r == Get(*dark, 3, 3).r);
}

} // namespace
} // namespace lumora
