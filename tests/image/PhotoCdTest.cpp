/*
 * Tests a Photo CD reader on two levels: ReadPcdHeader and DecodePcdImage run on in-memory files
 * that the fixture helpers build from a synthetic source picture, and the handle-based PCD calls
 * run on files written to a temporary directory. SetUp rebuilds the source for each test, so a
 * test may paint on it before making its file. Decoded pictures are checked by box-averaged colour
 * error, by luma at marked corners, and by luma correlation. The handle calls follow the order
 * open, set resolution and format, load, close; once closed, the handle is refused.
 */
#include "image/BmpGraphic.h"
#include "image/ImagingLibrary.h"
#include "image/PhotoCd.h"
#include "support/PcdFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace lumora;

namespace {

// Mean absolute difference per channel between two pictures of one size,
// comparing b against a scaled down to b's size by box averaging.
double MeanError(const TDibGraphic& big, const TDibGraphic& small) {
    // The same integer step is used in both directions, so the two pictures must have one aspect
    // ratio and a whole-number width ratio; for example, widths 768 and 192 give step 4, so each
    // small pixel is compared with the average of 16 big pixels.
    const int step = big.Width() / small.Width();
    double sum = 0;
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x) {
            uint32_t s = small.GetPixel(x, y);
            // Channel c is bits 8c to 8c+7 of the packed colour, so c = 0 is the lowest byte; all
            // three channels weigh the same.
            for (int c = 0; c < 3; ++c) {
                double mean = 0;
                for (int dy = 0; dy < step; ++dy)
                    for (int dx = 0; dx < step; ++dx)
                        mean += (big.GetPixel(x * step + dx, y * step + dy) >> (8 * c)) & 255;
                sum += std::abs(mean / (step * step) - double((s >> (8 * c)) & 255));
            }
        }
    // Dividing by three channels times the small pixel count gives the mean difference in levels
    // from 0 to 255.
    return sum / (3.0 * small.Width() * small.Height());
}

// Integer luma with weights 299, 587 and 114 per thousand, red taken from bits 16 to 23; white
// gives 255000 / 1000 = 255.
int Luma(uint32_t c) { return int((c >> 16 & 255) * 299 + (c >> 8 & 255) * 587 + (c & 255) * 114) / 1000; }

class PhotoCd : public testing::Test {
protected:
    void SetUp() override { test::MakePcdSourcePicture(source); }
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "IMG0001.PCD") {
        std::string path = dir.File(name);
        test::WriteFileBytes(path, bytes);
        return path;
    }
    test::TempDir dir;
    TDibGraphic source;
};

} // namespace

TEST_F(PhotoCd, DecodesEachBaseResolutionCloseToTheSource) {
    TMemoryStream file(test::MakePcdFile(source));
    TPcdHeader header = ReadPcdHeader(file);
    // The fixture file holds three resolutions, which sets the loop bound of indices 0 to 2.
    ASSERT_EQ(header.available, 3);
    for (int r = 0; r < 3; ++r) {
        auto picture = DecodePcdImage(file, header, r);
        int w, h;
        // The fixture writes no rotation, so the decoded size must equal the stored size for index
        // r.
        PcdStoredSize(r, w, h);
        ASSERT_EQ(picture->Width(), w);
        ASSERT_EQ(picture->Height(), h);
        ASSERT_EQ(picture->ImageFormat(), ifRGB24);
        // Chroma subsampling and 8-bit rounding of the planes cost about one level.
        double error = MeanError(source, *picture);
        EXPECT_LT(error, 1.5) << "resolution " << r;
        // Only reports the Base figure and never fails the test.
        if (r == 2) std::printf("Base from the PhotoYCC fixture: mean error %.2f\n", error);
    }
}

