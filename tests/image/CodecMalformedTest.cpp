// Hostile and broken files: each reader gives its exact message, quickly,
// without touching memory it does not own (the suite runs under the
// sanitizers).
#include "image/BmpGraphic.h"
#include "image/CodecFiles.h"
#include "image/IconGraphic.h"
#include "image/PcxGraphic.h"
#include "image/TgaGraphic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

// One row of the table: the reader to build, the bytes to feed it, the message it must throw and
// whether that throw must come from the size guard rather than from a format check.
struct MalformedCase {
    const char* name;
    // A factory rather than an object, so every case loads into a freshly built graphic and
    // nothing carries over from the previous case.
    std::function<std::unique_ptr<TDibGraphic>()> make;
    std::vector<uint8_t> bytes;
    const char* message; // exact text, or a prefix when it ends in "*"
    bool guard = false;  // refused by the size guard (EImageTooLarge)
};

template <typename T> std::function<std::unique_ptr<TDibGraphic>()> Make() {
    return [] { return std::make_unique<T>(); };
}

// Takes the vector by value, so the shared base file stays intact for the other cases; at must lie
// inside v, because operator[] does no bounds check.
std::vector<uint8_t> WithByte(std::vector<uint8_t> v, size_t at, uint8_t value) {
    v[at] = value;
    return v;
}

// Used here only to shorten a file; a larger size would pad it with zero bytes instead.
std::vector<uint8_t> Truncated(std::vector<uint8_t> v, size_t size) {
    v.resize(size);
    return v;
}

// Two literal pixel bytes, both below 0xC0 so neither reads as a run count, then the marker that
// must equal 12 before the last 768 bytes count as the 256-colour palette. The cases pass 11, or
// pass 12 and cut the 899-byte file to 300.
std::vector<uint8_t> Pcx8(int trailerByte) {
    Bytes f = PcxHeader(5, 8, 1, 2, 1, 2);
    f.List({1, 2}).U8(unsigned(trailerByte)).Fill(768, 0);
    return f;
}

// One-entry icon file: reserved 0, type 1, count 1, then a 16-byte directory entry for 1×1 pixels,
// one plane, 24 bits, the image size and its offset. The default 22 is 6 + 16, the first byte
// after the directory, while 4000 points past the end of the file.
std::vector<uint8_t> Icon(const std::vector<uint8_t>& image, uint32_t offset = 22) {
    Bytes ico;
    ico.U16(0)
        .U16(1)
        .U16(1)
        .List({1, 1, 0, 0})
        .U16(1)
        .U16(24)
        .U32(uint32_t(image.size()))
        .U32(offset)
        .Raw(image);
    return ico;
}

