/*
 * Tests the PSD loader by building files byte by byte. Be16 and Be32 write big-endian fields, and
 * MakePsd turns a PsdLayout into the 26-byte fixed header, then the colour mode, image resource
 * and layer sections, then raw or run-length plane data. LoadPtr and LoadError pass those bytes
 * through a memory stream into a TPSDGraphic. Bgr reads back 24-bit pixels. The tests cover every
 * colour mode and depth, header-only loads, rejection of damaged files and the bounds kept by
 * UnpackBits.
 */
#include "image/PsdGraphic.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumora;

namespace {

// Writes the low 16 bits of v high byte first, the order PSD uses for every integer field.
void Be16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
// A 32-bit big-endian field built from its two halves, e.g. 6000 gives 00 00 17 70.
void Be32(std::vector<uint8_t>& out, uint32_t v) {
    Be16(out, v >> 16);
    Be16(out, v & 0xFFFF);
}

// PackBits of one row: every byte as a literal run of one (valid, simple).
std::vector<uint8_t> PackLiterals(const uint8_t* row, size_t n) {
    // A PackBits header of 0 means "copy the next one byte", so each row doubles in size: {7, 9}
    // becomes {0, 7, 0, 9}.
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(0);
        out.push_back(row[i]);
    }
    return out;
}

struct PsdLayout {
    // The defaults describe a 2 × 2, 8-bit, three-channel image in mode 3, which is RGB in the PSD
    // format.
    int width = 2, height = 2, depth = 8, mode = 3, channels = 3;
    bool packed = false;
    // Exactly four bytes are copied from here, so a replacement must have at least four
    // characters.
    const char* signature = "8BPS";
    std::vector<uint8_t> colorData;
    // Plane data, channel after channel, rows of width × depth/8 (or packed 1-bit) bytes.
    std::vector<uint8_t> planes;
};

std::vector<uint8_t> MakePsd(const PsdLayout& s) {
    // Signature, version 1 and six reserved zero bytes; after them come channels at offset 12,
    // height at 14, width at 18, depth at 22 and mode at 24, 26 bytes in all.
    std::vector<uint8_t> f(s.signature, s.signature + 4);
    Be16(f, 1);
    f.insert(f.end(), 6, 0);
    Be16(f, uint32_t(s.channels));
    Be32(f, uint32_t(s.height));
    Be32(f, uint32_t(s.width));
    Be16(f, uint32_t(s.depth));
    Be16(f, uint32_t(s.mode));
    // Colour mode data is a length, then its bytes; only the indexed case fills it, with a
    // 768-byte palette.
    Be32(f, uint32_t(s.colorData.size()));
    f.insert(f.end(), s.colorData.begin(), s.colorData.end());
    Be32(f, 4);  // image resources: four bytes of filler
    f.insert(f.end(), 4, 0xAB);
    Be32(f, 0);  // no layers
    // The compression field is 0 for raw planes and 1 for run-length rows.
    Be16(f, s.packed ? 1 : 0);
    // Bitmap rows pack eight pixels to a byte, rounded up, so width 9 gives 2 bytes; other depths
    // give width × bytes per sample, so one 16-bit pixel gives 2.
    size_t rowBytes = s.depth == 1 ? size_t(s.width + 7) / 8 : size_t(s.width) * size_t(s.depth / 8);
    // A run-length file has a row for every channel of every line: 2 lines × 3 channels make 6
    // rows.
    size_t rows = size_t(s.height) * size_t(s.channels);
    if (!s.packed) {
        f.insert(f.end(), s.planes.begin(), s.planes.end());
    } else {
        std::vector<std::vector<uint8_t>> packedRows;
        for (size_t r = 0; r < rows; ++r) packedRows.push_back(PackLiterals(&s.planes[r * rowBytes], rowBytes));
        // The 16-bit byte counts of all rows come first as one table, followed by the packed rows
        // in the same order.
        for (auto& p : packedRows) Be16(f, uint32_t(p.size()));
        for (auto& p : packedRows) f.insert(f.end(), p.begin(), p.end());
    }
    return f;
}

