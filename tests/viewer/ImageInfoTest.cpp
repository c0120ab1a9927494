/*
 * Tests ReadImageInfo. It classifies a path by extension and reads the picture header into the
 * viewer document's width, height, depth and page count. It returns an ii code, and it hands TIFF,
 * DCX and Photo CD files to an imaging library when the own codecs cannot answer. ViewerFixture
 * gives a temporary folder, the document and a library whose fileInfo sets what a query returns.
 * UnavailableImagingLibrary answers as if no library is present. A failed read must leave the
 * document's earlier fields untouched. ViewerOpensPicture is checked last as the name rule for
 * what the viewer treats as a picture.
 */
#include "viewer/ImageInfo.h"

#include "ViewerFixture.h"
#include "image/TiffGraphic.h"

#include <algorithm>
#include <iterator>
#include <sys/stat.h>

namespace lumora {
namespace {

using test::ViewerFixture;

TEST(ImageInfoTest, ClassifiesByExtensionWithoutTouchingTheFile) {
    struct Case {
        const char* name;
        int16_t result;
    };
    const Case cases[] = {
        {"notes.txt", iiText},         {"letter.RTF", iiText},        {"drawing.wmf", iiVector},
        {"chart.EMF", iiVector},       {"tune.mp3", iiMedia},         {"film.AVI", iiMedia},
        {"archive.xyz", iiUnreadable}, {"noextension", iiUnreadable}, {"missing.bmp", iiUnreadable},
        {"missing.jpg", iiUnreadable},
    };
    // None of these files is written. Text, vector and media results therefore come from the
    // extension alone, while picture extensions need a real file and give iiUnreadable. A fresh
    // fixture per case keeps the cases independent.
    for (const Case& c : cases) {
        ViewerFixture f;
        EXPECT_EQ(ReadImageInfo(f.dir.File(c.name), f.doc, f.library), c.result) << c.name;
    }
}

TEST(ImageInfoTest, UnrecognisedFileSendsCurrentFileBack) {
    ViewerFixture f;
    f.doc.SetCurrentFile("/p/shown.bmp");
    f.doc.CommitCurrentFile();
    f.doc.SetCurrentFile("/p/other.xyz");
    // Only the committed file counts as shown, so the failed read puts CurrentFile back to it.
    EXPECT_EQ(ReadImageInfo("/p/other.xyz", f.doc, f.library), iiUnreadable);
    EXPECT_EQ(f.doc.CurrentFile, "/p/shown.bmp");
}

TEST(ImageInfoTest, ReadsHeadersOfOwnCodecsAndJpeg) {
    ViewerFixture f;
    struct Case {
        std::string path;
        int width, height, depth;
    };
    const Case cases[] = {
        {test::WritePicture<TBmpGraphic>(f.dir, "c.bmp", 33, 21, ifRGB24), 33, 21, 24},
        {test::WritePicture<TBmpGraphic>(f.dir, "g.dib", 17, 9, ifColor8), 17, 9, 8},
        // 1 bit is not a multiple of 4: the codec's own query answers
        {test::WritePicture<TBmpGraphic>(f.dir, "m.bmp", 40, 30, ifBW), 40, 30, 1},
        {test::WritePicture<TBmpGraphic>(f.dir, "thin.bmp", 1, 30, ifRGB24), 1, 30, 24},
        {test::WritePicture<TPcxGraphic>(f.dir, "p.PCX", 12, 7, ifColor8), 12, 7, 8},
        {test::WritePicture<TTgaGraphic>(f.dir, "t.tga", 5, 6, ifRGB24), 5, 6, 24},
        {test::WriteJpeg(f.dir, "j.jpeg", 64, 48), 64, 48, 24},
        {test::WriteJpeg(f.dir, "grey.jpg", 16, 16, ifGray8), 16, 16, 8},
    };
    for (const Case& c : cases) {
        // PageCount is set to 7 before each read, so the check for 1 proves that a single-page
        // header resets it.
        f.doc.PageCount = 7;
        ASSERT_EQ(ReadImageInfo(c.path, f.doc, f.library), iiImage) << c.path;
        EXPECT_EQ(f.doc.ImageWidth, c.width) << c.path;
        EXPECT_EQ(f.doc.ImageHeight, c.height) << c.path;
        EXPECT_EQ(f.doc.ImageDepth, c.depth) << c.path;
        EXPECT_EQ(f.doc.PageCount, 1) << c.path;
    }
}

TEST(ImageInfoTest, BrokenFilesAreUnreadableAndLeaveTheInformation) {
    ViewerFixture f;
    // These preset values must survive every failed read below.
    f.doc.ImageWidth = 640;
    f.doc.ImageDepth = 8;
    test::WriteFileBytes(f.dir.File("junk.bmp"), {'B', 'M', 1, 2, 3});
    test::WriteFileBytes(f.dir.File("junk.tga"), std::vector<uint8_t>(40, 0xEE));
    test::WriteFileBytes(f.dir.File("junk.pcx"), std::vector<uint8_t>(10, 0));
    test::WriteFileBytes(f.dir.File("junk.psd"), std::vector<uint8_t>(64, 0));
    std::vector<uint8_t> notBmp(80, 0x41); // long enough, but no BM signature and no valid header
    test::WriteFileBytes(f.dir.File("text.bmp"), notBmp);
    for (const char* name : {"junk.bmp", "junk.tga", "junk.pcx", "junk.psd", "text.bmp"})
        EXPECT_EQ(ReadImageInfo(f.dir.File(name), f.doc, f.library), iiUnreadable) << name;
    EXPECT_EQ(f.doc.ImageWidth, 640);
    EXPECT_EQ(f.doc.ImageDepth, 8);
}

TEST(ImageInfoTest, PipesAndFoldersAreNotRead) {
    ViewerFixture f;
    // Opening a FIFO for reading blocks until a writer appears. These paths must be rejected by
    // their file type before any read, or the test would hang.
    ASSERT_EQ(::mkfifo(f.dir.File("pipe.bmp").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(f.dir.File("folder.jpg").c_str(), 0700), 0);
    EXPECT_EQ(ReadImageInfo(f.dir.File("pipe.bmp"), f.doc, f.library), iiUnreadable);
    EXPECT_EQ(ReadImageInfo(f.dir.File("folder.jpg"), f.doc, f.library), iiUnreadable);
}

TEST(ImageInfoTest, BrokenJpegDependsOnStartUp) {
    ViewerFixture f;
    test::WriteFileBytes(f.dir.File("bad.jpg"), std::vector<uint8_t>(100, 0x11));
    // The same bytes give iiJpegRetry normally, but iiUnreadable when startingUp is set.
    EXPECT_EQ(ReadImageInfo(f.dir.File("bad.jpg"), f.doc, f.library), iiJpegRetry);
    EXPECT_EQ(ReadImageInfo(f.dir.File("bad.jpg"), f.doc, f.library, {.startingUp = true}),
              iiUnreadable);
}

TEST(ImageInfoTest, LibraryFormatsAndPhotoCdRule) {
    ViewerFixture f;
    test::WriteFileBytes(f.dir.File("fax.dcx"), {1, 2, 3});
    test::WriteFileBytes(f.dir.File("scan.tif"), {1, 2, 3});
    test::WriteFileBytes(f.dir.File("photo.pcd"), {1, 2, 3});
    // Without the library nothing of these can be read.
    UnavailableImagingLibrary none;
    for (const char* name : {"fax.dcx", "scan.tif", "photo.pcd"})
        EXPECT_EQ(ReadImageInfo(f.dir.File(name), f.doc, none), iiUnreadable) << name;

    // The last two values come back as ImageDepth 1 and PageCount 3. A DCX read through the
    // library is not marked.
    f.library.fileInfo = LibraryImageInfo{1728, 2200, 1, 3};
    ASSERT_EQ(ReadImageInfo(f.dir.File("fax.dcx"), f.doc, f.library), iiImage);
    EXPECT_EQ(f.doc.PageCount, 3);
    EXPECT_EQ(f.doc.ImageDepth, 1);
    EXPECT_FALSE(f.doc.MarkedForLibrary);
    // A TIFF the own codec cannot query is marked for the library.
    ASSERT_EQ(ReadImageInfo(f.dir.File("scan.tif"), f.doc, f.library), iiImage);
    EXPECT_TRUE(f.doc.MarkedForLibrary);
    // Photo CD pictures only in an image folder; this one is not, so the library is not asked.
    f.library.queried.clear();
    EXPECT_EQ(ReadImageInfo(f.dir.File("photo.pcd"), f.doc, f.library), iiUnreadable);
}

TEST(ImageInfoTest, OneBitTiffGoesToTheLibraryUnlessDeflated) {
    ViewerFixture f;
    UnavailableImagingLibrary none;
    struct Case {
        const char* name;
        int compression;
        bool marked;
    };
    // Fax G4 and PackBits 1-bit pages are marked for the library, while both deflate variants stay
    // with the own codec. The same doc is reused, so each read must set or clear MarkedForLibrary
    // itself.
    for (Case c : {Case{"fax4.tif", tcFaxG4, true}, Case{"zip.tif", tcZLib, false},
                   Case{"adobe.tif", tcZLibAdobe, false}, Case{"packed.tif", tcPackbits, true}}) {
        TTiffGraphic tiff;
        test::FillPattern(tiff, 40, 20, ifBW);
        tiff.SetCompression(c.compression);
        tiff.SaveToFile(f.dir.File(c.name));
        // Without the library a marked file cannot be read; the others are read by the own codec.
        EXPECT_EQ(ReadImageInfo(f.dir.File(c.name), f.doc, none), c.marked ? iiUnreadable : iiImage)
            << c.name;
        // fileInfo is set only after the read without a library, so the marked flag checked below
        // comes from the read with the library.
        f.library.fileInfo = LibraryImageInfo{40, 20, 1, 1};
        ASSERT_EQ(ReadImageInfo(f.dir.File(c.name), f.doc, f.library), iiImage) << c.name;
        EXPECT_EQ(f.doc.MarkedForLibrary, c.marked) << c.name;
        EXPECT_EQ(f.doc.ImageDepth, 1) << c.name;
    }
}

TEST(ImageInfoTest, TiffOfSeveralPagesGoesToTheLibrary) {
    ViewerFixture f;
    TMemoryStream file;
    // Both pages go into one stream, and the two-page TIFF goes to the library even with deflate
    // compression.
    for (int page = 0; page < 2; ++page) {
        TTiffGraphic tiff;
        test::FillPattern(tiff, 30, 20, ifRGB24);
        tiff.SetCompression(tcZLib);
        tiff.AppendToStream(file);
    }
    file.SaveToFile(f.dir.File("two.tif"));
    f.library.fileInfo = LibraryImageInfo{30, 20, 24, 2};
    ASSERT_EQ(ReadImageInfo(f.dir.File("two.tif"), f.doc, f.library), iiImage);
    EXPECT_TRUE(f.doc.MarkedForLibrary);
    EXPECT_EQ(f.doc.PageCount, 2);
}

TEST(ImageInfoTest, LayeredDocumentGivesPropertiesOnly) {
    ViewerFixture f;
    // 3 × 2 RGB, 8 bits per channel, raw.
    const uint8_t header[] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0,
                              3,   0,   0,   0,   2, 0, 0, 0, 3, 0, 8, 0, 3};
    // Then three empty sections (4-byte lengths), no compression, the pixels.
    std::vector<uint8_t> psd(sizeof header + 3 * 4 + 2 + 18, 0x80);
    // The buffer holds the 26-byte header, then 14 bytes zeroed next for three 4-byte section
    // lengths and a 2-byte compression field. The last 18 pixel bytes (3 × 2 × 3) keep 0x80.
    std::copy(std::begin(header), std::end(header), psd.begin());
    std::fill_n(psd.begin() + sizeof header, 3 * 4 + 2, 0);
    test::WriteFileBytes(f.dir.File("layers.psd"), psd);
    ASSERT_EQ(ReadImageInfo(f.dir.File("layers.psd"), f.doc, f.library), iiImage);
    EXPECT_EQ(f.doc.ImageWidth, 3);
    EXPECT_EQ(f.doc.ImageHeight, 2);
    // Three 8-bit channels give a depth of 24.
    EXPECT_EQ(f.doc.ImageDepth, 24);
}

} // namespace
} // namespace lumora

namespace lumora {
namespace {

TEST(ImageInfoTest, WhatTheViewerOpensAsAPicture) {
    UnavailableImagingLibrary none;
    const struct {
        const char* path;
        bool picture;
    } cases[] = {
        {"/p/a.JPG", true},      {"/p/a.jpeg", true}, {"/p/a.tiff", true},
        {"/p/a.ico", true},      {"/p/a.Psd", true},  {"/cd/img0001/a.pcd", true},
        {"/p/a.pcd", false},     {"/p/a.fpx", false}, {"/p/a.gif", false},
        {"/p/a.webp", false},    {"/p/a.txt", false}, {"/p/a.mp3", false},
        {"/p.jpg/noext", false},
    };
    // The none library is passed, so these answers come from the path alone. Photo CD counts only
    // under the /cd/img0001/ folder given here, and an extension on a folder name ("/p.jpg/noext")
    // does not count.
    for (const auto& c : cases)
        EXPECT_EQ(ViewerOpensPicture(c.path, none), c.picture) << c.path;
}

} // namespace
} // namespace lumora