TEST_F(PhotoCd, TurnsPortraitPicturesByTheRotationCode) {
    // A dark square in the stored top-left corner shows where that corner goes.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) source.SetPixel(x, y, MakeColor(10, 10, 10));
    // cornerX and cornerY give where the stored top-left pixel must land after turning.
    struct Case {
        int rotation, width, height, cornerX, cornerY;
    } cases[] = {
        {0, 768, 512, 0, 0},
        {1, 512, 768, 0, 767},   // a quarter turn counter-clockwise: to the bottom left
        {2, 768, 512, 767, 511}, // half a turn: to the bottom right
        {3, 512, 768, 511, 0},   // three quarters: to the top right
    };
    for (const Case& c : cases) {
        test::PcdFixtureOptions options;
        options.rotation = c.rotation;
        TMemoryStream file(test::MakePcdFile(source, options));
        TPcdHeader header = ReadPcdHeader(file);
        auto picture = DecodePcdImage(file, header, pcdBase);
        ASSERT_EQ(picture->Width(), c.width) << c.rotation;
        ASSERT_EQ(picture->Height(), c.height) << c.rotation;
        // Samples 8 pixels in from the expected corner, inside the 64-pixel dark square; for
        // rotation 1 that is (8, 759).
        int x = c.cornerX == 0 ? 8 : c.cornerX - 8, y = c.cornerY == 0 ? 8 : c.cornerY - 8;
        EXPECT_LT(Luma(picture->GetPixel(x, y)), 30) << "rotation " << c.rotation;
        // A bright centre shows that the dark corner reading is not just a dark picture.
        EXPECT_GT(Luma(picture->GetPixel(c.width / 2, c.height / 2)), 60) << "rotation " << c.rotation;
    }
}

TEST_F(PhotoCd, CallsOpenSizeLoadAndDescribeAnImage) {
    // Rotation 1 makes the picture portrait, so the sizes read later are swapped.
    std::string path = Write(test::MakePcdFile(
        source, {.rotation = 1, .photofinisher = "Lab One", .rightsFile = "RIGHTS.TXT"}));
    PCDphotoHdl photo = 0;
    ASSERT_EQ(PCDopen(path, photo), pcdOk) << PCDgetStatusText();
    ASSERT_NE(photo, 0u);

    // Preset to true so that the test sees the call clear them.
    bool encrypted = true, watermark = true;
    EXPECT_EQ(PCDgetAttributes(photo, encrypted, watermark), pcdOk);
    EXPECT_FALSE(encrypted);
    EXPECT_FALSE(watermark);
    uint32_t mask = 0;
    int count = 0;
    EXPECT_EQ(PCDgetCount(photo, mask, count), pcdOk);
    EXPECT_EQ(count, 3);
    // Mask 7 sets bits 0 to 2, one per available resolution, which agrees with count 3.
    EXPECT_EQ(mask, 7u);

    // The higher resolutions are refused with their own code; the current one stays.
    EXPECT_EQ(PCDsetResolution(photo, pcd4Base), pcdErrNotAvailable);
    // 9 is no resolution index at all, so it gets the parameter code, not the not-available code.
    EXPECT_EQ(PCDsetResolution(photo, 9), pcdErrParameter);
    int index = -1;
    EXPECT_EQ(PCDgetResolution(photo, index), pcdOk);
    // After open the current resolution is Base/16, and the two refused calls left it unchanged.
    EXPECT_EQ(index, pcdBase16);
    ASSERT_EQ(PCDsetResolution(photo, pcdBase4), pcdOk);
    TImageRect rect;
    ASSERT_EQ(PCDgetSize(photo, rect), pcdOk);
    // Base/4 is stored 384 by 256; rotation 1 swaps this to 256 wide.
    EXPECT_EQ(rect.Width(), 256); // portrait
    EXPECT_EQ(rect.Height(), 384);

    // 24-bit picture to an imaging-library image through the packed DIB.
    ASSERT_EQ(PCDsetFormat(photo, pcdRgb24), pcdOk);
    TPcdBitmap bitmap;
    ASSERT_EQ(PCDloadImage(photo, nullptr, bitmap), pcdOk) << PCDgetStatusText();
    ImgHandle image = ImgFromDIB(bitmap.dib.data(), bitmap.dib.size());
    ASSERT_TRUE(image) << ImgGetStatusText();
    TBitmapInfoHeader info;
    ASSERT_TRUE(ImgGetInfoStruct(image.get(), info));
    EXPECT_EQ(info.biWidth, 256);
    EXPECT_EQ(info.biHeight, 384);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(PCDfreeBitmap(bitmap), pcdOk);
    EXPECT_TRUE(bitmap.Empty());

    // A part of the picture, and the 8-bit format.
    TImageRect part{10, 20, 110, 70};
    ASSERT_EQ(PCDsetFormat(photo, pcdPalette8), pcdOk);
    ASSERT_EQ(PCDloadImage(photo, &part, bitmap), pcdOk) << PCDgetStatusText();
    ImgHandle small = ImgFromDIB(bitmap.dib.data(), bitmap.dib.size());
    ASSERT_TRUE(ImgGetInfoStruct(small.get(), info));
    EXPECT_EQ(info.biWidth, 100);
    EXPECT_EQ(info.biHeight, 50);
    EXPECT_EQ(info.biBitCount, 8);
    TImageRect outside{0, 0, 300, 10};
    // The right edge of 300 passes the 256-pixel width; the failed load also empties the bitmap
    // that still held the partial picture.
    EXPECT_EQ(PCDloadImage(photo, &outside, bitmap), pcdErrParameter);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(PCDsetFormat(photo, 7), pcdErrParameter);

    TPcdImageInfo about;
    ASSERT_EQ(PCDreadImageInfo(photo, about), pcdOk);
    EXPECT_EQ(about.mediaType, "Synthetic image");
    EXPECT_EQ(about.scanner, "ACME Film 9");
    EXPECT_EQ(about.photofinisher, "Lab One");
    EXPECT_TRUE(about.rightsFile);
    EXPECT_EQ(about.rightsFileName, "RIGHTS.TXT");

    EXPECT_EQ(PCDclose(photo), pcdOk);
    // A second close fails, which shows that close invalidates the handle for every later call.
    EXPECT_EQ(PCDclose(photo), pcdErrBadHandle);
    EXPECT_EQ(PCDgetCount(photo, mask, count), pcdErrBadHandle);
}

