/*
 * Tests TJpegImage encoding and decoding against pictures built in memory. Encode and Decode each
 * run one compress or one decode on a fresh TJpegImage. Psnr measures how close a decoded picture
 * stays to its source, and FindMarker walks the header segments so tests can inspect or patch SOF
 * and DQT bytes directly. FailingStream makes reads and writes fail after a byte budget.
 * PlainStream hides in-memory access and returns short reads, so the decoder's buffered input path
 * is tested as well as the memory path.
 */
#include "image/ImageGuard.h"
#include "image/JpegImage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

using namespace lumora;

namespace {

// A smooth colour picture with some detail: gradients plus a diagonal stripe.
void MakePhoto(TDibGraphic& image, int width, int height, int dpi = 0) {
    // Rows are written through ScanLine, so each pixel's bytes go blue, green, red as in a DIB.
    image.NewImage(width, height, ifRGB24, nullptr, dpi, dpi);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // max(1, ...) avoids dividing by zero for a picture one pixel high or wide.
            row[3 * x + 0] = uint8_t(255 * y / std::max(1, height - 1));         // blue
            // Green swings at most 100 either side of 128, staying within 28 to 228, so the cast
            // never wraps.
            row[3 * x + 1] = uint8_t(128 + 100 * std::sin((x + y) / 9.0));      // green
            row[3 * x + 2] = uint8_t(255 * x / std::max(1, width - 1));          // red
        }
    }
}

// Peak signal-to-noise ratio over the three colour bytes of every pixel; higher means closer.
// Identical pictures give 99 instead of infinity. a sets the loop bounds, so b must be at least as
// large. For example, an average squared error of 1 gives 10 * log10(65025), about 48.1.
double Psnr(const TDibGraphic& a, const TDibGraphic& b) {
    double sum = 0;
    int64_t n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            uint32_t p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            // s takes 0, 8 and 16 to pick each byte of the packed colour.
            for (int s = 0; s < 24; s += 8) {
                double d = double((p >> s) & 0xFF) - double((q >> s) & 0xFF);
                sum += d * d;
                ++n;
            }
        }
    double mse = sum / double(n);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Returns the compressed bytes that the TJpegImage keeps after Compress.
std::vector<uint8_t> Encode(const TDibGraphic& image, int quality = 90, bool progressive = false, bool gray = false) {
    TJpegImage jpeg;
    jpeg.SetQuality(quality);
    jpeg.SetProgressive(progressive);
    jpeg.SetGray(gray);
    jpeg.Compress(image);
    return jpeg.Data().Data();
}

// Returns the decoder's status, such as JpegStatusOk or JpegStatusWarnings.
int Decode(const std::vector<uint8_t>& bytes, TDibGraphic& out, int scale = 1) {
    TJpegImage jpeg;
    jpeg.SetScale(scale);
    TMemoryStream in(bytes);
    return jpeg.Decode(in, out);
}

// Offset of the first marker FF <code> after the SOI, walking the segments.
size_t FindMarker(const std::vector<uint8_t>& jpeg, uint8_t code) {
    // Starts at 2 to skip the SOI marker. Each segment's length counts its own two bytes but not
    // the marker, hence 2 + length. The walk stops at SOS, whose entropy data cannot be walked by
    // length, and at any byte that is not FF.
    size_t i = 2;
    // i + 4 makes sure the length bytes exist before they are read.
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        if (jpeg[i + 1] == code) return i;
        if (jpeg[i + 1] == 0xDA) break; // entropy data follows
        i += 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    }
    return std::string::npos;
}

// Runs f and returns the message of any std::exception it throws, or "(no error)", so a call that
// fails to throw shows up in the comparison.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A stream that fails after handing out a number of bytes.
class FailingStream : public TMemoryStream {
public:
    // failAfter is one byte budget shared by reads and writes.
    FailingStream(std::vector<uint8_t> data, size_t failAfter) : TMemoryStream(std::move(data)), left_(failAfter) {}
    size_t Read(void* buffer, size_t count) override {
        // Throws only once the budget is used up, so a read asking for more than is left first
        // gets a short count.
        if (left_ == 0) throw EStreamError("disk gone");
        size_t n = TMemoryStream::Read(buffer, std::min(count, left_));
        left_ -= n;
        return n;
    }
    size_t Write(const void*, size_t count) override {
        // Writes store nothing. A write larger than what is left throws before any of it is
        // counted.
        if (count > left_) throw EStreamError("disk full");
        left_ -= count;
        return count;
    }

private:
    size_t left_;
};

