/*
 * Exercises the handle-based imaging API from end to end. Pictures enter through ImgFromGraphic,
 * ImgFromDIB, ImgOpenSolo or ImgOpenMem. They pass through operations that give back handles, and
 * leave again through ImgGetImage, ImgToDIB, drawing or ImgXWriteImage. Failures are checked
 * through the last status, which ImgGetStatus and ImgGetStatusText read right after the call in
 * question. The fixture records ImgOpenCount before each test and expects the same count
 * afterwards, so every ImgHandle a test creates must be destroyed or closed by its end.
 * RecordingPrompts stands in for the platform dialogs, so ImgErrBox can be checked without a
 * screen.
 */
#include "image/BmpGraphic.h"
#include "image/ImagingLibrary.h"
#include "image/PcxGraphic.h"
#include "platform/Prompts.h"
#include "support/MultiPageFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumora;

namespace {

// Records the message boxes it is asked to show.
class RecordingPrompts : public platform::Prompts {
public:
    // Keeps a copy of each message and answers Ok, as a user dismissing the box would.
    platform::Button ShowMessage(const platform::Message& message) override {
        shown.push_back(message);
        return platform::Button::Ok;
    }
    // None of these tests needs input, so every text, file and folder request is answered as if
    // cancelled.
    std::optional<std::string> AskText(const platform::InputRequest&) override { return std::nullopt; }
    std::optional<platform::OpenFileResult> AskOpenFile(const platform::OpenFileRequest&) override {
        return std::nullopt;
    }
    std::optional<platform::SaveFileResult> AskSaveFile(const platform::SaveFileRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> AskFolder(const platform::FolderRequest&) override { return std::nullopt; }
    void Beep() override {}
    // Messages in the order ShowMessage received them.
    std::vector<platform::Message> shown;
};

// Fills a 24-bit picture with colours that vary with both x and y, so mixed-up positions show. For
// example, pixel (2,1) gets MakeColor(18, 13, 3). x * 9 wraps modulo 256 once x passes 28.
void MakeRgb(TDibGraphic& image, int w, int h) {
    image.NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.SetPixel(x, y, MakeColor(uint8_t(x * 9), uint8_t(y * 13), uint8_t(x ^ y)));
}

// Compares colour by colour through GetPixel, so pictures with different storage still match when
// they look the same. A size mismatch fails at once.
bool SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

class ImagingLibrary : public testing::Test {
protected:
    // The count is taken here rather than assumed to be zero, so handles left by earlier tests are
    // not blamed on this one.
    void SetUp() override { openAtStart = ImgOpenCount(); }
    // Any handle still open beyond the starting count fails the test.
    void TearDown() override { EXPECT_EQ(ImgOpenCount(), openAtStart) << "handles left open"; }
    // Scratch folder for the files the tests write. dir.Path() and dir.File() give names inside
    // it.
    test::TempDir dir;
    int openAtStart = 0;
};

} // namespace

TEST_F(ImagingLibrary, OperationsGiveNewHandlesAndLeaveTheirSourceAlone) {
    TDibGraphic picture;
    MakeRgb(picture, 30, 20);
    ImgHandle source = ImgFromGraphic(picture);
    ASSERT_TRUE(source);
    EXPECT_EQ(ImgGetStatus(), imgOk);

    // Scaling to 15x10 halves each side of the 30x20 source.
    ImgHandle scaled = ImgCopy(source.get(), 15, 10, nullptr, sfSmooth);
    // Width and height swap for this angle, as checked below with 20x30.
    ImgHandle rotated = ImgRotate(source.get(), 9000, 0);
    // Asks for at most 236 colours, using an optimised palette and error diffusion. The result is
    // 8 bits per pixel.
    ImgHandle reduced = ImgReduceColors(source.get(), 236, rfOptimalPalette | rfDiffusionDither);
    // ImgGetStatusText holds the message of the last failure, which tells which of the three calls
    // failed.
    ASSERT_TRUE(scaled && rotated && reduced) << ImgGetStatusText();
    EXPECT_NE(scaled.get(), source.get());
    EXPECT_NE(rotated.get(), scaled.get());

    TBitmapInfoHeader info;
    ASSERT_TRUE(ImgGetInfoStruct(scaled.get(), info));
    // 40 is the size of a BITMAPINFOHEADER, so the struct follows the Windows DIB header layout.
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, 15);
    EXPECT_EQ(info.biHeight, 10);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 24);
    ASSERT_TRUE(ImgGetInfoStruct(rotated.get(), info));
    EXPECT_EQ(info.biWidth, 20);
    EXPECT_EQ(info.biHeight, 30);
    ASSERT_TRUE(ImgGetInfoStruct(reduced.get(), info));
    EXPECT_EQ(info.biBitCount, 8);
    TPalette palette;
    ASSERT_TRUE(ImgGetPalette(reduced.get(), palette));
    EXPECT_LE(palette.palNumEntries, 236);
    // A 24-bit image has no palette. The failed query also sets the status, to imgErrParameter.
    EXPECT_FALSE(ImgGetPalette(source.get(), palette)); // 24-bit: none
    EXPECT_EQ(ImgGetStatus(), imgErrParameter);

    // The source still holds the picture it was given.
    TDibGraphic back;
    ASSERT_TRUE(ImgGetImage(source.get(), back));
    EXPECT_TRUE(SamePixels(back, picture));

    // Mirror works in place on the same handle.
    ASSERT_TRUE(ImgMirror(source.get(), true, false));
    ASSERT_TRUE(ImgGetImage(source.get(), back));
    EXPECT_EQ(back.GetPixel(0, 0), picture.GetPixel(29, 0));

    // Back to the original palette, then up to 24 bits again.
    ImgHandle mapped = ImgReduceColorsPal(source.get(), rfDiffusionDither, palette);
    ASSERT_TRUE(mapped) << ImgGetStatusText();
    // Raises the 8-bit result back to 24 bits per pixel.
    ImgHandle widened = ImgIncreaseColors(mapped.get(), 24);
    ASSERT_TRUE(ImgGetInfoStruct(widened.get(), info));
    EXPECT_EQ(info.biBitCount, 24);
}

