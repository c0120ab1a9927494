/*
 * Tests the registry that picks a codec from a file name, along with the helpers built on it.
 * FindCodec chooses by the extension of the last path part, and ReaderFor and WriterFor throw for
 * an unknown type or for a type that has no writer. SaveImageFile, LoadImageFile and
 * ReadImageFileInfo go through the chosen codec, and the round trip compares block centres
 * exactly, or within 16 per channel for JPEG. PromoteTo8Bit and the clamping of JPEG quality are
 * checked on the same block image.
 */
#include "image/CodecRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumora;

namespace {

// Flat 8×8 blocks of a few colours: exact in every lossless format and
// nearly exact in JPEG. Palette formats pick the nearest palette entries.
void MakeBlocks(TDibGraphic& image, TImageFormat format, int width = 40, int height = 24) {
    image.NewImage(width, height, format, nullptr, 150, 150);
    const uint32_t colours[] = {MakeColor(255, 255, 255), MakeColor(0, 0, 0), MakeColor(255, 0, 0),
                                MakeColor(0, 0, 255), MakeColor(128, 128, 128)};
    // The colour index is (x/8 + 2·(y/8)) mod 5: pixel (8, 0) gives 1, black, and pixel (0, 8)
    // gives 2, red.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetPixel(x, y, colours[(x / 8 + 2 * (y / 8)) % 5]);
}

bool IsLossy(const TImageCodec& codec) { return codec.name == "JPEG"; }

} // namespace

TEST(CodecRegistry, ExtensionsSelectFormats) {
    const struct {
        const char* path;
        const char* format; // nullptr: none
    } cases[] = {
        {"a.jpg", "JPEG"},  {"a.JPEG", "JPEG"}, {"a.jpe", "JPEG"}, {"dir.bmp/a.jp2", "JPEG"}, {"a.bmp", "BMP"},
        {"a.DIB", "BMP"},   {"a.pcx", "PCX"},   {"a.tga", "TGA"},  {"a.ico", "ICO"},          {"a.PNG", "PNG"},
        {"a.ib", nullptr},  {"a.mp", nullptr},  {"a", nullptr},    {"dir.bmp/a", nullptr},    {"a.", nullptr},
    };
    // "dir.bmp/a" has no extension, because a dot in a directory name does not count, and "a." has
    // an empty one; "a.JPEG" and "a.DIB" show that case is ignored.
    for (const auto& c : cases) {
        const TImageCodec* codec = FindCodec(c.path);
        if (c.format)
            EXPECT_EQ(codec ? codec->name : "(none)", c.format) << c.path;
        else
            EXPECT_EQ(codec, nullptr) << c.path;
    }
    // ICO has a reader but no writer. The message for an unknown type quotes the extension with
    // its dot.
    EXPECT_THROW(WriterFor("a.ico"), EZudeveraError);
    try {
        ReaderFor("picture.xyz");
        ADD_FAILURE();
    } catch (const EZudeveraError& e) {
        EXPECT_STREQ(e.what(), "Unknown image file type \".xyz\"");
    }
}

// Every writable format takes every raster format and reads back the same
// picture, with a header query that agrees with the decoded image.
TEST(CodecRegistry, EveryWritableFormatRoundTripsEveryRaster) {
    test::TempDir dir;
    for (const TImageCodec& codec : RegisteredFormats()) {
        if (!codec.CanWrite()) continue;
        // Relies on the formats from ifBW to ifRGB24 being consecutive enum values.
        for (int f = ifBW; f <= ifRGB24; ++f) {
            SCOPED_TRACE(std::string(codec.name) + " from " + ImageFormatText(f));
            TDibGraphic image;
            MakeBlocks(image, TImageFormat(f));
            std::string path = dir.File("pic" + std::to_string(f) + std::string(codec.defaultExtension));
            SaveImageFile(image, path);

            auto back = LoadImageFile(path);
            ASSERT_EQ(back->Width(), image.Width());
            ASSERT_EQ(back->Height(), image.Height());
            TImageFileInfo info = ReadImageFileInfo(path);
            EXPECT_EQ(info.width, image.Width());
            EXPECT_EQ(info.height, image.Height());
            EXPECT_EQ(info.bitsPerPixel, back->BitCount());
            EXPECT_EQ(info.pages, 1);
            // Samples only block centres, 4 pixels from every block edge, where lossy coding
            // strays least from the flat colour.
            for (int y = 4; y < image.Height(); y += 8)
                for (int x = 4; x < image.Width(); x += 8) {
                    uint32_t want = image.GetPixel(x, y), got = back->GetPixel(x, y);
                    if (IsLossy(codec)) {
                        for (int s = 0; s < 24; s += 8)
                            EXPECT_NEAR(int((got >> s) & 255), int((want >> s) & 255), 16) << x << "," << y;
                    } else {
                        EXPECT_EQ(got, want) << x << "," << y;
                    }
                }
        }
    }
}

TEST(CodecRegistry, PromoteTo8BitKeepsColours) {
    for (TImageFormat f : {ifBW, ifGray4, ifColor4, ifColor8}) {
        TDibGraphic image, promoted;
        MakeBlocks(image, f, 19, 9);
        PromoteTo8Bit(image, promoted);
        EXPECT_EQ(promoted.BitCount(), 8);
        EXPECT_EQ(promoted.ImageFormat(), f == ifGray4 ? ifGray8 : ifColor8);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 19; ++x) ASSERT_EQ(promoted.GetPixel(x, y), image.GetPixel(x, y)) << int(f);
    }
}

TEST(CodecRegistry, JpegQualityOutsideSaveRangeBecomesFifty) {
    test::TempDir dir;
    TDibGraphic image;
    MakeBlocks(image, ifRGB24);
    auto save = [&](int quality, const char* name) {
        TImageSaveOptions options;
        options.quality = quality;
        SaveImageFile(image, dir.File(name), options);
        return test::ReadFileBytes(dir.File(name));
    };
    auto q50 = save(50, "50.jpg");
    // Qualities 129 and -1 write the same bytes as 50, while 128 writes the same bytes as 100;
    // comparing bytes also needs equal settings to give identical output.
    EXPECT_EQ(save(129, "129.jpg"), q50);
    EXPECT_EQ(save(-1, "m1.jpg"), q50);
    EXPECT_EQ(save(128, "128.jpg"), save(100, "100.jpg"));
    EXPECT_NE(save(128, "128b.jpg"), q50);
}
