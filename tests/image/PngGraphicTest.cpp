/*
 * Tests TPngGraphic loading and saving PNG data. Fixtures are written by libpng directly from
 * PngSpec sample arrays into memory, loaded through a TMemoryStream, and checked pixel by pixel
 * against colours computed from the same samples, including alpha composited onto a background.
 * Chunk helpers patch big-endian fields in a finished file and recompute CRCs, which produces
 * broken or oversized inputs that must throw and leave the graphic empty. Writing tests save
 * images, read the written header back with libpng to check depth, colour type, interlace, pHYs,
 * gAMA and palette size, and reload the file to compare every pixel.
 */
#include "image/ImageGuard.h"
#include "image/PngGraphic.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace lumora;

namespace {

// ---------------------------------------------------------------------------
// Fixtures written with libpng itself, sample by sample.

struct PngSpec {
    int width = 13; // odd: packing and row padding in play
    int height = 5;
    int depth = 8;
    // The default fixture is 8-bit RGB, three samples per pixel.
    int colorType = PNG_COLOR_TYPE_RGB;
    bool interlace = false;
    // Sample values, width × height × channels, in the file's range.
    std::vector<uint16_t> samples;
    // Written as a PLTE chunk only when non-empty.
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;       // tRNS of a palette image
    std::optional<png_color_16> transparent; // tRNS of a grey or RGB image
    std::optional<png_color_16> background;  // bKGD
    std::optional<png_uint_32> pelsPerMeter; // pHYs, metre unit
};

// Palette and grey images both fall to the default, one sample per pixel, because a palette pixel
// is a single index.
int ChannelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// libpng write callback. The io pointer is the vector given to png_set_write_fn, and each block
// libpng emits is appended to it.
void WriteToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// On any libpng error, control longjmps back to the setjmp below, which frees the structs, records
// a test failure and returns an empty file. Header chunks must be set before png_write_info, and
// rows follow it.
std::vector<uint8_t> MakePng(const PngSpec& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "fixture writer failed";
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colorType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.paletteAlpha.empty())
        png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    // For grey or RGB images, tRNS carries one transparent colour value and no alpha array.
    if (s.transparent) png_set_tRNS(png, info, nullptr, 0, &*s.transparent);
    if (s.background) png_set_bKGD(png, info, &*s.background);
    if (s.pelsPerMeter) png_set_pHYs(png, info, *s.pelsPerMeter, *s.pelsPerMeter, PNG_RESOLUTION_METER);
    png_write_info(png, info);