// Not a TMemoryStream, so the decoder goes through its buffered reader.
class PlainStream : public TStream {
public:
    explicit PlainStream(std::vector<uint8_t> data) : memory_(std::move(data)) {}
    // Hands out at most 1000 bytes per call, so the decoder has to loop over short reads.
    size_t Read(void* buffer, size_t count) override { return memory_.Read(buffer, std::min<size_t>(count, 1000)); }
    size_t Write(const void* buffer, size_t count) override { return memory_.Write(buffer, count); }
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return memory_.Seek(offset, origin); }

private:
    TMemoryStream memory_;
};

} // namespace

TEST(JpegImage, RoundTripKeepsPictureSizeAndResolution) {
    TDibGraphic photo;
    MakePhoto(photo, 97, 61, 300);
    // The file is written at quality 95 with the 300 dpi given to MakePhoto.
    std::vector<uint8_t> bytes = Encode(photo, 95);

    // The header query needs no decode and reads the JFIF density.
    TJpegImage header;
    TMemoryStream in(bytes);
    const TJpegInfo& info = header.ReadHeader(in);
    EXPECT_EQ(info.width, 97);
    EXPECT_EQ(info.height, 61);
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(info.components, 3);
    EXPECT_FALSE(info.progressive);
    // The density passed to NewImage comes back from the JFIF header.
    EXPECT_EQ(info.xDpi, 300);
    EXPECT_EQ(info.yDpi, 300);

    // Buffered reads through a plain stream and the in-place memory path agree.
    for (bool viaPlainStream : {false, true}) {
        SCOPED_TRACE(viaPlainStream);
        TDibGraphic back;
        TJpegImage jpeg;
        int status;
        if (viaPlainStream) {
            PlainStream plain(bytes);
            status = jpeg.Decode(plain, back);
        } else {
            TMemoryStream mem(bytes);
            status = jpeg.Decode(mem, back);
        }
        EXPECT_EQ(status, JpegStatusOk);
        EXPECT_EQ(jpeg.WarningCount(), 0);
        ASSERT_EQ(back.ImageFormat(), ifRGB24);
        EXPECT_EQ(back.Width(), 97);
        EXPECT_EQ(back.Height(), 61);
        EXPECT_EQ(back.XDpi(), 300);
        // Above 36 dB, only a small compression error is allowed at quality 95.
        EXPECT_GT(Psnr(photo, back), 36.0);
    }
}

TEST(JpegImage, QualityAboveHundredEncodesAsHundred) {
    TDibGraphic photo;
    MakePhoto(photo, 40, 30);
    // Quality is clamped to 0..100: 128 gives the same bytes as 100, and -5 the same as 0, while
    // 99 differs.
    EXPECT_EQ(Encode(photo, 128), Encode(photo, 100));
    EXPECT_NE(Encode(photo, 99), Encode(photo, 100));
    EXPECT_EQ(Encode(photo, -5), Encode(photo, 0));
}