TEST_F(PhotoCd, UnsetPhotofinisherAndRightsReadAsNone) {
    test::PcdFixtureOptions options;
    options.photofinisher = "";
    TMemoryStream file(test::MakePcdFile(source, options));
    TPcdHeader header = ReadPcdHeader(file);
    EXPECT_EQ(header.info.photofinisher, "");
    // The fixture options set no rights file name here, and the flag reads false.
    EXPECT_FALSE(header.info.rightsFile);
}

TEST_F(PhotoCd, TruncatedAndForeignFilesFailClearly) {
    const std::vector<uint8_t> whole = test::MakePcdFile(source);
    struct Case {
        const char* name;
        size_t size;
        int openResult;
        int count; // resolutions left when the open succeeds
    } cases[] = {
        {"empty", 0, pcdErrTruncated, 0},
        {"header cut", 3000, pcdErrTruncated, 0},
        {"no whole Base/16", 4 * 2048 + 1000, pcdErrTruncated, 0},
        {"Base/16 only", 23 * 2048, pcdOk, 1},
        {"Base cut one byte short", whole.size() - 1, pcdOk, 2},
    };
    for (const Case& c : cases) {
        std::string path = Write(std::vector<uint8_t>(whole.begin(), whole.begin() + long(c.size)));
        PCDphotoHdl photo = 0;
        ASSERT_EQ(PCDopen(path, photo), c.openResult) << c.name;
        if (c.openResult != pcdOk) {
            // A failed open leaves the handle at 0.
            EXPECT_EQ(photo, 0u);
            EXPECT_NE(PCDgetStatusText().find("truncated"), std::string::npos) << c.name;
            continue;
        }
        uint32_t mask;
        int count;
        ASSERT_EQ(PCDgetCount(photo, mask, count), pcdOk);
        EXPECT_EQ(count, c.count) << c.name;
        // The first missing index gets the truncated code, which tells a resolution cut off by the
        // file end from one the file never had.
        EXPECT_EQ(PCDsetResolution(photo, count), pcdErrTruncated) << c.name;
        PCDclose(photo);
    }

    std::vector<uint8_t> foreign = whole;
    // Changing only the byte at offset 0x800 makes the open reject the file as another format.
    foreign[0x800] = 'X';
    PCDphotoHdl photo = 0;
    EXPECT_EQ(PCDopen(Write(foreign), photo), pcdErrFormat);
    EXPECT_EQ(PCDgetStatusText(), "Not a Photo CD image file");
    // A file that does not exist gives the open code, not the truncated code.
    EXPECT_EQ(PCDopen(dir.File("missing.pcd"), photo), pcdErrOpen);

    // The file shrinks between opening and loading.
    std::string path = Write(whole, "shrinks.pcd");
    ASSERT_EQ(PCDopen(path, photo), pcdOk);
    // Accepted, because the whole file was present when it was opened.
    ASSERT_EQ(PCDsetResolution(photo, pcdBase), pcdOk);
    // Only the first 100000 bytes remain, so the load must read the file again and find Base cut
    // short.
    Write(std::vector<uint8_t>(whole.begin(), whole.begin() + 100000), "shrinks.pcd");
    TPcdBitmap bitmap;
    EXPECT_EQ(PCDloadImage(photo, nullptr, bitmap), pcdErrTruncated);
    PCDclose(photo);
}