    int channels = ChannelsOf(s.colorType);
    // Bits are rounded up to whole bytes. Width 13 RGB at 8 bits gives 39 bytes, and grey at 2
    // bits gives 26 bits, so 4 bytes.
    size_t rowBytes = (size_t(s.width) * channels * s.depth + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(size_t(s.height), std::vector<uint8_t>(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < s.height; ++y) {
        uint8_t* row = rows[size_t(y)].data();
        for (int i = 0; i < s.width * channels; ++i) {
            uint16_t v = s.samples[size_t(y) * size_t(s.width * channels) + size_t(i)];
            // PNG stores 16-bit samples big-endian, so the high byte is written first.
            if (s.depth == 16) {
                row[2 * i] = uint8_t(v >> 8);
                row[2 * i + 1] = uint8_t(v);
            } else if (s.depth == 8) {
                row[i] = uint8_t(v);
            } else {
                // Sub-byte samples are packed with the first sample in the highest bits. At depth
                // 2, sample i = 1 shifts by 8 − 2×2 = 4. Rows start zeroed, so OR-ing works and
                // the padding bits stay 0.
                int perByte = 8 / s.depth;
                row[i / perByte] |= uint8_t(v << (8 - s.depth * (i % perByte + 1)));
            }
        }
        pointers.push_back(row);
    }
    // Rows are passed uninterlaced, and png_write_image produces the Adam7 passes itself when
    // interlacing is set.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Distinct sample values spread over the whole range of the depth.
std::vector<uint16_t> Pattern(const PngSpec& s, unsigned seed) {
    std::mt19937 random(seed);
    unsigned maxValue = (1u << s.depth) - 1;
    std::vector<uint16_t> v(size_t(s.width * s.height * ChannelsOf(s.colorType)));
    // The first four samples are 0, max/3, 2·max/3 and max, so both ends of the range occur (at
    // depth 2 they are 0, 1, 2, 3). The rest are random values masked to the depth, so palette
    // indices never exceed 2^depth − 1.
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i < 4 ? (i * maxValue) / 3 : random() & maxValue);
    return v;
}

std::vector<png_color> TestPalette(int count) {
    std::vector<png_color> p;
    // Components wrap modulo 256 as i grows, still giving distinct, varied entries for up to 256
    // indices.
    for (int i = 0; i < count; ++i) p.push_back(png_color{uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 3)});
    return p;
}

// Compositing reference: sample and background on 0..255, alpha 0..255.
int Over(int value, int alpha, int background) { return (value * alpha + background * (255 - alpha) + 127) / 255; }

std::unique_ptr<TPngGraphic> Load(const std::vector<uint8_t>& bytes,
                                  const std::function<void(TPngGraphic&)>& setup = {}) {
    auto png = std::make_unique<TPngGraphic>();
    // The setup hook runs before LoadFromStream, so settings such as the background colour already
    // apply while decoding.
    if (setup) setup(*png);
    TMemoryStream in(bytes);
    png->LoadFromStream(in);
    return png;
}

// Chunk helpers on a whole file.
size_t FindChunk(const std::vector<uint8_t>& png, const char* type) {
    // Scanning starts after the 8-byte signature. Each chunk is length, type, data and CRC, so the
    // next one starts 12 + length bytes on. Returns npos when the type is not found.
    size_t i = 8;
    while (i + 8 <= png.size()) {
        uint32_t length = uint32_t(png[i]) << 24 | uint32_t(png[i + 1]) << 16 | uint32_t(png[i + 2]) << 8 | png[i + 3];
        if (std::memcmp(&png[i + 4], type, 4) == 0) return i;
        i += 12 + size_t(length);
    }
    return std::string::npos;
}

// Writes big-endian, matching PNG's length and IHDR fields.
void PutU32(std::vector<uint8_t>& png, size_t at, uint32_t v) {
    png[at] = uint8_t(v >> 24);
    png[at + 1] = uint8_t(v >> 16);
    png[at + 2] = uint8_t(v >> 8);
    png[at + 3] = uint8_t(v);
}

// Recomputes the CRC of the chunk at offset at.
void FixCrc(std::vector<uint8_t>& png, size_t at) {
    // The CRC covers the type and data, which are length + 4 bytes starting at at + 4, and is
    // stored right after the data.
    uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    uint32_t crc = uint32_t(crc32(0, &png[at + 4], uInt(length + 4)));
    PutU32(png, at + 8 + length, crc);
}

// ---------------------------------------------------------------------------
// Reading: every bit depth and colour type

struct LoadCase {
    int depth;
    int colorType;
    TImageFormat format;
};

// Expected in-memory formats: 2-bit grey widens to ifGray4, 16-bit files reduce to 8 bits, and
// alpha types are flattened to ifGray8 or ifRGB24.
const LoadCase LoadCases[] = {
    {1, PNG_COLOR_TYPE_GRAY, ifBW},         {2, PNG_COLOR_TYPE_GRAY, ifGray4},
    {4, PNG_COLOR_TYPE_GRAY, ifGray4},      {8, PNG_COLOR_TYPE_GRAY, ifGray8},
    {16, PNG_COLOR_TYPE_GRAY, ifGray8},     {8, PNG_COLOR_TYPE_RGB, ifRGB24},
    {16, PNG_COLOR_TYPE_RGB, ifRGB24},      {1, PNG_COLOR_TYPE_PALETTE, ifBW},
    {2, PNG_COLOR_TYPE_PALETTE, ifColor4},  {4, PNG_COLOR_TYPE_PALETTE, ifColor4},
    {8, PNG_COLOR_TYPE_PALETTE, ifColor8},  {8, PNG_COLOR_TYPE_GRAY_ALPHA, ifGray8},
    {16, PNG_COLOR_TYPE_GRAY_ALPHA, ifGray8}, {8, PNG_COLOR_TYPE_RGB_ALPHA, ifRGB24},
    {16, PNG_COLOR_TYPE_RGB_ALPHA, ifRGB24},
};

// The colour a pixel must have after loading, from the file's samples.
// background: the colour alpha is composited onto (grey types use its grey).
uint32_t ExpectedColor(const PngSpec& s, int x, int y, int bgRed, int bgGreen, int bgBlue, int bgGray) {
    int channels = ChannelsOf(s.colorType);
    const uint16_t* p = &s.samples[size_t(y * s.width + x) * size_t(channels)];
    // 16-bit samples keep their high byte. Lower depths scale by 255 / max, so 2-bit 1 becomes 85
    // and 1-bit 1 becomes 255.
    auto to8 = [&](int v) { return s.depth == 16 ? v >> 8 : v * 255 / ((1 << s.depth) - 1); };
    switch (s.colorType) {
    case PNG_COLOR_TYPE_GRAY: {
        int g = to8(p[0]);
        return MakeColor(uint8_t(g), uint8_t(g), uint8_t(g));
    }
    case PNG_COLOR_TYPE_PALETTE: {
        png_color c = s.palette[p[0]];
        return MakeColor(c.red, c.green, c.blue);
    }
    case PNG_COLOR_TYPE_RGB: return MakeColor(uint8_t(to8(p[0])), uint8_t(to8(p[1])), uint8_t(to8(p[2])));
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
        // Grey-with-alpha images composite onto the background's grey level, not its RGB.
        int g = Over(to8(p[0]), to8(p[1]), bgGray);
        return MakeColor(uint8_t(g), uint8_t(g), uint8_t(g));
    }
    default: {
        int a = to8(p[3]);
        return MakeColor(uint8_t(Over(to8(p[0]), a, bgRed)), uint8_t(Over(to8(p[1]), a, bgGreen)),
                         uint8_t(Over(to8(p[2]), a, bgBlue)));
    }
    }
}