// The stream is local, so loading must finish before the graphic is returned.
std::unique_ptr<TPSDGraphic> LoadPtr(const std::vector<uint8_t>& bytes) {
    TMemoryStream s(bytes);
    auto g = std::make_unique<TPSDGraphic>();
    g->LoadFromStream(s);
    return g;
}

// Returns the exception text so tests can compare messages; "(loaded)" means the load did not
// throw.
std::string LoadError(const std::vector<uint8_t>& bytes) {
    try {
        LoadPtr(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(loaded)";
}

// 24-bit scanlines store blue, green, red, so a pixel reads back as {b, g, r}.
std::vector<uint8_t> Bgr(const TDibGraphic& g, int x, int y) {
    const uint8_t* p = g.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(PsdGraphic, ColourModesAndDepths) {
    // 2 × 2 RGB: planes R, G, B; pixel (1,0) is red 200, green 100, blue 50.
    PsdLayout rgb;
    // Each plane is row-major, so index 1 is pixel (1,0), with R 200, G 100 and B 50 there.
    rgb.planes = {0, 200, 0, 0, /*G*/ 0, 100, 0, 0, /*B*/ 0, 50, 0, 0};
    for (bool packed : {false, true}) {
        rgb.packed = packed;
        auto gp = LoadPtr(MakePsd(rgb));
        TPSDGraphic& g = *gp;
        ASSERT_EQ(g.ImageFormat(), ifRGB24);
        EXPECT_EQ(Bgr(g, 1, 0), (std::vector<uint8_t>{50, 100, 200})) << packed;
        EXPECT_EQ(Bgr(g, 0, 1), (std::vector<uint8_t>{0, 0, 0}));
    }

    // 16 bits per channel, big-endian, reduced by × 255 div 65535; run-length rows
    // read exactly the bytes their counts give.
    PsdLayout deep;
    deep.width = 1, deep.height = 1, deep.depth = 16;
    // R = 0xFFFF gives 65535×255/65535 = 255; G = 0x8000 gives 32768×255/65535 = 127 after
    // truncation; B = 0x0101 gives 257×255/65535 = 1.
    deep.planes = {0xFF, 0xFF, 0x80, 0x00, 0x01, 0x01};
    for (bool packed : {false, true}) {
        deep.packed = packed;
        auto gp = LoadPtr(MakePsd(deep));
        TPSDGraphic& g = *gp;
        EXPECT_EQ(Bgr(g, 0, 0), (std::vector<uint8_t>{1, 127, 255})) << packed;
    }

    // CMYK stores 255 − value; a fifth (alpha) channel is ignored.
    PsdLayout cmyk;
    cmyk.width = 1, cmyk.height = 1, cmyk.mode = 4, cmyk.channels = 5;
    // The stored 255, 0, 255, 255 invert to C 0, M 255, Y 0, K 0, which is red 255, green 0, blue
    // 255, read back as {255, 0, 255}.
    cmyk.planes = {255, 255 - 255, 255, 255, 0x12};  // C=0, M=255, Y=0, K=0
    EXPECT_EQ(Bgr(*LoadPtr(MakePsd(cmyk)), 0, 0), (std::vector<uint8_t>{255, 0, 255}));

    // Lab: full lightness, neutral chroma is white.
    PsdLayout lab;
    lab.width = 1, lab.height = 1, lab.mode = 9;
    lab.planes = {255, 128, 128};
    EXPECT_EQ(Bgr(*LoadPtr(MakePsd(lab)), 0, 0), (std::vector<uint8_t>{255, 255, 255}));

    // Grey, 16 bits: rows are reduced to 8-bit grey, not copied byte by byte.
    PsdLayout gray;
    gray.width = 3, gray.height = 1, gray.mode = 1, gray.channels = 1, gray.depth = 16;
    gray.planes = {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF};
    auto gp = LoadPtr(MakePsd(gray));
    TPSDGraphic& g = *gp;
    ASSERT_EQ(g.ImageFormat(), ifGray8);
    EXPECT_EQ(g.ScanLine(0)[0], 0);
    EXPECT_EQ(g.ScanLine(0)[1], 127);
    EXPECT_EQ(g.ScanLine(0)[2], 255);

    // Indexed: the palette is three planes of 256 entries.
    PsdLayout indexed;
    indexed.width = 2, indexed.height = 1, indexed.mode = 2, indexed.channels = 1;
    indexed.colorData.assign(768, 0);
    // Entry 5 gets red 10, green 20 and blue 30; TRgbQuad lists blue first, hence {30, 20, 10, 0}.
    indexed.colorData[5] = 10, indexed.colorData[256 + 5] = 20, indexed.colorData[512 + 5] = 30;
    indexed.planes = {5, 0};
    auto ip = LoadPtr(MakePsd(indexed));
    TPSDGraphic& i = *ip;
    ASSERT_EQ(i.ImageFormat(), ifColor8);
    EXPECT_EQ(i.ScanLine(0)[0], 5);
    EXPECT_EQ(i.Palette().palPalEntry[5], (TRgbQuad{30, 20, 10, 0}));

    // Bitmap mode: one bit per pixel, set bits black.
    PsdLayout bits;
    bits.width = 9, bits.height = 1, bits.mode = 0, bits.channels = 1, bits.depth = 1;
    // Width 9 needs two bytes per row. 0x80 sets the first bit of each byte, so pixels 0 and 8 are
    // black and pixel 1 is white.
    bits.planes = {0x80, 0x80};
    auto bp = LoadPtr(MakePsd(bits));
    TPSDGraphic& b = *bp;
    ASSERT_EQ(b.ImageFormat(), ifBW);
    EXPECT_EQ(b.GetPixel(0, 0), 0u);
    EXPECT_EQ(b.GetPixel(1, 0), 0xFFFFFFu);
    EXPECT_EQ(b.GetPixel(8, 0), 0u);
}

TEST(PsdGraphic, HeaderChecksAndPropertiesOnly) {
    PsdLayout rgb;
    rgb.width = 3, rgb.height = 2, rgb.depth = 16;
    // 3 wide × 2 bytes per sample × 2 high × 3 channels = 36 bytes of plane data.
    rgb.planes.assign(3 * 2 * 2 * 3, 0);
    auto bytes = MakePsd(rgb);

    TPSDGraphic g;
    g.SetPropertiesOnly(true);
    TMemoryStream s(bytes);
    g.LoadFromStream(s);
    EXPECT_TRUE(g.Empty());
    EXPECT_EQ(g.ImageProperties().width, 3);
    EXPECT_EQ(g.ImageProperties().height, 2);
    // Three channels of 16 bits each.
    EXPECT_EQ(g.ImageProperties().bitsPerPixel, 48);
    EXPECT_EQ(g.ImageProperties().colorScheme, schemeRGB);
    EXPECT_EQ(g.ImageProperties().compression, 1);

    // Lower-case signature: CanLoad accepts it, reading the properties does not.
    PsdLayout lower = rgb;
    lower.signature = "8bps";
    TMemoryStream ls(MakePsd(lower));
    // CanLoad must leave the stream where it found it, so a later read starts at the signature.
    ls.SetPosition(0);
    TPSDGraphic probe;
    EXPECT_TRUE(probe.CanLoad(ls));
    EXPECT_EQ(ls.Position(), 0);
    EXPECT_EQ(LoadError(MakePsd(lower)), "Invalid image format");

    // Holds only the 26-byte fixed header, without the colour mode length that follows it.
    TMemoryStream tiny(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 26));
    EXPECT_FALSE(probe.CanLoad(tiny));
}

TEST(PsdGraphic, HostileFiles) {
    PsdLayout rgb;
    rgb.planes.assign(12, 7);
    auto good = MakePsd(rgb);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    auto truncated = good;
    // Removes the last three bytes of the final plane row.
    truncated.resize(good.size() - 3);
    cases.push_back({"raw planes cut short", truncated, "Stream read error"});
    auto section = good;
    // Offset 26 is the high byte of the colour mode data length, so the declared section is about
    // two gigabytes long.
    section[26] = 0x7F;  // colour mode data length far past the end
    cases.push_back({"section past the end", section, "Stream read error"});
    PsdLayout huge = rgb;
    huge.width = 100000;
    cases.push_back({"absurd width", MakePsd(huge), "Image dimensions 100000x2 exceed the limit of 65535 pixels per side"});
    PsdLayout zero = rgb;
    zero.height = 0;
    cases.push_back({"zero height", MakePsd(zero), "Invalid image dimensions 2x0"});
    {
        // Header of a 20000 × 6000 run-length file whose rows all claim 2 bytes.
        std::vector<uint8_t> f(good.begin(), good.begin() + 26);
        // Overwrites the height field at 14 and the width field at 18, where MakePsd puts them.
        f[14] = 0, f[15] = 0, f[16] = 0x17, f[17] = 0x70;  // height 6000
        f[18] = 0, f[19] = 0, f[20] = 0x4E, f[21] = 0x20;  // width 20000
        // Zero lengths for colour mode data, image resources and layers, then compression 1.
        for (int i = 0; i < 3; ++i) f.insert(f.end(), {0, 0, 0, 0});
        f.insert(f.end(), {0, 1});
        for (int i = 0; i < 6000 * 3; ++i) f.insert(f.end(), {0, 2});
        // Each row is 0x81 0x81. Header 0x81 is −127, which repeats the next byte 128 times, so no
        // row can reach the 20000 bytes it needs.
        f.insert(f.end(), 6000 * 3 * 2, 0x81);
        cases.push_back({"run-length bomb", f,
                         "Image dimensions 20000x6000 need more data than the file holds"});
        // Removes the end of the row data while the count table still promises those bytes.
        f.resize(f.size() - 10);
        cases.push_back({"run-length data cut short", f, "Stream read error"});
    }
    PsdLayout mode5 = rgb;
    mode5.mode = 5;
    cases.push_back({"unknown mode", MakePsd(mode5), "Invalid image format"});
    PsdLayout depth32 = rgb;
    depth32.depth = 32;
    cases.push_back({"32-bit float", MakePsd(depth32), "Invalid image format"});

    for (const auto& c : cases) EXPECT_EQ(LoadError(c.bytes), c.message) << c.name;
}

TEST(PsdGraphic, UnpackBitsStaysInsideBothBuffers) {
    uint8_t out[8];
    struct Case {
        std::vector<uint8_t> in;
        size_t room;
        std::vector<uint8_t> out;
    } cases[] = {
        {{0x80}, 8, {}},                         // −128 produces nothing
        {{0xFD, 7}, 8, {7, 7, 7, 7}},            // −3: four copies
        {{0xFD, 7}, 2, {7, 7}},                  // cut to the room left
        {{0x02, 1, 2}, 8, {1, 2}},               // literal run cut to the input left
        {{0xFF}, 8, {}},                         // a repeat with no byte to repeat
        {{0x01, 9, 8, 0xFF, 4}, 8, {9, 8, 4, 4}},
    };
    for (const auto& c : cases) {
        // The fill marks bytes UnpackBits never wrote; only the returned count of bytes is
        // compared.
        std::memset(out, 0xEE, sizeof out);
        // Worked case {0x01, 9, 8, 0xFF, 4}: header 1 copies two literals, 9 and 8, then header −1
        // repeats 4 twice.
        size_t n = UnpackBits(c.in.data(), c.in.size(), out, c.room);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.out);
    }
}
