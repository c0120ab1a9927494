/*
 * Tests ThumbMaker, which decodes a source image, lays it on the configured thumbnail colour and
 * writes a fixed-size bitmap picture. It reports an outcome state (tsDone, tsTooLarge or tsFailed)
 * with the source dimensions and a reason. Decode returns the picture without writing, so pixels
 * can be checked directly. The helpers build sample sources: a cheap grey JPEG, a colour gradient
 * image in any savable format, and a reader for the centre pixel of a 24-bit picture.
 */
#include "explorer/ThumbMaker.h"

#include "image/BmpGraphic.h"
#include "image/CodecFiles.h"
#include "image/CodecRegistry.h"
#include "image/JpegImage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;
using lumora::test::TempDir;

namespace {

// A white background lets the centre-pixel checks tell the photo apart from the background.
ThumbSettings White() {
    ThumbSettings s;
    s.color = 0x00FFFFFF;
    return s;
}

// A grey JPEG of the size: cheap to write even at 48 megapixels.
void WriteGreyJpeg(const std::string& path, int width, int height, uint8_t value = 128) {
    TDibGraphic image;
    TPalette grey = TPalette::Gray(256);
    image.NewImage(width, height, ifGray8, &grey);
    for (int y = 0; y < height; ++y)
        std::fill_n(image.ScanLine(y), image.Stride(), value);
    TJpegImage jpeg;
    jpeg.SetQuality(50);
    jpeg.CompressToFile(image, path);
}

void WriteColourImage(const std::string& path, int width, int height) {
    TDibGraphic image;
    image.NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            // The first channel follows x and the second follows y, while the third stays at 90,
            // so no pixel is pure white.
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = 90;
        }
    SaveImageFile(image, path);
}