// Within one step of 255 per component (libpng composites at 16 bits and rounds its own way).
void ExpectColorNear(uint32_t expected, uint32_t actual, int tolerance, const std::string& where) {
    // Checks the three low bytes of the colour. A failed ASSERT returns only from this helper, so
    // the caller's pixel loop keeps running and may report more pixels.
    for (int shift = 0; shift < 24; shift += 8) {
        int e = int((expected >> shift) & 0xFF), a = int((actual >> shift) & 0xFF);
        ASSERT_LE(std::abs(e - a), tolerance) << where << std::hex << " expected " << expected << " got " << actual;
    }
}

TEST(PngRead, EveryDepthAndColourTypeInterlacedOrNot) {
    // 15 depth and type cases × interlace on or off × bKGD present or absent gives 60 loads.
    for (const LoadCase& lc : LoadCases)
        for (bool interlace : {false, true})
            for (bool withBackground : {false, true}) {
                PngSpec s;
                s.depth = lc.depth;
                s.colorType = lc.colorType;
                s.interlace = interlace;
                s.samples = Pattern(s, unsigned(lc.depth * 10 + lc.colorType));
                // The palette has exactly 2^depth entries, so every index Pattern can produce is
                // valid.
                if (lc.colorType == PNG_COLOR_TYPE_PALETTE) s.palette = TestPalette(1 << lc.depth);
                int maxValue = (1 << lc.depth) - 1;
                // File background: (200, 40, 90) scaled to the depth; grey 160.
                png_color_16 bg{};
                // The file background is scaled into the sample range, e.g. at 16 bits red is 200
                // × 65535 / 255. Only alpha types, which are 8- or 16-bit, composite onto it.
                // index = 1 serves palette files.
                bg.red = png_uint_16(200 * maxValue / 255);
                bg.green = png_uint_16(40 * maxValue / 255);
                bg.blue = png_uint_16(90 * maxValue / 255);
                bg.gray = png_uint_16(160 * maxValue / 255);
                bg.index = 1;
                if (withBackground) s.background = bg;
                // 11811 pixels per metre × 0.0254 is about 299.99, which rounds to the expected
                // 300 dpi.
                s.pelsPerMeter = 11811; // 300 dpi
                std::string where = "depth " + std::to_string(lc.depth) + " type " + std::to_string(lc.colorType) +
                                    (interlace ? " interlaced" : "") + (withBackground ? " bKGD" : "");

                // The own background is set in every run. The expected colours show it is used
                // only when the file has no bKGD.
                auto png = Load(MakePng(s), [](TPngGraphic& p) { p.SetBackgroundColor(10, 250, 30); });
                ASSERT_EQ(png->ImageFormat(), lc.format) << where;
                ASSERT_EQ(png->Width(), s.width);
                ASSERT_EQ(png->Height(), s.height);
                EXPECT_EQ(png->XDpi(), 300) << where;
                // Own background (10, 250, 30) has grey (10·77 + 250·150 + 30·29 + 128) >> 8 = 153.
                int r = withBackground ? 200 : 10, g = withBackground ? 40 : 250, b = withBackground ? 90 : 30;
                int gray = withBackground ? 160 : 153;
                // Alpha types allow 2 per component for rounding differences in compositing. All
                // other types must match exactly.
                int tolerance = (lc.colorType & PNG_COLOR_MASK_ALPHA) ? 2 : 0;
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width; ++x)
                        ExpectColorNear(ExpectedColor(s, x, y, r, g, b, gray), png->GetPixel(x, y), tolerance,
                                        where + " at " + std::to_string(x) + "," + std::to_string(y));
            }
}