// Base files are built once, and each case changes one byte of one of them or cuts it short, so it
// differs from a valid file only in the way its name says.
std::vector<MalformedCase> Cases() {
    // At 2×2 and 24 bits each 6-byte row is padded to 8, so there are 16 pixel bytes in a 70-byte
    // file; cutting it to 60 leaves only 6 of them.
    const std::vector<uint8_t> bmp24 =
        MakeBmp({.width = 2, .height = 2, .pixels = std::vector<uint8_t>(16, 7)});
    // Offset 46 holds the colours-used count of 2; setting it to 0 makes the reader expect a full
    // 256-entry table, which runs past the end of the file.
    const std::vector<uint8_t> bmp8 = MakeBmp({.width = 4,
                                               .height = 1,
                                               .bits = 8,
                                               .colorsUsed = 2,
                                               .palette = {0, 0xFFFFFF},
                                               .pixels = {0, 1, 0, 1}});
    // 16×16 at 1 bit with 2 bytes per line needs 32 decoded bytes, but the one run 0xC9 0 yields
    // only 9 (0xC9 & 0x3F). Byte 4 is the low byte of the minimum x, so setting it to 200 gives a
    // width of 15 - 200 + 1 = -184.
    const std::vector<uint8_t> pcx1 = Bytes(PcxHeader(5, 1, 1, 16, 16, 2)).List({0xC9, 0});
    // Uncompressed 2×2 true colour: an 18-byte header and 12 pixel bytes. Offsets 1, 2, 12 and 16
    // are the colour-map type, the image type, the low byte of the width and the pixel depth;
    // cutting the file to 25 bytes leaves 7 pixel bytes.
    const std::vector<uint8_t> tga24 = Bytes(TgaHeader(2, 0, 0, 0, 0, 2, 2, 24)).Fill(12, 1);
    // A 40-byte DIB header (16 bytes of fields and 24 zero bytes): width 1, stored height 2, one
    // plane, 2 bits, then 8 data bytes. Icon images store twice their height, so the huge case
    // reports 10000×10000 from a stored 20000.
    Bytes dib2;
    dib2.U32(40).U32(1).U32(2).U16(1).U16(2).Fill(24, 0).Fill(8, 0);
    Bytes dibHuge;
    dibHuge.U32(40).U32(10000).U32(20000).U16(1).U16(24).Fill(24, 0).Fill(16, 0);

    // Cases marked true must throw EImageTooLarge: either the area is over 128 megapixels, or the
    // pixels the header promises cannot come from the bytes left, as for a 10000×10000 RLE8 bitmap
    // with two data bytes. Byte 13 is the high byte of the BMP data offset, so 0x70 moves the
    // offset far past the end.
    return {
        // BMP: the layer refuses, the complete reader explains.
        {"bmp empty", Make<TBmpGraphic>(), {}, "Not a BMP file"},
        {"bmp signature", Make<TBmpGraphic>(), WithByte(bmp24, 1, 'X'), "Not a BMP file"},
        {"bmp header cut", Make<TBmpGraphic>(), Truncated(bmp24, 20),
         "The BMP header is truncated"},
        {"bmp header size 5", Make<TBmpGraphic>(), WithByte(bmp24, 14, 5),
         "Unsupported BMP header size 5"},
        {"bmp 2 bits", Make<TBmpGraphic>(), WithByte(bmp24, 28, 2), "Unsupported BMP bit count 2"},
        {"bmp 2 planes", Make<TBmpGraphic>(), WithByte(bmp24, 26, 2),
         "Unsupported BMP plane count 2"},
        {"bmp embedded jpeg", Make<TBmpGraphic>(), WithByte(bmp24, 30, 4),
         "Unsupported BMP compression 4 with 24 bits"},
        {"bmp rle8 on 24 bits", Make<TBmpGraphic>(), WithByte(bmp24, 30, 1),
         "Unsupported BMP compression 1 with 24 bits"},
        {"bmp rle top-down", Make<TBmpGraphic>(),
         MakeBmp({.width = 2, .height = -2, .bits = 8, .compression = 1, .pixels = {0, 1}}),
         "A compressed BMP cannot be stored top-down"},
        {"bmp palette past end", Make<TBmpGraphic>(), WithByte(bmp8, 46, 0),
         "The BMP colour table is truncated"},
        {"bmp zero width", Make<TBmpGraphic>(), WithByte(bmp24, 18, 0),
         "Invalid image dimensions 0x2", true},
        {"bmp data missing", Make<TBmpGraphic>(), Truncated(bmp24, 60),
         "Image dimensions 2x2 need more data than the file holds", true},
        {"bmp data offset past end", Make<TBmpGraphic>(), WithByte(bmp24, 13, 0x70),
         "Image dimensions 2x2 need more data than the file holds", true},
        {"bmp huge", Make<TBmpGraphic>(),
         MakeBmp({.width = 60000, .height = 60000, .pixels = {1, 2, 3, 4}}),
         "Image dimensions 60000x60000 exceed the limit of 128 megapixels", true},
        {"bmp rle8 bomb", Make<TBmpGraphic>(),
         MakeBmp({.width = 10000, .height = 10000, .bits = 8, .compression = 1, .pixels = {0, 1}}),
         "Image dimensions 10000x10000 need more data than the file holds", true},

        // PCX
        {"pcx version 4", Make<TPcxGraphic>(), WithByte(pcx1, 1, 4),
         "gbm_read_header failed.: unsupported version 4"},
        {"pcx version 6", Make<TPcxGraphic>(), WithByte(pcx1, 1, 6),
         "gbm_read_header failed.: unsupported version 6"},
        {"pcx manufacturer", Make<TPcxGraphic>(), WithByte(pcx1, 0, 11),
         "gbm_read_header failed.: not a PCX file"},
        {"pcx encoding", Make<TPcxGraphic>(), WithByte(pcx1, 2, 0),
         "gbm_read_header failed.: unsupported encoding 0"},
        {"pcx two planes", Make<TPcxGraphic>(), WithByte(pcx1, 65, 2),
         "gbm_read_header failed.: unsupported layout of 2 planes at 1 bits per plane"},
        {"pcx xmax below xmin", Make<TPcxGraphic>(), WithByte(pcx1, 4, 200),
         "gbm_read_header failed.: width is -184"},
        {"pcx line shorter than width", Make<TPcxGraphic>(), WithByte(pcx1, 66, 1),
         "gbm_read_header failed.: 1 bytes per line cannot hold 16 pixels"},
        {"pcx short header", Make<TPcxGraphic>(), Truncated(pcx1, 100),
         "gbm_read_header failed.: the file is shorter than a PCX header"},
        {"pcx trailer byte 11", Make<TPcxGraphic>(), Pcx8(11),
         "gbm_read_header failed.: the 256-colour palette is missing"},
        {"pcx no trailer", Make<TPcxGraphic>(), Truncated(Pcx8(12), 300),
         "gbm_read_header failed.: the 256-colour palette is missing"},
        {"pcx runs end early", Make<TPcxGraphic>(), pcx1, "gbm_read_data failed."},
        {"pcx huge", Make<TPcxGraphic>(),
         Bytes(PcxHeader(5, 8, 3, 65535, 65535, 65535)).List({0xFF, 0}),
         "Image dimensions 65535x65535 exceed the limit of 128 megapixels", true},
        {"pcx run bomb", Make<TPcxGraphic>(),
         Bytes(PcxHeader(5, 8, 3, 4000, 4000, 4000)).List({0xFF, 0}),
         "Image dimensions 4000x4000 need more data than the file holds", true},

        // TGA
        {"tga short header", Make<TTgaGraphic>(), Truncated(tga24, 10),
         "gbm_read_header failed.: the file is shorter than a TGA header"},
        {"tga type 4", Make<TTgaGraphic>(), WithByte(tga24, 2, 4),
         "gbm_read_header failed.: unsupported image type 4 with 24-bit pixels"},
        {"tga 15-bit pixels", Make<TTgaGraphic>(), WithByte(tga24, 16, 15),
         "gbm_read_header failed.: unsupported image type 2 with 15-bit pixels"},
        {"tga zero width", Make<TTgaGraphic>(), WithByte(tga24, 12, 0),
         "gbm_read_header failed.: width is 0"},
        {"tga map type 2", Make<TTgaGraphic>(), WithByte(tga24, 1, 2),
         "gbm_read_header failed.: unsupported colour map type 2"},
        {"tga 16-bit map", Make<TTgaGraphic>(),
         Bytes(TgaHeader(1, 1, 0, 2, 16, 1, 1, 8)).Fill(5, 0),
         "gbm_read_header failed.: unsupported colour-mapped image of 8-bit pixels and 16-bit map "
         "entries"},
        {"tga colour map past end", Make<TTgaGraphic>(),
         Bytes(TgaHeader(1, 1, 0, 256, 24, 1, 1, 8)).Fill(30, 0),
         "gbm_read_header failed.: the colour map is truncated"},
        {"tga rle ends early", Make<TTgaGraphic>(),
         Bytes(TgaHeader(10, 0, 0, 0, 0, 4, 4, 24)).List({0x85, 1, 2, 3}), "gbm_read_data failed."},
        {"tga rle literal cut", Make<TTgaGraphic>(),
         Bytes(TgaHeader(10, 0, 0, 0, 0, 2, 1, 24)).List({0x01, 1, 2, 3}), "gbm_read_data failed."},
        {"tga data missing", Make<TTgaGraphic>(), Truncated(tga24, 25),
         "Image dimensions 2x2 need more data than the file holds", true},
        {"tga rle bomb", Make<TTgaGraphic>(),
         Bytes(TgaHeader(10, 0, 0, 0, 0, 20000, 6000, 24)).List({0xFF, 1, 2, 3}),
         "Image dimensions 20000x6000 need more data than the file holds", true},

        // Icons
        {"ico empty", Make<TIconGraphic>(), {}, "Not an icon file"},
        {"ico no entries", Make<TIconGraphic>(), Bytes().U16(0).U16(1).U16(0),
         "The icon file holds no image"},
        {"ico directory cut", Make<TIconGraphic>(), Bytes().U16(0).U16(1).U16(3).Fill(20, 0),
         "The icon directory is truncated"},
        {"ico entry past end", Make<TIconGraphic>(), Icon(dib2, 4000),
         "The icon file holds no readable image"},
        {"ico 2-bit image", Make<TIconGraphic>(), Icon(dib2), "Unsupported icon bit count 2"},
        {"ico header cut", Make<TIconGraphic>(), Icon(Truncated(dib2, 30)),
         "The icon image is truncated"},
        {"ico huge", Make<TIconGraphic>(), Icon(dibHuge),
         "Image dimensions 10000x10000 need more data than the file holds", true},
        // The entry's own compressed bytes bound a PNG entry, before anything is allocated.
        {"ico png entry bomb", Make<TIconGraphic>(),
         Icon(MakePngRgba(1, 1, {1, 2, 3, 255}, 10000, 10000)),
         "Image dimensions 10000x10000 need more data than the file holds", true},
        {"ico broken png", Make<TIconGraphic>(),
         Icon(Truncated(MakePngRgba(2, 2, std::vector<uint8_t>(16, 9)), 40)),
         "Invalid PNG image in icon: *"},
    };
}

} // namespace

