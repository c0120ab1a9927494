/*
 * Exercises TDibGraphic, the in-memory bottom-up bitmap, and the helpers around it. These are
 * format tables, row stride and header fields, default palettes, packed and 24-bit pixel access,
 * nearest-colour matching with its cache, resolution conversion, copying and moving rasters, the
 * ImageGuard size checks, and multi-frame loading through a small test format. ErrorOf turns a
 * thrown exception into its message, so the tests compare exact texts. Two tests change the global
 * pixel limit with SetMaxImagePixels and set DefaultMaxImagePixels back at their end, so the tests
 * that follow see the default.
 */
#include "image/DibGraphic.h"
#include "image/ImageGuard.h"
#include "image/RgbToPaletteConverter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumora;

namespace {

// Runs f and returns the what() text of any std::exception it throws, or (no error) when it
// returns, so a missing throw shows as a text mismatch; exceptions of other types pass through.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// Format numbers run from 0 to 5; 6 is out of range, so it gets an empty text and FormatBitCount
// refuses it.
TEST(ImageFormat, TextsBitCountsAndPlatformDepths) {
    const char* texts[] = {"B/W", "4bpp gray", "8bpp gray", "4bpp color", "8bpp color", "24bpp color", ""};
    const int bits[] = {1, 4, 8, 4, 8, 24};
    for (int f = 0; f <= 6; ++f) {
        EXPECT_EQ(ImageFormatText(f), texts[f]);
        if (f <= 5) {
            EXPECT_EQ(FormatBitCount(f), bits[f]);
        }
    }
    EXPECT_EQ(ErrorOf([] { FormatBitCount(6); }), "Invalid image format");
    // Bit counts 4 and 8 map to the colour formats, not to the grey ones.
    EXPECT_EQ(BitCountToFormat(1), ifBW);
    EXPECT_EQ(BitCountToFormat(4), ifColor4);
    EXPECT_EQ(BitCountToFormat(8), ifColor8);
    EXPECT_EQ(BitCountToFormat(24), ifRGB24);
    // Counts with no format of their own, 16 and 32 among them, are refused.
    for (int b : {0, 2, 16, 32}) EXPECT_EQ(ErrorOf([b] { BitCountToFormat(b); }), "Unsupported bit count");
}

// Each row is padded to a multiple of 4 bytes: 33 one-bit pixels need 5 bytes and get 8, 9
// four-bit pixels need 5 and get 8, 5 RGB pixels need 15 and get 16.
TEST(DibGraphic, RowStrideAndHeader) {
    struct Case {
        int width;
        TImageFormat format;
        int stride;
    } cases[] = {
        {1, ifBW, 4}, {32, ifBW, 4}, {33, ifBW, 8}, {9, ifGray4, 8}, {3, ifGray8, 4}, {5, ifColor8, 8},
        {1, ifRGB24, 4}, {3, ifRGB24, 12}, {5, ifRGB24, 16},
    };
    for (const auto& c : cases) {
        TDibGraphic g;
        g.NewImage(c.width, 3, c.format);
        EXPECT_EQ(g.Stride(), c.stride) << c.width << " " << int(c.format);
        const auto& h = g.InfoHeader();
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biPlanes, 1);
        // Three rows, so the image size is three strides, padding included.
        EXPECT_EQ(h.biSizeImage, uint32_t(c.stride * 3));
        // Palette entry counts: 2 for 1-bit, 16 for 4-bit, 256 for 8-bit, none for 24-bit.
        EXPECT_EQ(h.biClrUsed, c.format == ifRGB24 ? 0u : (c.format == ifBW ? 2u : c.format == ifGray4 || c.format == ifColor4 ? 16u : 256u));
        // With no resolution given, NewImage sets 96 dpi.
        EXPECT_EQ(g.XDpi(), 96);
    }
}