TEST(PngRead, TwoBitGreyBecomesEverySixteenthGreyStep) {
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.depth = 2;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.samples = {0, 1, 2, 3};
    auto png = Load(MakePng(s));
    ASSERT_EQ(png->ImageFormat(), ifGray4);
    // 2-bit levels are spread over 16 grey indices, so value v becomes v × 5 and 3 maps to 15.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(png->GetPixelIndex(x, 0), x * 5);
}

TEST(PngRead, OwnBackgroundOverridesTheFileOneWhenAsked) {
    PngSpec s;
    s.width = 2;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.samples = {255, 0, 0, 0, 0, 0, 255, 255}; // transparent red, opaque blue
    // png_color_16 fields are index, red, green, blue, gray, so this bKGD is pure green.
    s.background = png_color_16{0, 0, 255, 0, 0};
    auto bytes = MakePng(s);
    // Without further settings the file's green background shows through the transparent pixel.
    EXPECT_EQ(Load(bytes)->GetPixel(0, 0), MakeColor(0, 255, 0));
    auto own = Load(bytes, [](TPngGraphic& p) {
        p.SetBackgroundColor(1, 2, 3);
        p.SetUseOwnBackground(true);
    });
    // SetUseOwnBackground makes the set colour replace the file's bKGD. The opaque pixel is
    // unaffected.
    EXPECT_EQ(own->GetPixel(0, 0), MakeColor(1, 2, 3));
    EXPECT_EQ(own->GetPixel(1, 0), MakeColor(0, 0, 255));
}

TEST(PngRead, TransparencyChunksAreFlattened) {
    // Palette with per-entry alpha: the palette itself is blended.
    PngSpec p;
    p.width = 3;
    p.height = 1;
    p.colorType = PNG_COLOR_TYPE_PALETTE;
    p.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    p.paletteAlpha = {0, 128};
    p.samples = {0, 1, 2};
    auto pal = Load(MakePng(p), [](TPngGraphic& g) { g.SetBackgroundColor(100, 100, 100); });
    ASSERT_EQ(pal->ImageFormat(), ifColor8);
    EXPECT_EQ(pal->GetPixel(0, 0), MakeColor(100, 100, 100));
    // Entry 1 has alpha 128 over grey 100. Green is (255·128 + 100·127)/255 = 45340/255 ≈ 178 and
    // red is 100·127/255 ≈ 50. Entry 2 has no alpha value, so it stays opaque.
    EXPECT_EQ(pal->GetPixel(1, 0), MakeColor(50, 178, 50));
    EXPECT_EQ(pal->GetPixel(2, 0), MakeColor(0, 0, 255));

    // A palette file's bKGD is an index into its palette.
    p.background = png_color_16{2, 0, 0, 0, 0};
    // Index 2 selects blue as the background behind the fully transparent entry 0.
    EXPECT_EQ(Load(MakePng(p))->GetPixel(0, 0), MakeColor(0, 0, 255));

    // One transparent RGB colour and one transparent grey level.
    PngSpec rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.samples = {10, 20, 30, 40, 50, 60};
    // Red 10, green 20, blue 30 matches only pixel 0, which becomes the background (7, 8, 9).
    rgb.transparent = png_color_16{0, 10, 20, 30, 0};
    auto r = Load(MakePng(rgb), [](TPngGraphic& g) { g.SetBackgroundColor(7, 8, 9); });
    EXPECT_EQ(r->GetPixel(0, 0), MakeColor(7, 8, 9));
    EXPECT_EQ(r->GetPixel(1, 0), MakeColor(40, 50, 60));

    PngSpec gray;
    gray.width = 3;
    gray.height = 1;
    gray.depth = 4;
    gray.colorType = PNG_COLOR_TYPE_GRAY;
    gray.samples = {3, 15, 0};
    // Grey level 3 is transparent. On a white background pixel 0 becomes index 15, while level 0
    // stays 0.
    gray.transparent = png_color_16{0, 0, 0, 0, 3};
    auto g = Load(MakePng(gray), [](TPngGraphic& p) { p.SetBackgroundColor(255, 255, 255); });
    ASSERT_EQ(g->ImageFormat(), ifGray4);
    EXPECT_EQ(g->GetPixelIndex(0, 0), 15);
    EXPECT_EQ(g->GetPixelIndex(2, 0), 0);
}