TEST_F(ImagingLibrary, ClosingAndFailuresFollowTheHandleContract) {
    TDibGraphic picture;
    MakeRgb(picture, 4, 4);
    // The raw value is kept after its wrapper is gone, to check that the library then rejects it.
    HIMG raw = 0;
    {
        ImgHandle image = ImgFromGraphic(picture);
        raw = image.get();
        EXPECT_EQ(ImgOpenCount(), openAtStart + 1);
        // Moving hands over ownership: the source wrapper becomes empty and the moved-to one holds
        // the same raw handle.
        ImgHandle moved = std::move(image);
        EXPECT_FALSE(image);
        EXPECT_EQ(moved.get(), raw);
    }
    // Leaving the scope destroyed both wrappers. The count drops by one, not two, because the
    // moved-from wrapper held nothing.
    EXPECT_EQ(ImgOpenCount(), openAtStart);
    // Closing a handle that is already closed fails and reports imgErrBadHandle.
    EXPECT_FALSE(ImgClose(raw));
    EXPECT_EQ(ImgGetStatus(), imgErrBadHandle);

    // Released handles are the caller's to close.
    HIMG kept = ImgFromGraphic(picture).release();
    EXPECT_TRUE(ImgClose(kept));
    EXPECT_FALSE(ImgClose(kept));

    // Each case makes one failing call against the scratch folder and names the status it must
    // leave.
    struct Case {
        const char* name;
        ImgHandle (*call)(const std::string& dir);
        int status;
    } cases[] = {
        {"missing file", [](const std::string& d) { return ImgOpenSolo(d + "/none.tif"); }, imgErrFileOpen},
        {"closed handle", [](const std::string&) { return ImgCopy(0xFFFFFF, 10, 10, nullptr, 0); }, imgErrBadHandle},
        {"unknown memory type", [](const std::string&) { return ImgOpenMem("abc", 3, "GIF"); }, imgErrParameter},
        {"unknown file", [](const std::string& d) {
             // The file opens, but its content is no image, so the status is imgErrFormat rather
             // than imgErrFileOpen.
             test::WriteFileBytes(d + "/text.tif", {'h', 'e', 'l', 'l', 'o'});
             return ImgOpenSolo(d + "/text.tif");
         }, imgErrFormat},
    };
    // Every failure must also leave a message that is not empty.
    for (const Case& c : cases) {
        ImgHandle h = c.call(dir.Path());
        EXPECT_FALSE(h) << c.name;
        EXPECT_EQ(ImgGetStatus(), c.status) << c.name;
        EXPECT_FALSE(ImgGetStatusText().empty()) << c.name;
    }
    ImgHandle image = ImgFromGraphic(picture);
    // A zero width is refused as a parameter error.
    EXPECT_FALSE(ImgCopy(image.get(), 0, 10, nullptr, 0));
    EXPECT_EQ(ImgGetStatus(), imgErrParameter);
    // 16 is not accepted as a target depth, unlike the 24 used earlier.
    EXPECT_FALSE(ImgIncreaseColors(image.get(), 16));
    // A success clears the status.
    EXPECT_TRUE(ImgGetPage(image.get()) == 0);
    EXPECT_EQ(ImgGetStatus(), imgOk);
    EXPECT_EQ(ImgGetStatusText(), "");
}