// Each case gets a fresh graphic and stream. A load that succeeds counts as a failure, and the
// time check runs whether or not the load threw.
TEST(CodecMalformed, EachFileGivesItsMessageQuickly) {
    for (const MalformedCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto image = c.make();
        TMemoryStream stream(c.bytes);
        auto start = std::chrono::steady_clock::now();
        try {
            image->LoadFromStream(stream);
            ADD_FAILURE() << "loaded without error";
        } catch (const EImageTooLarge& e) {
            // Guard refusals are caught before the general handler and must belong to cases marked
            // as guarded, so a file rejected by the wrong check fails even if its text is right.
            EXPECT_TRUE(c.guard) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        } catch (const ELumoraError& e) {
            EXPECT_FALSE(c.guard) << e.what();
            std::string expected = c.message;
            // A trailing star makes the expected text a prefix: only the part before the star is
            // compared, and whatever the thrown message adds after it goes unchecked.
            if (!expected.empty() && expected.back() == '*')
                EXPECT_EQ(std::string(e.what()).substr(0, expected.size() - 1),
                          expected.substr(0, expected.size() - 1));
            else
                EXPECT_EQ(std::string(e.what()), expected);
        }
        // The one-second limit catches a reader that tries to fill a bomb's promised raster, even
        // when it finally throws the right message.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

// A version 4 header fails inside the layer, and that failure must reach the caller as EGbmError.
TEST(CodecMalformed, LayerErrorsAreGbmErrors) {
    TPcxGraphic pcx;
    TMemoryStream stream(std::vector<uint8_t>(PcxHeader(4, 1, 1, 8, 1, 2)));
    EXPECT_THROW(pcx.LoadFromStream(stream), EGbmError);
}

// A 3×3 raster exists before the load, so the check shows that a header failure clears it and
// leaves the graphic empty.
TEST(CodecMalformed, FailedReadLeavesImageEmptyOrAsAllocated) {
    TPcxGraphic pcx;
    pcx.NewImage(3, 3, ifRGB24);
    TMemoryStream bad(std::vector<uint8_t>(PcxHeader(4, 1, 1, 8, 1, 2)));
    EXPECT_THROW(pcx.LoadFromStream(bad), EGbmError);
    EXPECT_TRUE(pcx.Empty());

    // Data failure: the raster as allocated from the header.
    TMemoryStream cut(std::vector<uint8_t>(Bytes(PcxHeader(5, 1, 1, 16, 16, 2)).List({0xC9, 0})));
    // This header is valid, and its one run gives 9 of the 32 bytes, so the failure comes after
    // allocation and the 16-wide 1-bit raster taken from the header stays.
    EXPECT_THROW(pcx.LoadFromStream(cut), EGbmError);
    EXPECT_EQ(pcx.Width(), 16);
    EXPECT_EQ(pcx.ImageFormat(), ifBW);
}

TEST(CodecMalformed, RunsAndIndicesOutOfRangeAreClipped) {
    // RLE8: a delta far past the image, runs past the row end, then data
    // after the image is full; unused pixels are 0.
    TBmpGraphic bmp;
    // The expectations below: the 255-pixel run is clipped to the 3-pixel bottom row (y 1), which
    // becomes index 1, and the top row stays 0.
    TMemoryStream rle(
        MakeBmp({.width = 3,
                 .height = 2,
                 .bits = 8,
                 .compression = 1,
                 .colorsUsed = 2,
                 .palette = {0x000000, 0xFFFFFF},
                 .pixels = {255, 1, 0, 2, 255, 255, 0, 0, 255, 1, 0, 0, 0, 0, 9, 1, 0, 255, 1}}));
    bmp.LoadFromStream(rle);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bmp.GetPixelIndex(x, y), y == 1 ? 1 : 0) << x << "," << y;

    // TGA: a colour map starting past the reachable entries; pixels stay black.
    TTgaGraphic tga;
    // Type 9 is colour-mapped RLE, with a map that starts at index 300 and holds two 24-bit
    // entries (the six 0xEE bytes). Packet 0x81 7 sets both pixels to index 7, which lies below
    // 300 and has no entry, so the pixels stay black.
    TMemoryStream mapped(std::vector<uint8_t>(
        Bytes(TgaHeader(9, 1, 300, 2, 24, 2, 1, 8)).Fill(6, 0xEE).List({0x81, 7})));
    tga.LoadFromStream(mapped);
    EXPECT_EQ(tga.GetPixel(0, 0), 0u);
    EXPECT_EQ(tga.GetPixel(1, 0), 0u);
}