TEST(PngRead, ShortPaletteGetsBlackEntriesForIndicesPastIt) {
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{255, 0, 0}, {0, 255, 0}};
    s.samples = {0, 1, 0, 1};
    auto bytes = MakePng(s);
    // Point two pixels past the two entries: recompress the row by hand.
    size_t idat = FindChunk(bytes, "IDAT");
    ASSERT_NE(idat, std::string::npos);
    // The raw row is filter byte 0 followed by indices 0, 1, 200, 255. compress produces a zlib
    // stream, which the IDAT payload must be. 64 bytes is the buffer's capacity, and packedSize
    // comes back as the real length.
    uint8_t raw[] = {0, 0, 1, 200, 255};
    uLongf packedSize = 64;
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, raw, sizeof raw), Z_OK);
    std::vector<uint8_t> chunk(12 + packedSize);
    PutU32(chunk, 0, uint32_t(packedSize));
    std::memcpy(&chunk[4], "IDAT", 4);
    std::memcpy(&chunk[8], packed.data(), packedSize);
    FixCrc(chunk, 0);
    uint32_t oldLength = uint32_t(bytes[idat]) << 24 | uint32_t(bytes[idat + 1]) << 16 |
                         uint32_t(bytes[idat + 2]) << 8 | bytes[idat + 3];
    // Removes the old chunk, 12 + length bytes, before splicing in the replacement at the same
    // offset.
    bytes.erase(bytes.begin() + ptrdiff_t(idat), bytes.begin() + ptrdiff_t(idat + 12 + oldLength));
    bytes.insert(bytes.begin() + ptrdiff_t(idat), chunk.begin(), chunk.end());

    auto png = Load(bytes);
    ASSERT_EQ(png->ImageFormat(), ifColor8);
    // The palette is padded to 256 entries, and indices past the file's two entries read as black.
    EXPECT_EQ(png->Palette().palNumEntries, 256);
    EXPECT_EQ(png->GetPixel(1, 0), MakeColor(0, 255, 0));
    EXPECT_EQ(png->GetPixel(2, 0), 0u);
    EXPECT_EQ(png->GetPixel(3, 0), 0u);
}

TEST(PngRead, HeaderQueryKeepsTheStoredValues) {
    test::TempDir dir;
    PngSpec s;
    s.width = 21;
    s.height = 3;
    s.depth = 16;
    s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.interlace = true;
    s.samples = Pattern(s, 1);
    test::WriteFileBytes(dir.File("a.png"), MakePng(s));

    TPngGraphic png;
    // With true only the header is read: the graphic stays empty while Header() holds the IHDR
    // values. Loading again with false decodes the pixels.
    png.LoadFile(dir.File("a.png"), true);
    EXPECT_TRUE(png.Empty());
    const TPngHeader& h = png.Header();
    EXPECT_EQ(h.width, 21);
    EXPECT_EQ(h.height, 3);
    EXPECT_EQ(h.bitsPerPixel, 48);
    EXPECT_EQ(h.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(h.interlaceType, PNG_INTERLACE_ADAM7);
    EXPECT_EQ(h.compressionMethod, 0);
    EXPECT_EQ(h.filterMethod, 0);

    png.LoadFile(dir.File("a.png"), false);
    EXPECT_EQ(png.Width(), 21);
    EXPECT_EQ(png.ImageFormat(), ifRGB24);
}

// ---------------------------------------------------------------------------
// Bad input

TEST(PngRead, BrokenFilesFailWithPngErrors) {
    PngSpec s;
    s.width = 40;
    s.height = 30;
    s.samples = Pattern(s, 7);
    const std::vector<uint8_t> good = MakePng(s);
    // Offsets from the IHDR start: +8 is width, +12 height, +16 bit depth, +20 interlace method.
    // The 13 data bytes put the CRC at +21.
    size_t ihdr = FindChunk(good, "IHDR");
    size_t idat = FindChunk(good, "IDAT");

    struct Broken {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> mutate;
        std::string message; // "" = any EPNGError
    };
    // An empty message accepts any EPNGError text, which is used for cases whose exact wording is
    // not pinned down.
    const Broken cases[] = {
        {"not a PNG", [](auto& b) { b[1] = 'X'; }, "Invalid PNG file"},
        {"signature only", [](auto& b) { b.resize(8); }, ""},
        {"empty", [](auto& b) { b.clear(); }, "Invalid PNG file"},
        {"cut in the header", [&](auto& b) { b.resize(ihdr + 10); }, ""},
        {"cut in the pixel data", [&](auto& b) { b.resize(idat + 40); }, ""},
        {"no IEND and half the data", [&](auto& b) { b.resize(idat + (b.size() - idat) / 2); }, ""},
        {"header CRC", [&](auto& b) { b[ihdr + 8 + 13] ^= 1; }, "IHDR: CRC error"},
        {"pixel data CRC", [&](auto& b) { b[FindChunk(b, "IEND") - 1] ^= 0x55; }, "IDAT: CRC error"},
        {"zero width",
         [&](auto& b) {
             PutU32(b, ihdr + 8, 0);
             FixCrc(b, ihdr);
         },
         ""},
        {"bit depth 3",
         [&](auto& b) {
             b[ihdr + 16] = 3;
             FixCrc(b, ihdr);
         },
         ""},
        {"interlace method 2",
         [&](auto& b) {
             b[ihdr + 20] = 2;
             FixCrc(b, ihdr);
         },
         ""},
        {"garbage deflate data",
         [&](auto& b) {
             // Overwrites 30 bytes just past the zlib header and then fixes the CRC, so the
             // failure comes from inflating the data rather than from the checksum.
             for (size_t i = idat + 10; i < idat + 40; ++i) b[i] = uint8_t(i * 31);
             FixCrc(b, idat);
         },
         ""},
    };
    for (const Broken& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.mutate(bytes);
        TPngGraphic png;
        TMemoryStream in(bytes);
        try {
            png.LoadFromStream(in);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const EPNGError& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.message) << c.name;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << typeid(e).name() << " " << e.what();
        }
        // Every failed load must leave the graphic empty, not holding part of an image.
        EXPECT_TRUE(png.Empty()) << c.name;
    }
}