TEST_F(ImagingLibrary, ErrorBoxShowsTheLastError) {
    RecordingPrompts prompts;
    // The failed open leaves its status and message behind. ImgErrBox reports that last error, and
    // its text is expected to name the file.
    ImgOpenSolo(dir.File("none.bmp"));
    ImgErrBox(prompts);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, platform::MessageKind::Error);
    EXPECT_NE(prompts.shown[0].text.find("none.bmp"), std::string::npos) << prompts.shown[0].text;
}

TEST_F(ImagingLibrary, PagesThroughAThreePageLzwTiffKeepingOneBitPages) {
    // The fixture writes three pages of 24, 8 and 1 bits, which is the order of bits below.
    ASSERT_TRUE(test::WriteThreePageLzwTiff(dir.File("pages.tif")));
    ImgHandle image = ImgOpenSolo(dir.File("pages.tif"));
    ASSERT_TRUE(image) << ImgGetStatusText();
    ASSERT_EQ(ImgPageCount(image.get()), 3);
    const int bits[3] = {24, 8, 1};
    // Walking the pages backwards checks that ImgSetPage can reach any page, not only the next
    // one.
    for (int page = 2; page >= 0; --page) {
        ASSERT_TRUE(ImgSetPage(image.get(), page)) << ImgGetStatusText();
        TBitmapInfoHeader info;
        ASSERT_TRUE(ImgGetInfoStruct(image.get(), info));
        EXPECT_EQ(info.biWidth, test::FixturePageWidth(page));
        EXPECT_EQ(info.biHeight, test::FixturePageHeight(page));
        // The 1-bit page is reported as 1 bit per pixel and is not widened.
        EXPECT_EQ(info.biBitCount, bits[page]);
        TDibGraphic shown;
        ASSERT_TRUE(ImgGetImage(image.get(), shown));
        // Compares the first 20 pixels of row 5. Page 1 is a grey ramp whose value at x is x + 5.
        // Pages 0 and 2 come from the fixture's own pixel function.
        for (int x = 0; x < 20; ++x) {
            uint32_t want = page == 0   ? test::FixturePixel(0, x, 5)
                            : page == 1 ? MakeColor(uint8_t(x + 5), uint8_t(x + 5), uint8_t(x + 5))
                                        : test::FixturePixel(2, x, 5);
            ASSERT_EQ(shown.GetPixel(x, 5), want) << "page " << page << " x " << x;
        }
    }
    // Scale-to-grey copy of the 1-bit page.
    ASSERT_TRUE(ImgSetPage(image.get(), 2));
    // sfScaleToGray turns the 1-bit page into an 8-bit copy.
    ImgHandle grey = ImgCopy(image.get(), 20, 20, nullptr, sfScaleToGray);
    TBitmapInfoHeader info;
    ASSERT_TRUE(ImgGetInfoStruct(grey.get(), info));
    EXPECT_EQ(info.biBitCount, 8);
}