TEST(DibGraphic, DefaultPalettes) {
    // The 16 greys step by 17: entry 3 is 51 and entry 15 is 255.
    const TPalette& gray4 = DefaultPalette(ifGray4);
    EXPECT_EQ(gray4.palNumEntries, 16);
    EXPECT_EQ(gray4.palPalEntry[15], (TRgbQuad{255, 255, 255, 0}));
    EXPECT_EQ(gray4.palPalEntry[3], (TRgbQuad{51, 51, 51, 0}));

    const TPalette& color4 = DefaultPalette(ifColor4);
    EXPECT_EQ(color4.palPalEntry[1].rgbRed, 170);  // (170,0,0) as red, green, blue
    EXPECT_EQ(color4.palPalEntry[6], (TRgbQuad{170, 85, 0, 0}));

    const TPalette& color8 = DefaultPalette(ifColor8);
    EXPECT_EQ(color8.palNumEntries, 256);
    // The 256-colour palette starts with the 16 entries of the 4-bit colour palette.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(color8.palPalEntry[i], color4.palPalEntry[i]);
    EXPECT_EQ(color8.palPalEntry[17], (TRgbQuad{20, 20, 20, 0}));
    EXPECT_EQ(color8.palPalEntry[31], (TRgbQuad{255, 255, 255, 0}));
    // Blocks are stored (blue, green, red): the first is (L0, L0, L4) of (0,65,125,190,255).
    EXPECT_EQ(color8.palPalEntry[32], (TRgbQuad{0, 0, 255, 0}));
    EXPECT_EQ(color8.palPalEntry[33], (TRgbQuad{65, 0, 255, 0}));
    EXPECT_EQ(color8.palPalEntry[55], (TRgbQuad{0, 65, 255, 0}));
    // Last block (44, 48, 52, 60, 65), last entry (L0, L1, L4).
    EXPECT_EQ(color8.palPalEntry[247], (TRgbQuad{44, 48, 65, 0}));
    // The last eight entries stay at zero.
    for (int i = 248; i < 256; ++i) EXPECT_EQ(color8.palPalEntry[i], (TRgbQuad{}));
}