TEST(PngRead, AbsurdDimensionsAreRefusedBeforeAllocating) {
    PngSpec s;
    s.width = 2;
    s.height = 2;
    s.samples = Pattern(s, 3);
    // Header patches with valid CRCs: 60000×60000 pixels, the largest allowed PNG width with one
    // row, and a 70000-pixel single row.
    for (auto [width, height] : {std::pair{60000u, 60000u}, std::pair{0x7FFFFFFFu, 1u}, std::pair{70000u, 1u}}) {
        std::vector<uint8_t> bytes = MakePng(s);
        size_t ihdr = FindChunk(bytes, "IHDR");
        PutU32(bytes, ihdr + 8, width);
        PutU32(bytes, ihdr + 12, height);
        FixCrc(bytes, ihdr);
        TPngGraphic png;
        TMemoryStream in(bytes);
        // These must surface as EZudeveraError rather than EPNGError, and the graphic must stay
        // empty afterwards.
        EXPECT_THROW(png.LoadFromStream(in), EZudeveraError) << width << "x" << height;
        EXPECT_TRUE(png.Empty());
    }
}

// ---------------------------------------------------------------------------
// Writing

void FillImage(TDibGraphic& image, TImageFormat format, const TPalette* palette, unsigned seed) {
    std::mt19937 random(seed);
    // 19 × 7 pixels at 300 × 150 dpi, so both resolutions can be checked after reloading.
    image.NewImage(19, 7, format, palette, 300, 150);
    int entries = format == ifRGB24 ? 0 : image.Palette().palNumEntries;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            if (format == ifRGB24) {
                // RGB images get random 24-bit colours. Indexed images get random indices below
                // their palette size.
                image.SetPixel(x, y, random() & 0xFFFFFF);
            } else {
                image.SetPixelIndex(x, y, int(random() % unsigned(entries)));
            }
        }
}

// Reads IHDR, pHYs and gAMA of a file back with libpng.
struct WrittenInfo {
    int depth = 0, colorType = 0, interlace = 0, paletteSize = 0;
    png_uint_32 ppmX = 0, ppmY = 0;
    // -1 distinguishes a missing pHYs, since the getter leaves the field unchanged when the chunk
    // is absent.
    int physUnit = -1;
    double gamma = 0;
};

void ReadFromVector(png_structp png, png_bytep data, size_t length) {
    auto* in = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(png_get_io_ptr(png));
    // The io pointer is a pair of buffer and read offset. Reading past the end raises png_error,
    // which longjmps into InspectPng's setjmp.
    if (in->second + length > in->first->size()) png_error(png, "short");
    std::memcpy(data, in->first->data() + in->second, length);
    in->second += length;
}

WrittenInfo InspectPng(const std::vector<uint8_t>& bytes) {
    WrittenInfo w;
    std::pair<const std::vector<uint8_t>*, size_t> in{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "unreadable PNG";
        return w;
    }
    png_set_read_fn(png, &in, ReadFromVector);
    // Reads only up to the image data, which is enough for IHDR, PLTE, pHYs and gAMA.
    png_read_info(png, info);
    png_uint_32 width, height;
    png_get_IHDR(png, info, &width, &height, &w.depth, &w.colorType, &w.interlace, nullptr, nullptr);
    png_colorp plte;
    // png_get_PLTE returns 0 when the file has no PLTE, so the size is reported as 0.
    if (png_get_PLTE(png, info, &plte, &w.paletteSize) == 0) w.paletteSize = 0;
    png_get_pHYs(png, info, &w.ppmX, &w.ppmY, &w.physUnit);
    png_get_gAMA(png, info, &w.gamma);
    png_destroy_read_struct(&png, &info, nullptr);
    return w;
}