TEST_F(ImagingLibrary, OpensTiffsTheOwnReaderRefuses) {
    // Two-bit grey: the codec takes 1, 4, 8 and 24 bits only.
    std::string path = dir.File("two-bit.tif");
    // Writes the file directly with libtiff, so the two-bit layout is exactly the one under test.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(2));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    uint8_t rows[2][2] = {{0x1B, 0x1B}, {0xFF, 0x00}}; // 0 1 2 3 0 1 2 3 / 3 3 3 3 0 0 0 0
    // Writes row y; the sample argument only matters for separately stored planes.
    for (uint32_t y = 0; y < 2; ++y) ASSERT_GE(TIFFWriteScanline(tif, rows[y], y, 0), 0);
    TIFFClose(tif);

    ImgHandle image = ImgOpenSolo(path);
    ASSERT_TRUE(image) << ImgGetStatusText();
    TDibGraphic shown;
    ASSERT_TRUE(ImgGetImage(image.get(), shown));
    // Two-bit grey comes back widened to 8-bit grey.
    EXPECT_EQ(shown.ImageFormat(), ifGray8);
    // Each 2-bit level v becomes v * 85, so levels 0 to 3 give 0, 85, 170 and 255.
    const uint8_t want[2][8] = {{0, 85, 170, 255, 0, 85, 170, 255}, {255, 255, 255, 255, 0, 0, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(shown.GetPixel(x, y) & 0xFF, want[y][x]) << x << "," << y;
}

TEST_F(ImagingLibrary, OpensFilesFromMemoryByType) {
    TDibGraphic picture;
    MakeRgb(picture, 9, 7);
    TBmpGraphic bmp;
    // The same picture is saved in memory as BMP here and as PCX below, so each can be opened by
    // type.
    bmp.Assign(&picture);
    TMemoryStream bmpBytes;
    bmp.SaveToStream(bmpBytes);
    TPcxGraphic pcx;
    pcx.Assign(&picture);
    TMemoryStream pcxBytes;
    pcx.SaveToStream(pcxBytes);
    ASSERT_TRUE(test::WriteThreePageLzwTiff(dir.File("pages.tif")));
    // The TIFF bytes are read back from the file so that they can be opened from memory.
    std::vector<uint8_t> tif = test::ReadFileBytes(dir.File("pages.tif"));

    struct Case {
        const char* type;
        // Refers to the byte vectors above, which live longer than the loop.
        const std::vector<uint8_t>& bytes;
        int width;
        int pages;
    } cases[] = {
        {"BMP", bmpBytes.Data(), 9, 1},
        {"pcx", pcxBytes.Data(), 9, 1},
        {"TIF", tif, test::FixturePageWidth(0), 3},
    };
    for (const Case& c : cases) {
        // The type string picks the reader, and "pcx" in lower case still works.
        ImgHandle image = ImgOpenMem(c.bytes.data(), c.bytes.size(), c.type);
        ASSERT_TRUE(image) << c.type << ": " << ImgGetStatusText();
        TBitmapInfoHeader info;
        TImgExtraInfo extra;
        // extra receives the page count next to the header fields.
        ASSERT_TRUE(ImgGetInfoStruct(image.get(), info, &extra));
        EXPECT_EQ(info.biWidth, c.width) << c.type;
        EXPECT_EQ(extra.pageCount, c.pages) << c.type;
    }
    // The type names the reader: BMP bytes are no PCX file.
    EXPECT_FALSE(ImgOpenMem(bmpBytes.Memory(), bmpBytes.Data().size(), "PCX"));
    EXPECT_NE(ImgGetStatus(), imgOk);
}

TEST_F(ImagingLibrary, PackedDibsRoundTripAndBadOnesAreRefused) {
    // Every format, bottom-up as built, and a top-down copy.
    const TImageFormat formats[] = {ifBW, ifColor4, ifColor8, ifRGB24};
    for (TImageFormat format : formats) {
        TDibGraphic picture;
        if (format == ifRGB24) {
            MakeRgb(picture, 13, 5);
        } else {
            picture.NewImage(13, 5, format);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 13; ++x) picture.SetPixelIndex(x, y, (x * 7 + y) % (format == ifBW ? 2 : 16));
        }
        // One block holding the header, the colour table and the rows.
        std::vector<uint8_t> dib = MakePackedDib(picture);
        ImgHandle image = ImgFromDIB(dib.data(), dib.size());
        ASSERT_TRUE(image) << int(format) << ": " << ImgGetStatusText();
        TDibGraphic back;
        ASSERT_TRUE(ImgGetImage(image.get(), back));
        EXPECT_TRUE(SamePixels(back, picture)) << int(format);
        // Writing the image out again must give the same bytes exactly.
        EXPECT_EQ(ImgToDIB(image.get()), dib) << int(format);

        // Top-down: negative height, rows in reading order.
        std::vector<uint8_t> topDown = dib;
        // The pixel data is at the end, so everything before it is the header plus the colour
        // table.
        const size_t header = dib.size() - picture.ImageSize();
        int32_t negative = -5;
        // biHeight sits at offset 8 of the header, and a negative value marks the rows as stored
        // top first.
        std::memcpy(topDown.data() + 8, &negative, 4);
        // Row y of the picture goes to slot y, with the top row first.
        for (int y = 0; y < 5; ++y)
            std::memcpy(topDown.data() + header + size_t(y) * picture.Stride(), picture.ScanLine(y),
                        size_t(picture.Stride()));
        ImgHandle flipped = ImgFromDIB(topDown.data(), topDown.size());
        ASSERT_TRUE(ImgGetImage(flipped.get(), back));
        EXPECT_TRUE(SamePixels(back, picture)) << int(format);
    }

    TDibGraphic picture;
    MakeRgb(picture, 4, 4);
    const std::vector<uint8_t> good = MakePackedDib(picture);
    // Copies the good DIB and overwrites a field at offset at. The field is 4 bytes by default, or
    // 2 for the bit count.
    auto patched = [&](size_t at, uint32_t value, size_t bytes = 4) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, bytes);
        return b;
    };
    // Offsets follow the BITMAPINFOHEADER: 0 size, 4 width, 8 height, 14 bit count, 16
    // compression, 32 colours used. A cut header or bad field gives imgErrFormat. Pixels short of
    // the declared rows, or sizes too big to hold, give imgErrTooLarge. Read as signed, 0x80000001
    // is a top-down height of 2147483647 rows.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    } cases[] = {
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 39), imgErrFormat},
        {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), imgErrTooLarge},
        {"header size 12", patched(0, 12), imgErrFormat},
        {"header size past the data", patched(0, 100000), imgErrFormat},
        {"16 bits", patched(14, 16, 2), imgErrFormat},
        {"run-length compressed", patched(16, 1), imgErrFormat},
        {"zero width", patched(4, 0), imgErrFormat},
        {"huge width", patched(4, 0x7FFFFFFF), imgErrTooLarge},
        {"huge height", patched(8, 0x80000001), imgErrTooLarge},
        {"colour table of 300 entries", patched(32, 300), imgErrFormat},
    };
    for (const Case& c : cases) {
        ImgHandle image = ImgFromDIB(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(image) << c.name;
        EXPECT_EQ(ImgGetStatus(), c.status) << c.name << ": " << ImgGetStatusText();
    }
}