TEST(DibGraphic, PixelAccessInEveryFormat) {
    // Packed layouts: 1-bit pixel 0 is bit 7; 4-bit even pixels in the high nibble; rows bottom-up.
    TDibGraphic bw;
    bw.NewImage(10, 2, ifBW);
    std::memset(bw.Bits(), 0, bw.ImageSize());
    bw.SetPixelIndex(0, 0, 1);
    bw.SetPixelIndex(9, 0, 1);
    // Rows are stored bottom-up, so in a two-row image row 0 is the second stored row, one stride
    // past Bits().
    EXPECT_EQ(bw.ScanLine(0), bw.Bits() + bw.Stride());
    EXPECT_EQ(bw.ScanLine(0)[0], 0x80);
    // Pixel 9 is the second pixel of byte 1, so it sets bit 6: 0x40.
    EXPECT_EQ(bw.ScanLine(0)[1], 0x40);
    // Index 1 of the default 1-bit palette reads back as white and index 0 as black.
    EXPECT_EQ(bw.GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(bw.GetPixel(1, 0), 0u);

    TDibGraphic g4;
    g4.NewImage(3, 1, ifGray4);
    std::memset(g4.Bits(), 0, g4.ImageSize());
    g4.SetPixelIndex(0, 0, 0xA);
    g4.SetPixelIndex(1, 0, 0x5);
    // Pixel 0 in the high nibble and pixel 1 in the low one make 0xA5.
    EXPECT_EQ(g4.ScanLine(0)[0], 0xA5);
    EXPECT_EQ(g4.GetPixelIndex(1, 0), 5);

    // SetPixel on a palette image stores the nearest entry.
    TDibGraphic c8;
    c8.NewImage(2, 2, ifGray8);
    // The default 8-bit grey palette holds entry i as (i, i, i), as the next check shows, and
    // (100, 102, 104) is matched to entry 102.
    c8.SetPixel(1, 1, MakeColor(100, 102, 104));
    EXPECT_EQ(c8.GetPixelIndex(1, 1), 102);
    EXPECT_EQ(c8.GetPixel(1, 1), MakeColor(102, 102, 102));

    TDibGraphic rgb;
    rgb.NewImage(2, 2, ifRGB24);
    rgb.SetPixel(1, 0, MakeColor(1, 2, 3));
    const uint8_t* p = rgb.ScanLine(0) + 3;
    EXPECT_EQ(p[0], 3);  // blue first
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(rgb.GetPixel(1, 0), MakeColor(1, 2, 3));
    // Index access needs a palette, so both calls throw on the 24-bit image.
    EXPECT_EQ(ErrorOf([&] { rgb.GetPixelIndex(0, 0); }), "The image does not have a palette");
    EXPECT_EQ(ErrorOf([&] { rgb.SetPixelIndex(0, 0, 1); }), "The image does not have a palette");
}

TEST(DibGraphic, NearestIndexTiesKeepLowerEntryAndCaches) {
    TPalette pal;
    pal.palNumEntries = 3;
    // Entry 2 lies halfway between entries 0 and 1, so colours 5 and 15 are each exactly between
    // two entries.
    pal.palPalEntry[0] = TRgbQuad{0, 0, 0, 0};
    pal.palPalEntry[1] = TRgbQuad{0, 0, 20, 0};
    pal.palPalEntry[2] = TRgbQuad{0, 0, 10, 0};
    TRgbToPaletteConverter m(pal);
    EXPECT_EQ(m.NearestIndex(MakeColor(5, 0, 0)), 0);   // equidistant from 0 and 2
    EXPECT_EQ(m.NearestIndex(MakeColor(15, 0, 0)), 1);  // equidistant from 1 and 2: first strictly smaller wins
    EXPECT_EQ(m.NearestIndex(MakeColor(10, 0, 0)), 2);
    EXPECT_EQ(m.NearestIndex(MakeColor(10, 0, 0)), 2);
    // The second lookup of (10, 0, 0) is the only hit; the three distinct colours before it each
    // missed.
    EXPECT_EQ(m.Hits(), 1);
    EXPECT_EQ(m.Misses(), 3);
    // Colours sharing a slot (value mod 1020) replace each other without confusion.
    EXPECT_EQ(m.NearestIndex(MakeColor(10, 0, 0) + 1020), m.NearestIndex(0x0A0000 + 1020));
}

// Pixels per metre are dpi divided by 0.0254 and rounded: 72 gives 2834.6, so 2835, and 300 gives
// 11811.02, so 11811.
TEST(DibGraphic, ResolutionConversions) {
    EXPECT_EQ(DpiToPelsPerMeter(72), 2835);
    EXPECT_EQ(DpiToPelsPerMeter(300), 11811);
    // The way back is rounded too: 2835 × 0.0254 = 72.01 and 3780 × 0.0254 = 96.01.
    EXPECT_EQ(PelsPerMeterToDpi(2835), 72);
    EXPECT_EQ(PelsPerMeterToDpi(3780), 96);
    TDibGraphic g;
    // The two arguments after the palette are horizontal and vertical dpi, kept apart: 300 and
    // 150.
    g.NewImage(4, 4, ifRGB24, nullptr, 300, 150);
    EXPECT_EQ(g.InfoHeader().biXPelsPerMeter, 11811);
    EXPECT_EQ(g.YDpi(), 150);
}

TEST(DibGraphic, AssignCopiesEverythingAndEmptySourceEmpties) {
    TPalette pal = TPalette::Gray(16);
    pal.palPalEntry[3] = TRgbQuad{1, 2, 3, 0};
    TDibGraphic src;
    src.NewImage(7, 5, ifColor4, &pal, 200, 100);
    for (size_t i = 0; i < src.ImageSize(); ++i) src.Bits()[i] = uint8_t(i * 7);
    src.SetFrameDelay(55);

    TDibGraphic copy;
    // Assign copies size, format, palette, resolution, frame delay and the raw pixel bytes.
    copy.Assign(&src);
    EXPECT_EQ(copy.Width(), 7);
    EXPECT_EQ(copy.ImageFormat(), ifColor4);
    EXPECT_EQ(copy.Palette().palPalEntry[3], (TRgbQuad{1, 2, 3, 0}));
    EXPECT_EQ(copy.InfoHeader().biXPelsPerMeter, src.InfoHeader().biXPelsPerMeter);
    EXPECT_EQ(copy.FrameDelay(), 55);
    EXPECT_EQ(0, std::memcmp(copy.Bits(), src.Bits(), src.ImageSize()));

    TDibGraphic empty;
    // Assigning an empty image, or nullptr, empties the target instead of keeping its old picture.
    copy.Assign(&empty);
    EXPECT_TRUE(copy.Empty());
    copy.Assign(&src);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());

    // The setters refuse; only NewImage changes dimensions.
    EXPECT_EQ(ErrorOf([&] { src.SetWidth(3); }), "Dimensions must be changed with NewImage");
    EXPECT_EQ(ErrorOf([&] { src.SetHeight(3); }), "Dimensions must be changed with NewImage");
    TMemoryStream s;
    // The base class holds one image, so appending another to a stream is refused.
    EXPECT_EQ(ErrorOf([&] { src.AppendToStream(s); }), "The TDibGraphic format does not support multiple images");
}