std::array<int, 3> CentrePixel(const TDibGraphic& picture) {
    // Reads three bytes, so the picture must be 24-bit.
    const uint8_t* p = picture.ScanLine(picture.Height() / 2) + 3 * (picture.Width() / 2);
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(ThumbMaker, PhotosOfEveryCommonFormatBecomePictures) {
    TempDir dir;
    ThumbMaker maker(White());
    const struct {
        const char* name;
        const char* dimensions;
    } cases[] = {{"a.jpg", "640x480(24)"}, {"b.png", "640x480(24)"}, {"c.bmp", "640x480(24)"},
                 {"d.tif", "640x480(24)"}, {"e.pcx", "640x480(24)"}, {"f.TGA", "640x480(24)"}};
    for (const auto& c : cases) {
        const std::string source = dir.File(c.name);
        WriteColourImage(source, 640, 480);
        const std::string picture = dir.File(std::string(c.name) + ".thumb");
        const ThumbOutcome outcome = maker.Make(source, picture);
        EXPECT_EQ(outcome.state, tsDone) << c.name << ": " << outcome.reason;
        EXPECT_EQ(outcome.dimensions, c.dimensions) << c.name;
        // Every 640 × 480 source becomes a 32454-byte file, the 120 × 90 24-bit size of the
        // default settings.
        ASSERT_EQ(lumora::test::ReadFileBytes(picture).size(), 32454u) << c.name;
        TBmpGraphic back;
        back.LoadFromFile(picture);
        // The centre of the picture shows the photo, not the background.
        EXPECT_NE(CentrePixel(back), (std::array<int, 3>{255, 255, 255})) << c.name;
    }
}

TEST(ThumbMaker, TooLargeMeansWiderAndHigherThan5120) {
    TempDir dir;
    ThumbMaker maker(White());
    // Only the header is asked: the declared size is never decoded.
    const std::vector<uint8_t> pixel{10, 20, 30, 255};
    lumora::test::WriteFileBytes(dir.File("square.png"),
                                 lumora::test::MakePngRgba(1, 1, pixel, 6000, 6000));
    ThumbOutcome outcome = maker.Make(dir.File("square.png"), dir.File("square.thumb"));
    EXPECT_EQ(outcome.state, tsTooLarge);
    EXPECT_EQ(outcome.dimensions, "6000x6000(24)");
    EXPECT_FALSE(lumora::test::FileExists(dir.File("square.thumb")));

    // One side above the limit is thumbnailed.
    WriteColourImage(dir.File("wide.png"), 6000, 40);
    outcome = maker.Make(dir.File("wide.png"), dir.File("wide.thumb"));
    EXPECT_EQ(outcome.state, tsDone) << outcome.reason;
    EXPECT_EQ(outcome.dimensions, "6000x40(24)");
}

TEST(ThumbMaker, LargeJpegPhotosAreJudgedByTheirScaledDecode) {
    // 8000 × 6000 decodes at 1/8 to 1000 × 750, so it gets its picture.
    TempDir dir;
    WriteGreyJpeg(dir.File("phone.jpg"), 8000, 6000, 60);
    ThumbMaker maker(White());
    ThumbDecoded decoded = maker.Decode(dir.File("phone.jpg"));
    ASSERT_EQ(decoded.state, tsDone) << decoded.reason;
    // Dimensions report the full source size and its 8-bit depth. The decoded picture is 24-bit,
    // with all three channels at the grey value.
    EXPECT_EQ(decoded.dimensions, "8000x6000(8)");
    EXPECT_EQ(CentrePixel(*decoded.picture), (std::array<int, 3>{60, 60, 60}));
}

TEST(ThumbMaker, UnreadableFilesShowTheirIconAndDamagedJpegsFail) {
    TempDir dir;
    ThumbMaker maker(White());
    // A damaged bitmap and a program: the file-type icon, done, no dimensions.
    lumora::test::WriteFileBytes(dir.File("broken.bmp"), {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9});
    lumora::test::WriteFileBytes(dir.File("tool.exe"), {0x7F, 'E', 'L', 'F', 0, 0});
    lumora::test::WriteFileBytes(dir.File("notes.txt"), {'h', 'i'});
    for (const char* name : {"broken.bmp", "tool.exe", "notes.txt"}) {
        const ThumbOutcome outcome =
            maker.Make(dir.File(name), dir.File(std::string(name) + ".thumb"));
        EXPECT_EQ(outcome.state, tsDone) << name << ": " << outcome.reason;
        EXPECT_EQ(outcome.dimensions, "") << name;
        EXPECT_EQ(lumora::test::ReadFileBytes(dir.File(std::string(name) + ".thumb")).size(),
                  32454u)
            << name;
    }
    // A JPEG the decoder refuses is a failure, shown with the warning placeholder.
    lumora::test::WriteFileBytes(dir.File("broken.jpg"),
                                 {0xFF, 0xD8, 0xFF, 0xE0, 0, 2, 0xFF, 0xD9});
    const ThumbOutcome outcome = maker.Make(dir.File("broken.jpg"), dir.File("broken.jpg.thumb"));
    // A refused JPEG is tsFailed with a reason, and no picture file is left behind.
    EXPECT_EQ(outcome.state, tsFailed);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_FALSE(lumora::test::FileExists(dir.File("broken.jpg.thumb")));
}

TEST(ThumbMaker, TransparencyIsLaidOnTheThumbnailColour) {
    TempDir dir;
    // Four fully transparent black pixels.
    lumora::test::WriteFileBytes(dir.File("clear.png"),
                                 lumora::test::MakePngRgba(2, 2, std::vector<uint8_t>(16, 0)));
    ThumbSettings settings;
    settings.color = 0x00204080; // red 0x80, green 0x40, blue 0x20
    ThumbMaker maker(settings);
    ThumbDecoded decoded = maker.Decode(dir.File("clear.png"));
    ASSERT_EQ(decoded.state, tsDone) << decoded.reason;
    // Transparent pixels take the thumbnail colour, stored blue-green-red in the picture: 0x20,
    // 0x40, 0x80.
    EXPECT_EQ(CentrePixel(*decoded.picture), (std::array<int, 3>{0x20, 0x40, 0x80}));
}

TEST(ThumbMaker, WriteFailuresAreOutcomesNotExceptions) {
    TempDir dir;
    WriteColourImage(dir.File("a.png"), 50, 40);
    ThumbMaker maker(White());
    // The destination folder does not exist, so writing fails; the failure comes back as an
    // outcome rather than an exception.
    const ThumbOutcome outcome = maker.Make(dir.File("a.png"), dir.File("missing/folder/a.thumb"));
    EXPECT_EQ(outcome.state, tsFailed);
    EXPECT_FALSE(outcome.reason.empty());
    // Nothing of a half picture is left where it was meant to go.
    EXPECT_FALSE(lumora::test::FileExists(dir.File("missing/folder/a.thumb")));
}

TEST(ThumbMaker, PlaceholdersAreFourPicturesOfTheConfiguration) {
    TempDir dir;
    ThumbCache cache(dir.File("data"));
    ThumbSettings settings = White();
    // An 8-bit display makes the placeholders 8-bit pictures, 54 + 1024 + 90 × 120 bytes each.
    settings.displayBits = 8;
    cache.Configure(settings);
    ASSERT_TRUE(cache.PrepareCache(dir.Path()));
    ThumbMaker maker(settings);
    ASSERT_TRUE(maker.WritePlaceholders(cache));
    // Every placeholder number from tpFolder to tpFailed must exist after WritePlaceholders.
    for (int number = tpFolder; number <= tpFailed; ++number) {
        const auto bytes = lumora::test::ReadFileBytes(cache.PlaceholderPath(number));
        EXPECT_EQ(bytes.size(), PictureFileBytes(120, 90, 8)) << number;
    }
    // Each placeholder is its own picture.
    EXPECT_NE(lumora::test::ReadFileBytes(cache.PlaceholderPath(tpFolder)),
              lumora::test::ReadFileBytes(cache.PlaceholderPath(tpFailed)));
}