// A file written by another program's Photo CD writer, made at test time
// when ImageMagick is installed. That writer stores full-range luma (white at
// 255, grey 128 at 141) instead of the 1.3584 scale of PhotoYCC, so every
// decoder of the PhotoYCC matrix shows its files brighter than their source;
// the layout and the orientation must still match the source exactly.
TEST_F(PhotoCd, ReadsFilesOfAnotherWriter) {
    // std::system returns nonzero when convert cannot run, so the test is skipped rather than
    // failed.
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    // Mid tones only, so that neither the writer nor the reader clips.
    TBmpGraphic portrait;
    portrait.NewImage(512, 768, ifRGB24);
    // The 100 by 150 dark block marks the top-left corner; the other channels peak at 50 + 511/6 =
    // 135, 60 + 767/8 = 155 and 70 + 1278/20 = 133.
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 512; ++x)
            portrait.SetPixel(x, y,
                              x < 100 && y < 150 ? MakeColor(30, 30, 30)
                                                 : MakeColor(uint8_t(50 + x / 6), uint8_t(60 + y / 8),
                                                             uint8_t(70 + (x + y) / 20)));
    portrait.SaveToFile(dir.File("portrait.bmp"));
    // Single quotes keep the shell from splitting the temporary paths.
    std::string command = "convert '" + dir.File("portrait.bmp") + "' '" + dir.File("portrait.pcd") + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ImageMagick cannot write Photo CD files";

    TFileStream file(dir.File("portrait.pcd"), FileMode::OpenRead);
    TPcdHeader header = ReadPcdHeader(file);
    // The other writer records the portrait as rotation code 1.
    EXPECT_EQ(header.rotation, 1);
    auto picture = DecodePcdImage(file, header, pcdBase);
    ASSERT_EQ(picture->Width(), 512);
    ASSERT_EQ(picture->Height(), 768);
    // Luma follows the source everywhere: correlation near 1.
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
    // Every second pixel in each direction, 256 × 384 = 98304 samples.
    for (int y = 0; y < 768; y += 2)
        for (int x = 0; x < 512; x += 2) {
            double a = Luma(portrait.GetPixel(x, y)), b = Luma(picture->GetPixel(x, y));
            sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
        }
    // Pearson correlation from running sums: covariance over the product of standard deviations,
    // so a uniform brightening or scaling does not lower it.
    double correlation = (sab / n - sa / n * sb / n) / std::sqrt((saa / n - sa * sa / n / n) * (sbb / n - sb * sb / n / n));
    EXPECT_GT(correlation, 0.99);
    // The marker block must stay darker than the middle, which confirms the orientation.
    EXPECT_LT(Luma(picture->GetPixel(20, 20)), Luma(picture->GetPixel(300, 400)));
    std::printf("Base from the other writer: luma correlation %.4f, mean error %.2f\n", correlation,
                MeanError(portrait, *picture));
}