std::vector<uint8_t> Save(TPngGraphic& png) {
    TMemoryStream out;
    png.SaveToStream(out);
    return out.Data();
}

TEST(PngWrite, EveryFormatRoundTripsLosslessly) {
    TPalette whiteBlack;
    whiteBlack.palNumEntries = 2;
    whiteBlack.palPalEntry[0] = TRgbQuad{255, 255, 255, 0};
    TPalette redBlue;
    redBlue.palNumEntries = 2;
    redBlue.palPalEntry[0] = TRgbQuad{0, 0, 255, 0};
    redBlue.palPalEntry[1] = TRgbQuad{255, 0, 0, 0};
    TPalette twenty;
    twenty.palNumEntries = 20;
    for (int i = 0; i < 20; ++i) twenty.palPalEntry[i] = TRgbQuad{uint8_t(i * 12), uint8_t(i), uint8_t(250 - i), 0};
    // An 8-bit grey palette with blue halved is no longer pure grey, so it is expected to be
    // written as a palette and read back as ifColor8.
    TPalette sepia = DefaultPalette(ifGray8);
    for (int i = 0; i < 256; ++i) sepia.palPalEntry[i].rgbBlue = uint8_t(i / 2);

    struct WriteCase {
        const char* name;
        TImageFormat format;
        const TPalette* palette;
        int depth, colorType;        // as written
        TImageFormat readBack;
    };
    const WriteCase cases[] = {
        {"black/white", ifBW, nullptr, 1, PNG_COLOR_TYPE_GRAY, ifBW},
        {"white/black", ifBW, &whiteBlack, 1, PNG_COLOR_TYPE_PALETTE, ifBW},
        {"red/blue", ifBW, &redBlue, 1, PNG_COLOR_TYPE_PALETTE, ifBW},
        {"grey 4", ifGray4, nullptr, 4, PNG_COLOR_TYPE_GRAY, ifGray4},
        {"grey 8", ifGray8, nullptr, 8, PNG_COLOR_TYPE_GRAY, ifGray8},
        {"grey 8 with a tinted palette", ifGray8, &sepia, 8, PNG_COLOR_TYPE_PALETTE, ifColor8},
        {"colour 4", ifColor4, nullptr, 4, PNG_COLOR_TYPE_PALETTE, ifColor4},
        {"colour 8", ifColor8, nullptr, 8, PNG_COLOR_TYPE_PALETTE, ifColor8},
        {"colour 8, 20 entries", ifColor8, &twenty, 8, PNG_COLOR_TYPE_PALETTE, ifColor8},
        {"RGB", ifRGB24, nullptr, 8, PNG_COLOR_TYPE_RGB, ifRGB24},
    };
    for (const WriteCase& c : cases)
        for (bool interlace : {false, true})
            for (int level : {0, 1, 2}) {
                std::string where = std::string(c.name) + (interlace ? " interlaced" : "") + " level " +
                                    std::to_string(level);
                TPngGraphic png;
                FillImage(png, c.format, c.palette, unsigned(c.format + 1));
                png.SetInterlaced(interlace);
                png.SetCompressionLevel(level);
                std::vector<uint8_t> bytes = Save(png);

                WrittenInfo w = InspectPng(bytes);
                EXPECT_EQ(w.depth, c.depth) << where;
                EXPECT_EQ(w.colorType, c.colorType) << where;
                EXPECT_EQ(w.interlace, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE) << where;

                auto back = Load(bytes);
                ASSERT_EQ(back->ImageFormat(), c.readBack) << where;
                EXPECT_EQ(back->XDpi(), 300) << where;
                EXPECT_EQ(back->YDpi(), 150) << where;
                // Pixels are compared as colours through GetPixel, so a written palette may differ
                // in order or size as long as every pixel keeps its colour.
                for (int y = 0; y < png.Height(); ++y)
                    for (int x = 0; x < png.Width(); ++x)
                        ASSERT_EQ(back->GetPixel(x, y), png.GetPixel(x, y)) << where << " at " << x << "," << y;
            }
}