TEST(JpegImage, EveryRasterFormatEncodesAndGreyStaysOneComponent) {
    struct Case {
        TImageFormat format;
        bool grayOption;
        int components;
    };
    // Grey formats and the gray option give one-component files. Every other format, two-colour
    // ifBW included, is written with three components.
    const Case cases[] = {
        {ifBW, false, 3},     {ifGray4, false, 1}, {ifGray8, false, 1}, {ifColor4, false, 3},
        {ifColor8, false, 3}, {ifRGB24, false, 3}, {ifColor8, true, 1}, {ifRGB24, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " gray " << c.grayOption);
        TDibGraphic image;
        image.NewImage(24, 16, c.format);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                // Flat 8×8 blocks survive JPEG nearly exactly.
                uint32_t colour = ((x / 8 + y / 8) % 3 == 0) ? MakeColor(255, 255, 255)
                                  : ((x / 8) % 2)           ? MakeColor(0, 0, 0)
                                                            : MakeColor(255, 0, 0);
                // Grey and two-colour formats get black instead of red, leaving only white and
                // black blocks.
                if (c.format == ifGray4 || c.format == ifGray8 || c.format == ifBW)
                    colour = colour == MakeColor(255, 0, 0) ? MakeColor(0, 0, 0) : colour;
                image.SetPixel(x, y, colour);
            }
        std::vector<uint8_t> bytes = Encode(image, 95, false, c.grayOption);
        TDibGraphic back;
        ASSERT_EQ(Decode(bytes, back), JpegStatusOk);
        TJpegImage header;
        TMemoryStream in(bytes);
        EXPECT_EQ(header.ReadHeader(in).components, c.components);
        // A one-component file decodes to 8-bit grey with a 256-entry ramp palette, so entry 200
        // is (200,200,200).
        EXPECT_EQ(back.ImageFormat(), c.components == 1 ? ifGray8 : ifRGB24);
        if (c.components == 1) {
            EXPECT_EQ(back.Palette().palNumEntries, 256);
            EXPECT_EQ(back.Palette().palPalEntry[200], (TRgbQuad{200, 200, 200, 0}));
        }
        for (int y = 4; y < 16; y += 8) // block centres, away from chroma bleeding
            for (int x = 4; x < 24; x += 8) {
                uint32_t want = image.GetPixel(x, y), got = back.GetPixel(x, y);
                if (c.components == 1) { // compare as grey
                    auto lum = [](uint32_t v) {
                        // Luma weights of 0.299, 0.587 and 0.114 in thousandths, applied from the
                        // top byte down.
                        return (299 * ((v >> 16) & 255) + 587 * ((v >> 8) & 255) + 114 * (v & 255)) / 1000;
                    };
                    EXPECT_NEAR(int(lum(got)), int(lum(want)), 6) << x << "," << y;
                } else {
                    // In colour, each channel may differ by at most 12 levels.
                    for (int s = 0; s < 24; s += 8) EXPECT_NEAR(int((got >> s) & 255), int((want >> s) & 255), 12);
                }
            }
    }
}

TEST(JpegImage, ScaledDecodeRoundsSizesUp) {
    TDibGraphic photo;
    MakePhoto(photo, 101, 37);
    std::vector<uint8_t> bytes = Encode(photo);
    // The asked scale is rounded up to a power of two and capped at 8, and 0 becomes 1, so 3 gives
    // 4 and 64 gives 8. Sizes are divided and rounded up: 101 / 4 = 25.25 gives 26, and 37 / 8 =
    // 4.6 gives 5.
    const struct {
        int asked, scale, width, height;
    } cases[] = {{1, 1, 101, 37}, {2, 2, 51, 19}, {4, 4, 26, 10}, {8, 8, 13, 5}, {3, 4, 26, 10}, {0, 1, 101, 37}, {64, 8, 13, 5}};
    for (const auto& c : cases) {
        TJpegImage jpeg;
        jpeg.SetScale(c.asked);
        EXPECT_EQ(jpeg.Scale(), c.scale);
        TDibGraphic out;
        TMemoryStream in(bytes);
        jpeg.Decode(in, out);
        EXPECT_EQ(out.Width(), c.width) << c.asked;
        EXPECT_EQ(out.Height(), c.height) << c.asked;
        EXPECT_EQ(jpeg.InfoWidth(), 101); // the header still tells the full size
    }
}

