/*
 * Drives the headless conversion and info routes end to end. Pictures are written with the own
 * codecs into a temporary folder and converted, with the output's extension choosing the format.
 * Each result is read back through ReadHeadlessImageInfo to check its size, depth and page count.
 * Failures must throw ELumoraError and leave any existing output file byte for byte as it was.
 */
#include "viewer/HeadlessRoutes.h"

#include "ViewerFixture.h"
#include "image/TiffGraphic.h"

namespace lumora {
namespace {

TEST(HeadlessRoutesTest, ConvertsThroughTheViewerRoutes) {
    test::TempDir dir;
    struct Case {
        std::string input;
        const char* output;
        int bits;
    };
    const Case cases[] = {
        {test::WritePicture<TBmpGraphic>(dir, "grey.bmp", 20, 10, ifGray8), "grey.png", 8},
        {test::WritePicture<TPcxGraphic>(dir, "pal.pcx", 20, 10, ifColor8), "pal.tga", 8},
        {test::WritePicture<TBmpGraphic>(dir, "colour.bmp", 20, 10, ifRGB24), "colour.jpg", 24},
        {test::WritePicture<TTgaGraphic>(dir, "colour.tga", 20, 10, ifRGB24), "colour.tif", 24},
    };
    // Every case is 20 × 10, so only the depth varies: the palette PCX stays at 8 bits in the TGA,
    // and the RGB sources stay at 24.
    for (const Case& c : cases) {
        HeadlessConvert(c.input, dir.File(c.output), {});
        HeadlessImageInfo info = ReadHeadlessImageInfo(dir.File(c.output));
        EXPECT_EQ(info.width, 20) << c.output;
        EXPECT_EQ(info.height, 10) << c.output;
        EXPECT_EQ(info.bitsPerPixel, c.bits) << c.output;
    }
    // cases[2] is the 24-bit colour BMP, so the gray option alone is what brings the JPEG down to
    // 8 bits.
    HeadlessConvert(cases[2].input, dir.File("grey.jpg"), {.gray = true});
    EXPECT_EQ(ReadHeadlessImageInfo(dir.File("grey.jpg")).bitsPerPixel, 8);
}

TEST(HeadlessRoutesTest, FaxTiffPagesAreReadThroughTheImagingLibrary) {
    test::TempDir dir;
    TTiffGraphic page;
    test::FillPattern(page, 64, 16, ifBW);
    page.SetCompression(tcFaxG4);
    TMemoryStream file;
    page.AppendToStream(file);
    // Appending the same page twice gives a two-page file, which the info route must count.
    page.AppendToStream(file);
    file.SaveToFile(dir.File("fax.tif"));
    HeadlessImageInfo info = ReadHeadlessImageInfo(dir.File("fax.tif"));
    EXPECT_EQ(info.pages, 2);
    EXPECT_EQ(info.bitsPerPixel, 1);
    EXPECT_EQ(HeadlessOpen(dir.File("fax.tif"))->Width(), 64);
}

TEST(HeadlessRoutesTest, FailuresLeaveTheOutputAlone) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("junk.bmp"), {'B', 'M', 0, 0});
    // This one-byte out.png must still hold exactly that byte after the failed conversion.
    test::WriteFileBytes(dir.File("out.png"), {7});
    EXPECT_THROW(HeadlessConvert(dir.File("junk.bmp"), dir.File("out.png"), {}), ELumoraError);
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.png")), std::vector<uint8_t>{7});
    std::string good = test::WritePicture<TBmpGraphic>(dir, "good.bmp", 4, 4, ifRGB24);
    // A readable input with an unknown output extension must fail as well.
    EXPECT_THROW(HeadlessConvert(good, dir.File("out.xyz"), {}), ELumoraError);
    EXPECT_THROW(ReadHeadlessImageInfo(dir.File("junk.bmp")), ELumoraError);
    EXPECT_EQ(SaveEntryForName("a.JPEG", false), 5);
    EXPECT_EQ(SaveEntryForName("a.jpg", true), 4);
}

} // namespace
} // namespace lumora