TEST(PngWrite, WritesResolutionGammaAndAFullPalette) {
    TPalette four;
    four.palNumEntries = 4;
    for (int i = 0; i < 4; ++i) four.palPalEntry[i] = TRgbQuad{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0};
    TPngGraphic png;
    png.NewImage(5, 2, ifColor8, &four, 72, 96);
    std::memset(png.Bits(), 0, png.ImageSize());
    png.SetPixelIndex(4, 1, 3);
    WrittenInfo w = InspectPng(Save(png));
    EXPECT_EQ(w.physUnit, PNG_RESOLUTION_METER);
    // Dots per inch become pixels per metre: 72 / 0.0254 ≈ 2835 and 96 / 0.0254 ≈ 3780. Without a
    // set gamma, the written gAMA reads back as 0.5.
    EXPECT_EQ(w.ppmX, 2835u);
    EXPECT_EQ(w.ppmY, 3780u);
    EXPECT_DOUBLE_EQ(w.gamma, 0.5);
    EXPECT_EQ(w.paletteSize, 4);

    png.SetFileGamma(1 / 2.2);
    EXPECT_NEAR(InspectPng(Save(png)).gamma, 0.45455, 1e-5);

    // Pixels that point past the palette: the written palette covers them.
    png.SetPixelIndex(0, 0, 9);
    // Index 9 lies past the 4 entries, so the written palette grows to 10 entries.
    EXPECT_EQ(InspectPng(Save(png)).paletteSize, 10);
}

// The default level picks its deflate variant per picture (string matching
// or plain runs). Whatever it picks must not come out larger than the fastest
// level, on noisy photographs as on drawings whose patterns repeat, and must
// stay lossless.
TEST(PngWrite, LevelsOrderSizesOnPhotosAndDrawings) {
    std::mt19937 random(11);
    TPngGraphic photo, drawing;
    photo.NewImage(1024, 512, ifRGB24);
    drawing.NewImage(1024, 512, ifRGB24);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            // Noise from −8 to 8 keeps the photo's gradients from compressing as exact repeats.
            // The drawing's ink pattern repeats every 37 × 23 pixels.
            int noise = int(random() % 17) - 8;
            auto v = [&](int base) { return uint8_t(std::clamp(base + noise, 0, 255)); };
            photo.SetPixel(x, y, MakeColor(v(x / 4), v(y / 2), v((x + y) / 6)));
            int cx = x % 37, cy = y % 23;
            bool ink = cx == cy || cx == 36 - cy || (cx * cy) % 11 == 3;
            drawing.SetPixel(x, y, ink ? MakeColor(20, 30, uint8_t(cx * 7)) : MakeColor(240, 240, uint8_t(200 + cy)));
        }
    for (TPngGraphic* image : {&photo, &drawing}) {
        const char* name = image == &photo ? "photo" : "drawing";
        image->SetInterlaced(false);
        size_t sizes[3];
        for (int level = 0; level < 3; ++level) {
            image->SetCompressionLevel(level);
            std::vector<uint8_t> bytes = Save(*image);
            sizes[level] = bytes.size();
            auto back = Load(bytes);
            for (int y = 0; y < 512; ++y)
                ASSERT_EQ(std::memcmp(back->ScanLine(y), image->ScanLine(y), 1024 * 3), 0) << name << " row " << y;
        }
        // Level 2 must be no larger than level 1, and level 1 may exceed level 0 by at most 2%.
        EXPECT_LE(sizes[2], sizes[1]) << name;
        EXPECT_LE(double(sizes[1]), 1.02 * double(sizes[0])) << name;
    }
}

// A stream that accepts a few bytes, then fails like a full disk.
class FailingStream : public TMemoryStream {
public:
    size_t Write(const void* buffer, size_t count) override {
        // Size() is what has been stored so far. Returning 0 once the total would pass 100 bytes
        // is how this stream signals the failure to the caller.
        if (Size() + int64_t(count) > 100) return 0;
        return TMemoryStream::Write(buffer, count);
    }
};

TEST(PngWrite, StreamFailuresPassThroughUnchanged) {
    TPngGraphic png;
    FillImage(png, ifRGB24, nullptr, 5);
    FailingStream out;
    // The stream's own EStreamError must reach the caller as that type.
    EXPECT_THROW(png.SaveToStream(out), EStreamError);

    TPngGraphic empty;
    TMemoryStream sink;
    // Saving a graphic with no image throws EPNGError.
    EXPECT_THROW(empty.SaveToStream(sink), EPNGError);
}

TEST(PngWrite, SaveToFileAndLoadFromFile) {
    test::TempDir dir;
    TPngGraphic png;
    FillImage(png, ifColor4, nullptr, 9);
    png.SaveToFile(dir.File("x.png"));
    TPngGraphic back;
    back.LoadFromFile(dir.File("x.png"));
    ASSERT_EQ(back.ImageFormat(), ifColor4);
    // Checks the format through a real file and spot-checks one pixel's colour.
    EXPECT_EQ(back.GetPixel(3, 4), png.GetPixel(3, 4));
}

} // namespace