TEST(JpegImage, ProgressiveOptionWritesProgressiveFrame) {
    TDibGraphic photo;
    MakePhoto(photo, 64, 64);
    std::vector<uint8_t> bytes = Encode(photo, 80, true);
    // SOF2 marks a progressive frame and SOF0 a baseline one, so only SOF2 may appear.
    EXPECT_NE(FindMarker(bytes, 0xC2), std::string::npos);
    EXPECT_EQ(FindMarker(bytes, 0xC0), std::string::npos);
    TDibGraphic back;
    TJpegImage jpeg;
    std::vector<int> percents;
    // The reported percentages must never fall and must end at 100.
    jpeg.SetOnProgress([&](int p) { percents.push_back(p); });
    TMemoryStream in(bytes);
    EXPECT_EQ(jpeg.Decode(in, back), JpegStatusOk);
    EXPECT_TRUE(jpeg.Info().progressive);
    EXPECT_GT(Psnr(photo, back), 30.0);
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST(JpegImage, CompressionFactorScalesTablesAndSampling) {
    TDibGraphic photo;
    MakePhoto(photo, 128, 96);
    // Compresses photo with the given table factor while the other arguments of CompressByFactor
    // stay fixed. Each run must report 0 first and 100 last.
    auto byFactor = [&](int factor, bool subsample, bool progressive = false, bool gray = false) {
        TJpegImage jpeg;
        jpeg.SetProgressive(progressive);
        jpeg.SetGray(gray);
        std::vector<int> percents;
        jpeg.SetOnProgress([&](int p) { percents.push_back(p); });
        jpeg.CompressByFactor(photo, subsample, true, 0, factor, true);
        EXPECT_EQ(percents.front(), 0);
        EXPECT_EQ(percents.back(), 100);
        return jpeg.Data().Data();
    };
    std::vector<uint8_t> f100 = byFactor(100, false), f255 = byFactor(255, false);
    // A larger factor gives a smaller file and a smaller factor a larger one.
    EXPECT_LT(f255.size(), f100.size());
    EXPECT_GT(byFactor(10, false).size(), f100.size());

    // Factor 100 is libjpeg's standard tables, which quality 50 also gives.
    std::vector<uint8_t> q50 = Encode(photo, 50);
    size_t a = FindMarker(f100, 0xDB), b = FindMarker(q50, 0xDB);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    // 69 bytes is one DQT segment with a single 8-bit table: 2 marker bytes, 2 length bytes, 1
    // table id byte and 64 entries.
    EXPECT_EQ(std::vector<uint8_t>(f100.begin() + long(a), f100.begin() + long(a) + 69),
              std::vector<uint8_t>(q50.begin() + long(b), q50.begin() + long(b) + 69));

    // SOF0: FF C0, length, precision, height, width, count, then id/sampling/table per component.
    auto sampling = [](const std::vector<uint8_t>& jpeg, int component) {
        size_t sof = FindMarker(jpeg, 0xC0);
        EXPECT_NE(sof, std::string::npos);
        // sof + 10 is the first component id, and its sampling byte follows. Each component takes
        // 3 bytes.
        return sof == std::string::npos ? -1 : int(jpeg[sof + 10 + 3 * size_t(component) + 1]);
    };
    std::vector<uint8_t> sub = byFactor(100, true);
    EXPECT_EQ(sampling(f100, 0), 0x11);
    EXPECT_EQ(sampling(f100, 1), 0x11);
    // With subsampling, luma is sampled 2x2 against 1x1 chroma. Without it, every component is
    // 1x1.
    EXPECT_EQ(sampling(sub, 0), 0x22);
    EXPECT_EQ(sampling(sub, 1), 0x11);

    std::vector<uint8_t> grayProgressive = byFactor(100, false, true, true);
    size_t sof2 = FindMarker(grayProgressive, 0xC2);
    ASSERT_NE(sof2, std::string::npos);
    // In SOF2, offset 9 holds the component count.
    EXPECT_EQ(grayProgressive[sof2 + 9], 1); // one component
}

TEST(JpegImage, TruncatedFileShowsWhatWasDecoded) {
    TDibGraphic photo;
    MakePhoto(photo, 64, 64);
    std::vector<uint8_t> bytes = Encode(photo, 90);
    // Only the first half of the file is kept.
    bytes.resize(bytes.size() / 2);
    TDibGraphic back;
    TJpegImage jpeg;
    TMemoryStream in(bytes);
    // A cut file is not an error: decoding finishes with warnings, and the first warning is the
    // premature-end message.
    EXPECT_EQ(jpeg.Decode(in, back), JpegStatusWarnings);
    EXPECT_GE(jpeg.WarningCount(), 1);
    EXPECT_EQ(jpeg.FirstWarning(), "Premature end of JPEG file");
    ASSERT_EQ(back.Width(), 64);
    // Green of a pixel near the top, which lies in the decoded half.
    EXPECT_NEAR(int(back.GetPixel(10, 2) & 0xFF00) >> 8, int(photo.GetPixel(10, 2) & 0xFF00) >> 8, 12);
    // The missing part is filled with mid grey.
    uint32_t last = back.GetPixel(63, 63);
    EXPECT_NEAR(int(last & 0xFF), 128, 3);
    EXPECT_NEAR(int((last >> 16) & 0xFF), 128, 3);
}

TEST(JpegImage, BrokenInputGivesJpegErrorAndEmptyTarget) {
    TDibGraphic photo;
    MakePhoto(photo, 32, 32);
    std::vector<uint8_t> good = Encode(photo);
    std::vector<uint8_t> garbage(300);
    // The first bytes are 11 and 48, that is 0x0b and 0x30, which the expected message quotes.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 30);
    std::vector<uint8_t> badSof = good;
    size_t sof = FindMarker(badSof, 0xC0);
    badSof[sof + 4] = 0; // precision 0
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message; // "" = any
    } cases[] = {
        {"empty", {}, "Empty input file"},
        {"garbage", garbage, "Not a JPEG file: starts with 0x0b 0x30"},
        {"cut in header", headerOnly, ""},
        {"bad precision", badSof, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDibGraphic out;
        // out starts out non-empty, so a failed decode shows that it clears the target.
        MakePhoto(out, 4, 4);
        TJpegImage jpeg;
        TMemoryStream in(c.bytes);
        try {
            jpeg.Decode(in, out);
            ADD_FAILURE() << "decoded";
        } catch (const EJpegError& e) {
            if (*c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_STRNE(e.what(), "");
        }
        EXPECT_TRUE(out.Empty());
        TMemoryStream again(c.bytes);
        // The header query throws for the same broken inputs.
        EXPECT_THROW(jpeg.ReadHeader(again), EJpegError);
    }
}

TEST(JpegImage, HugeDeclaredSizeIsRefusedBeforeAllocating) {
    TDibGraphic photo;
    MakePhoto(photo, 16, 16);
    std::vector<uint8_t> bytes = Encode(photo);
    size_t sof = FindMarker(bytes, 0xC0);
    bytes[sof + 5] = 0xFF; // height 65280
    bytes[sof + 6] = 0x00;
    bytes[sof + 7] = 0xFF; // width 65280
    bytes[sof + 8] = 0x00;
    TDibGraphic out;
    TJpegImage jpeg;
    TMemoryStream in(bytes);
    // 65280 by 65280 pixels is refused with EImageTooLarge.
    EXPECT_THROW(jpeg.Decode(in, out), EImageTooLarge);
    // Even when a scaled decode would be small: the progressive buffers follow the source.
    jpeg.SetScale(8);
    TMemoryStream again(bytes);
    EXPECT_THROW(jpeg.Decode(again, out), EImageTooLarge);
}

TEST(JpegImage, DeclaredSizeMustBeHeldByTheFileAndTheMemoryAllowance) {
    TDibGraphic photo;
    MakePhoto(photo, 16, 16);
    // A small picture whose header claims 10000 × 10000 pixels (under the
    // area limit), optionally padded with a comment so the file looks big enough.
    auto claim = [](std::vector<uint8_t> bytes, size_t padding) {
        size_t sof = FindMarker(bytes, 0xC0);
        if (sof == std::string::npos) sof = FindMarker(bytes, 0xC2);
        bytes[sof + 5] = 0x27, bytes[sof + 6] = 0x10; // height 10000
        bytes[sof + 7] = 0x27, bytes[sof + 8] = 0x10; // width 10000
        std::vector<uint8_t> comment;
        for (size_t left = padding; left > 0;) {
            size_t n = std::min<size_t>(left, 65000);
            // The length is n + 2, high byte first.
            comment.insert(comment.end(), {0xFF, 0xFE, uint8_t((n + 2) >> 8), uint8_t(n + 2)});
            comment.insert(comment.end(), n, 0);
            left -= n;
        }
        bytes.insert(bytes.begin() + 2, comment.begin(), comment.end());
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"baseline in a few hundred bytes", claim(Encode(photo, 90), 0),
         "Image dimensions 10000x10000 need more data than the file holds"},
        {"progressive in a few hundred bytes", claim(Encode(photo, 90, true), 0),
         "Image dimensions 10000x10000 need more data than the file holds"},
        // Big enough for its size, but the whole-picture buffers of a
        // progressive file do not fit beside the raster.
        {"progressive padded past the data bound", claim(Encode(photo, 90, true), 30000),
         "Image dimensions 10000x10000 need more memory than the limit of 128 megapixels allows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDibGraphic out;
        // Each failure must carry its exact message and leave out empty.
        EXPECT_EQ(ErrorOf([&] { Decode(c.bytes, out); }), c.message);
        EXPECT_TRUE(out.Empty());
    }
    // The header query refuses what decoding refuses for want of data.
    TJpegImage jpeg;
    TMemoryStream header(cases[0].bytes);
    EXPECT_THROW(jpeg.ReadHeader(header), EImageTooLarge);
}

TEST(JpegImage, QuantisedDecodeForPaletteDisplays) {
    TDibGraphic photo;
    MakePhoto(photo, 80, 60);
    std::vector<uint8_t> bytes = Encode(photo, 95);
    for (int mode : {0, 1, 2, 3, 9}) {
        SCOPED_TRACE(mode);
        TJpegImage jpeg;
        // Asks for 236 colours. The second argument is the dither mode: 9 reads back as jdOptimal,
        // while 0 to 3 read back as given.
        jpeg.SetQuantize(236, mode);
        EXPECT_EQ(jpeg.DitherMode(), mode == 9 ? jdOptimal : mode);
        TDibGraphic out;
        TMemoryStream in(bytes);
        jpeg.Decode(in, out);
        ASSERT_EQ(out.ImageFormat(), ifColor8);
        EXPECT_LE(out.Palette().palNumEntries, 236);
        // More than 8 entries means a real palette was built, not a tiny fixed one.
        EXPECT_GT(out.Palette().palNumEntries, 8);
        // Reduced colours stay near the original (dithering adds noise per pixel, so compare sums).
        EXPECT_GT(Psnr(photo, out), mode == 3 ? 27.0 : 18.0);
    }
    // Grey files stay grey.
    TDibGraphic grey;
    grey.NewImage(16, 16, ifGray8);
    std::memset(grey.Bits(), 90, grey.ImageSize());
    TJpegImage jpeg;
    jpeg.SetQuantize(236, 3);
    TDibGraphic out;
    TMemoryStream in(Encode(grey));
    jpeg.Decode(in, out);
    // Quantising a one-component file still gives 8-bit grey, not a palette image.
    EXPECT_EQ(out.ImageFormat(), ifGray8);
}

TEST(JpegImage, AdobeCmykFileDecodesToRgb) {
    TJpegImage jpeg;
    TDibGraphic out;
    // A four-component Adobe CMYK file from the test data folder.
    EXPECT_EQ(jpeg.DecodeFile(std::string(LUMORA_TEST_DATA) + "/jpeg/cmyk_adobe_24x8.jpg", out), JpegStatusOk);
    EXPECT_EQ(jpeg.Info().components, 4);
    // The reported depth is that of the RGB result, 24 bits.
    EXPECT_EQ(jpeg.InfoBitsPerPixel(), 24);
    ASSERT_EQ(out.ImageFormat(), ifRGB24);
    const struct {
        int x;
        int r, g, b;
    } expected[] = {{3, 255, 0, 0}, {11, 0, 0, 255}, {19, 128, 128, 128}};
    for (const auto& e : expected) {
        uint32_t c = out.GetPixel(e.x, 4);
        EXPECT_NEAR(int((c >> 16) & 255), e.r, 8) << e.x;
        EXPECT_NEAR(int((c >> 8) & 255), e.g, 8) << e.x;
        EXPECT_NEAR(int(c & 255), e.b, 8) << e.x;
    }
}

TEST(JpegImage, StreamAndCallbackFailuresPassThroughUnchanged) {
    TDibGraphic photo;
    MakePhoto(photo, 64, 64);
    std::vector<uint8_t> bytes = Encode(photo);

    // Reader failing in the middle of the entropy data.
    {
        TJpegImage jpeg;
        TDibGraphic out;
        // The stream fails after half the bytes, inside the entropy data.
        FailingStream in(bytes, bytes.size() / 2);
        // The stream's own message comes through unchanged, and the target is left empty.
        EXPECT_EQ(ErrorOf([&] { jpeg.Decode(in, out); }), "disk gone");
        EXPECT_TRUE(out.Empty());
    }
    // Progress callback cancelling.
    {
        TJpegImage jpeg;
        // Throwing from the callback at 50 percent stops the decode with that same exception.
        jpeg.SetOnProgress([](int p) {
            if (p >= 50) throw std::runtime_error("stop");
        });
        TDibGraphic out;
        TMemoryStream in(bytes);
        EXPECT_EQ(ErrorOf([&] { jpeg.Decode(in, out); }), "stop");
        EXPECT_TRUE(out.Empty());
    }
    // Writer failing: the stream's own error, not a crash.
    {
        TJpegImage jpeg;
        // An empty stream that accepts only 100 bytes, fewer than the compressed file needs.
        FailingStream out({}, 100);
        EXPECT_THROW(jpeg.Compress(photo, out), EStreamError);
    }
    TJpegImage jpeg;
    TDibGraphic empty;
    // Compressing an empty picture is refused with EJpegError.
    EXPECT_THROW(jpeg.Compress(empty), EJpegError);
}

TEST(JpegImage, DecodeLeavesStreamAfterThePicture) {
    TDibGraphic a, b;
    MakePhoto(a, 20, 10);
    MakePhoto(b, 30, 12);
    std::vector<uint8_t> both = Encode(a);
    std::vector<uint8_t> second = Encode(b);
    // Two files back to back in one stream.
    both.insert(both.end(), second.begin(), second.end());
    for (bool plain : {false, true}) {
        std::unique_ptr<TStream> in;
        if (plain)
            in = std::make_unique<PlainStream>(both);
        else
            in = std::make_unique<TMemoryStream>(both);
        TJpegImage jpeg;
        TDibGraphic out;
        // Each decode must leave the stream right after its own picture, so the next decode reads
        // the second one, through PlainStream's buffered path as well.
        jpeg.Decode(*in, out);
        EXPECT_EQ(out.Width(), 20);
        jpeg.Decode(*in, out);
        EXPECT_EQ(out.Width(), 30);
    }
}

TEST(JpegImage, SaveToFileWritesTheCompressedStream) {
    test::TempDir dir;
    TDibGraphic photo;
    MakePhoto(photo, 20, 10);
    TJpegImage jpeg;
    jpeg.Compress(photo);
    // SaveToFile writes the bytes kept from Compress; CompressToFile below compresses and writes
    // in one step.
    jpeg.SaveToFile(dir.File("a.jpg"));
    EXPECT_EQ(test::ReadFileBytes(dir.File("a.jpg")), jpeg.Data().Data());
    jpeg.CompressToFile(photo, dir.File("b.jpg"));
    EXPECT_EQ(test::ReadFileBytes(dir.File("b.jpg")), jpeg.Data().Data());
}

TEST(JpegImage, ScaleRulesOfViewerAndThumbnails) {
    const struct {
        int w, h, areaW, areaH, scale;
    } fit[] = {{4000, 3000, 500, 400, 4}, {1000, 800, 500, 400, 1}, {1001, 800, 500, 400, 2},
               {2000, 1601, 500, 400, 4}, {9000, 100, 500, 400, 8}, {100, 100, 0, 0, 8}};
    // Per the cases, the scale is the smallest power of two up to 8 that brings both sides within
    // twice the area. For example, 4000x3000 in 500x400 needs 4 to reach 1000x750. A long
    // 9000-pixel side stops at the cap, and an empty area gives 8.
    for (const auto& c : fit) EXPECT_EQ(TJpegImage::FitToWindowScale(c.w, c.h, c.areaW, c.areaH), c.scale) << c.w;

    const struct {
        int w, h, tw, th, scale;
    } thumb[] = {{160, 120, 160, 120, 1}, {161, 120, 160, 120, 2}, {640, 480, 160, 120, 4},
                 {641, 480, 160, 120, 8}, {5000, 100, 160, 120, 8}};
    // The thumbnail scale is the smallest power of two up to 8 that fits both sides inside the
    // thumbnail. For example, 641 / 4 = 160.25 is over 160, so 641x480 needs 8.
    for (const auto& c : thumb) EXPECT_EQ(TJpegImage::ThumbnailScale(c.w, c.h, c.tw, c.th), c.scale) << c.w;

    EXPECT_TRUE(TJpegImage::TooLargeForThumbnail(5121, 5121));
    EXPECT_FALSE(TJpegImage::TooLargeForThumbnail(5121, 5120));
    // One long side alone does not make a picture too large for a thumbnail.
    EXPECT_FALSE(TJpegImage::TooLargeForThumbnail(9000, 300));
}