TEST(DibGraphic, TakeImageMovesTheRasterWithoutCopying) {
    TPalette pal = TPalette::Gray(16);
    TDibGraphic src;
    src.NewImage(5, 3, ifGray4, &pal, 300, 200);
    const uint8_t* bits = src.Bits();
    TDibGraphic dest;
    dest.NewImage(1, 1, ifRGB24);
    // TakeImage hands over the raster buffer itself, as the equal Bits() pointers show, leaves the
    // source empty, and drops the target's old 1×1 picture.
    dest.TakeImage(src);
    EXPECT_TRUE(src.Empty());
    EXPECT_EQ(dest.Bits(), bits);
    EXPECT_EQ(dest.ImageFormat(), ifGray4);
    EXPECT_EQ(dest.XDpi(), 300);
    EXPECT_EQ(dest.Palette().palNumEntries, 16);
    // The colour matcher works on the new owner's palette.
    dest.SetPixel(4, 2, MakeColor(255, 255, 255));
    EXPECT_EQ(dest.GetPixelIndex(4, 2), 15);
    // The move works in either direction and keeps the same buffer.
    src.TakeImage(dest);
    EXPECT_EQ(src.Bits(), bits);
    EXPECT_TRUE(dest.Empty());
}

TEST(DibGraphic, NewImageRefusesAbsurdSizesAndStaysEmpty) {
    TDibGraphic g;
    g.NewImage(2, 2, ifRGB24);
    // 100000 × 100000 is far over the area limit; the failed call also drops the 2×2 picture held
    // before.
    EXPECT_THROW(g.NewImage(100000, 100000, ifRGB24), EImageTooLarge);
    EXPECT_TRUE(g.Empty());
    // A zero width is refused with the same exception type as an oversize one.
    EXPECT_THROW(g.NewImage(0, 5, ifGray8), EImageTooLarge);
    EXPECT_THROW(g.NewImage(65535, 65535, ifBW), EImageTooLarge);  // 4.3 gigapixels
    // An out-of-range format number throws with its own text, and the image stays empty.
    EXPECT_EQ(ErrorOf([&] { g.NewImage(2, 2, TImageFormat(6)); }), "Invalid image format");
    EXPECT_TRUE(g.Empty());

    // The area limit is a setting.
    SetMaxImagePixels(100);
    // With the limit at 100 pixels, 11 × 10 = 110 is refused; once the default is back the same
    // call succeeds.
    EXPECT_THROW(g.NewImage(11, 10, ifGray8), EImageTooLarge);
    SetMaxImagePixels(DefaultMaxImagePixels);
    g.NewImage(11, 10, ifGray8);
    EXPECT_FALSE(g.Empty());
}

// The cases agree with a check of declared bytes against file size times the allowed ratio: 60 ×
// 63 = 3780 bytes cannot cover 3,000,000, while 20000 × 63 = 1,260,000 covers 1,000,000 and 10000
// × 1 covers exactly 10000.
TEST(ImageGuard, DeclaredDataMustFitTheFile) {
    // 60 bytes cannot hold 1000 × 1000 uncompressed pixels, nor even run-length data at 63×.
    EXPECT_THROW(CheckImageData(1000, 1000, 24, 3000000, {60, 1}), EImageTooLarge);
    EXPECT_THROW(CheckImageData(1000, 1000, 24, 3000000, {60, 63}), EImageTooLarge);
    EXPECT_NO_THROW(CheckImageData(100, 100, 8, 10000, {10000, 1}));
    EXPECT_NO_THROW(CheckImageData(1000, 1000, 8, 1000000, {20000, 63}));
    EXPECT_NO_THROW(CheckImageData(1000, 1000, 8, 1000000, {-1, 1}));  // size unknown
}