// Drawing, printing, writing and gamma are all done on one handle made from a 10x10 picture.
TEST_F(ImagingLibrary, DrawsAndWritesImages) {
    TDibGraphic picture;
    MakeRgb(picture, 10, 10);
    ImgHandle image = ImgFromGraphic(picture);
    TDibGraphic target;
    target.NewImage(20, 20, ifRGB24);
    // The black target lets drawn pixels stand out from the background.
    std::memset(target.Bits(), 0, target.ImageSize());
    // Printing into the full 20x20 rectangle stretches the 10x10 picture, so the bottom-right
    // corner shows source pixel (9,9).
    EXPECT_EQ(ImgPrintImage(image.get(), target, TImageRect{0, 0, 20, 20}), 1);
    EXPECT_EQ(target.GetPixel(19, 19), picture.GetPixel(9, 9));
    EXPECT_TRUE(ImgDrawImage(image.get(), target, TImageRect{5, 5, 10, 10}, nullptr));

    // The BMP written to disk must load back with the same pixels.
    ASSERT_EQ(ImgXWriteImage(dir.File("out.bmp"), "bmp", image.get()), 1) << ImgGetStatusText();
    TBmpGraphic written;
    written.LoadFromFile(dir.File("out.bmp"));
    EXPECT_TRUE(SamePixels(written, picture));
    // PNG is not a writable type here, which counts as a parameter error.
    EXPECT_EQ(ImgXWriteImage(dir.File("out.png"), "png", image.get()), 0);
    EXPECT_EQ(ImgGetStatus(), imgErrParameter);
    // A folder that does not exist makes the write fail with imgErrWrite.
    EXPECT_EQ(ImgXWriteImage(dir.File("no/such/folder/out.bmp"), "bmp", image.get()), 0);
    EXPECT_EQ(ImgGetStatus(), imgErrWrite);

    ASSERT_TRUE(ImgGamma(image.get(), 20));
    // A gamma of 0 is refused.
    EXPECT_FALSE(ImgGamma(image.get(), 0));
}

// TWAIN scanning reports itself unavailable: no source, no pages, and imgErrNotAvailable as the
// last status.
TEST_F(ImagingLibrary, ScanningIsNotAvailable) {
    EXPECT_FALSE(ScanIsTWAINAvailable());
    EXPECT_EQ(ScanSelectSource(), 0);
    EXPECT_TRUE(ScanAcquirePage().empty());
    EXPECT_EQ(ImgGetStatus(), imgErrNotAvailable);
}
