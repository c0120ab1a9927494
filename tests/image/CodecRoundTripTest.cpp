// Every writer × every format it accepts: write with our codec, read back
// with the same codec, compare pixels, palette colours and resolution.
#include "image/BmpGraphic.h"
#include "image/IconGraphic.h"
#include "image/PcxGraphic.h"
#include "image/TgaGraphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace lumora;

namespace {

// One writer under test: a factory, the raster formats it must accept, and whether it stores
// resolution; without resolution, readback gives the screen resolution.
struct Codec {
    const char* name;
    std::function<std::unique_ptr<TDibGraphic>()> make;
    std::vector<TImageFormat> formats;
    bool keepsDpi;
};

const std::vector<Codec>& Codecs() {
    static const std::vector<Codec> codecs = {
        {"BMP",
         [] { return std::make_unique<TBmpGraphic>(); },
         {ifBW, ifGray4, ifGray8, ifColor4, ifColor8, ifRGB24},
         true},
        {"PCX",
         [] { return std::make_unique<TPcxGraphic>(); },
         {ifBW, ifGray4, ifGray8, ifColor4, ifColor8, ifRGB24},
         true},
        {"TGA",
         [] { return std::make_unique<TTgaGraphic>(); },
         {ifGray8, ifColor8, ifRGB24},
         false},
    };
    return codecs;
}

// An image of odd size (row padding in play) with varied pixels and, for the
// colour formats, a palette of arbitrary colours.
void FillTestImage(TDibGraphic& image, int width, int height, TImageFormat format) {
    // Seeded from width and format, so each combination gets a reproducible image; for width 13
    // the seed is 1703 plus the format's value.
    std::mt19937 random(unsigned(width * 131 + format));
    // Grey formats keep their default palette, and colour formats get random entries, so the
    // palette itself has to survive the round trip.
    TPalette palette = format == ifRGB24 ? TPalette{} : DefaultPalette(format);
    if (format == ifColor4 || format == ifColor8)
        for (int i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[i] =
                TRgbQuad{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    // 300 by 150 dpi, unequal so that swapped resolution fields would show.
    image.NewImage(width, height, format, format == ifRGB24 ? nullptr : &palette, 300, 150);
    int entries = palette.palNumEntries;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (format == ifRGB24) {
                // Long runs on the left half so that run-length coders work.
                uint32_t c = x < width / 2 ? 0xC8C8C8u : random() & 0xFFFFFF;
                image.SetPixel(x, y, c);
            } else {
                // The left half uses the last palette entry throughout, which gives the encoders
                // long runs.
                image.SetPixelIndex(
                    x, y, x < width / 2 ? entries - 1 : int(random() % unsigned(entries)));
            }
        }
}

// An ASSERT failure here returns from this helper only, and the caller carries on with its other
// checks.
void ExpectSamePixels(const TDibGraphic& expected, const TDibGraphic& actual) {
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            ASSERT_EQ(actual.GetPixel(x, y), expected.GetPixel(x, y)) << "at " << x << "," << y;
}

} // namespace

TEST(CodecRoundTrip, EveryWriterEveryFormat) {
    for (const Codec& codec : Codecs()) {
        for (TImageFormat format : codec.formats) {
            for (int width : {1, 13, 70}) {
                SCOPED_TRACE(std::string(codec.name) + " " + ImageFormatText(format) + " width " +
                             std::to_string(width));
                auto source = codec.make();
                FillTestImage(*source, width, 7, format);

                // Written after other bytes and read from there: codecs see
                // their data at offset 0 either way.
                TMemoryStream stream;
                stream.WriteBuffer("prefix", 6);
                source->SaveToStream(stream);
                // Reading starts at 6, not 0, so a reader that seeks to absolute positions would
                // land in the prefix and fail.
                stream.SetPosition(6);
                auto back = codec.make();
                back->LoadFromStream(stream);

                ExpectSamePixels(*source, *back);
                EXPECT_EQ(FormatBitCount(back->ImageFormat()), FormatBitCount(format));
                // Palette entries are compared only for palette formats, and never for TGA.
                if (format != ifRGB24 && codec.name != std::string("TGA")) {
                    for (int i = 0; i < source->Palette().palNumEntries; ++i)
                        EXPECT_EQ(back->Palette().palPalEntry[i], source->Palette().palPalEntry[i])
                            << i;
                }
                EXPECT_EQ(back->XDpi(), codec.keepsDpi ? 300 : ScreenDpi());
                EXPECT_EQ(back->YDpi(), codec.keepsDpi ? 150 : ScreenDpi());
            }
        }
    }
}

TEST(CodecRoundTrip, BmpKeepsFormatAndPaletteExactly) {
    for (TImageFormat format : {ifBW, ifColor4, ifColor8, ifRGB24}) {
        TBmpGraphic source;
        FillTestImage(source, 9, 5, format);
        TMemoryStream stream;
        source.SaveToStream(stream);
        stream.SetPosition(0);
        TBmpGraphic back;
        back.LoadFromStream(stream);
        EXPECT_FALSE(back.ReadByPlatform());
        EXPECT_EQ(back.ImageFormat(), format);
        EXPECT_EQ(back.Palette().palNumEntries, source.Palette().palNumEntries);
        // Compares the raw rows, padding included, which is stricter than GetPixel. ReadByPlatform
        // false means the library's own reader decoded the file.
        EXPECT_EQ(0, std::memcmp(back.Bits(), source.Bits(), source.ImageSize()));
    }
}

// Assign gives a square of SystemIconSize with the source at its top-left. Every pixel outside the
// source must read back as 0, the format as ifRGB24 and the resolution as 96.
TEST(CodecRoundTrip, IconHoldsImageAtTopLeftOfSystemSize) {
    for (auto [width, height] : {std::pair{5, 3}, std::pair{40, 50}}) {
        for (TImageFormat format : {ifColor8, ifRGB24}) {
            TBmpGraphic source;
            FillTestImage(source, width, height, format);
            TIconGraphic icon;
            icon.Assign(&source);
            TMemoryStream stream;
            icon.SaveToStream(stream);
            stream.SetPosition(0);
            TIconGraphic back;
            back.LoadFromStream(stream);
            ASSERT_EQ(back.Width(), SystemIconSize);
            ASSERT_EQ(back.Height(), SystemIconSize);
            EXPECT_EQ(back.ImageFormat(), ifRGB24);
            EXPECT_EQ(back.XDpi(), 96);
            for (int y = 0; y < SystemIconSize; ++y)
                for (int x = 0; x < SystemIconSize; ++x) {
                    uint32_t expected = x < width && y < height ? source.GetPixel(x, y) : 0;
                    ASSERT_EQ(back.GetPixel(x, y), expected) << x << "," << y;
                }
        }
    }
}