TEST(ImageGuard, MemoryAllowanceFollowsTheAreaLimit) {
    // With the default limit a largest picture and its decoder stay under 512 MiB.
    const int64_t largestRaster = DibStride(11313, 24) * 11313; // 128 megapixels of 24 bits
    EXPECT_LE(largestRaster, MaxImageMemory());
    EXPECT_LT(MaxImageMemory(), int64_t(512) << 20);
    EXPECT_NO_THROW(CheckImageMemory(11313, 11313, largestRaster));
    // Twice that raster for the same picture size is over the allowance.
    EXPECT_THROW(CheckImageMemory(11313, 11313, 2 * largestRaster), EImageTooLarge);
    // A user who raises the limit for a panorama raises the allowance with it.
    SetMaxImagePixels(400'000'000);
    // 20000 × 20000 is exactly the raised limit of 400 million pixels.
    EXPECT_NO_THROW(CheckImageMemory(20000, 20000, DibStride(20000, 24) * 20000));
    // A small limit still leaves room for ordinary pictures.
    SetMaxImagePixels(1000);
    // At a limit of 1000 pixels the allowance does not fall below 64 MiB.
    EXPECT_EQ(MaxImageMemory(), int64_t(64) << 20);
    SetMaxImagePixels(DefaultMaxImagePixels);
}

namespace {

// A format with three images in a stream of three bytes: image i is one grey pixel of value byte i.
class ThreeFrameGraphic : public TDibGraphic {
public:
    // Number of images GetImageCount reports, whatever the stream holds.
    int count = 3;
    std::string ClassName() const override { return "ThreeFrameGraphic"; }
    std::unique_ptr<TDibGraphic> NewInstance() const override { return std::make_unique<ThreeFrameGraphic>(); }
    int GetImageCount(TStream&) override { return count; }
    // Frames count from 1, and the seek is relative to the current position, so the pixels
    // expected below hold only if each load starts at the first byte.
    void LoadImageFromStream(TStream& stream, int index) override {
        stream.Seek(index - 1, SeekOrigin::Current);
        NewImage(1, 1, ifGray8);
        ScanLine(0)[0] = stream.ReadU8();
    }
};

} // namespace

TEST(DibGraphic, MultiFrameLoadingShowAndAnimate) {
    TMemoryStream s(std::vector<uint8_t>{10, 20, 30});
    ThreeFrameGraphic g;
    g.SetMultiImage(true);
    // With multi-image set, loading counts the frames and shows frame 1.
    g.LoadFromStream(s);
    EXPECT_EQ(g.FrameCount(), 3);
    EXPECT_EQ(g.CurrentFrame(), 1);
    EXPECT_EQ(g.ScanLine(0)[0], 10);
    g.ShowFrame(3);
    EXPECT_EQ(g.ScanLine(0)[0], 30);
    // Valid frames are 1 to 3; 0 and 4 throw with their number in the text.
    EXPECT_EQ(ErrorOf([&] { g.ShowFrame(0); }), "Frame 0 does not exist");
    EXPECT_EQ(ErrorOf([&] { g.ShowFrame(4); }), "Frame 4 does not exist");

    g.SetAnimate(true);
    // Turning animation on enables the frame timer.
    EXPECT_TRUE(g.TimerEnabled());
    g.AnimationTick();  // after the last comes the first
    EXPECT_EQ(g.CurrentFrame(), 1);
    EXPECT_EQ(g.ScanLine(0)[0], 10);

    // A single-image stream loads as a plain image and clears the flag.
    ThreeFrameGraphic single;
    single.count = 1;
    single.SetMultiImage(true);
    TMemoryStream one(std::vector<uint8_t>{42});
    single.LoadFromStream(one);
    // With one image the flag is cleared and no frames are counted, though the picture itself is
    // loaded.
    EXPECT_FALSE(single.MultiImage());
    EXPECT_EQ(single.FrameCount(), 0);
    EXPECT_EQ(single.ScanLine(0)[0], 42);
}
