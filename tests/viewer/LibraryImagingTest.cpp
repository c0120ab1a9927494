/*
 * Checks the imaging-library route for faxes and Photo CD. FaxPreviewSide shrinks a page side
 * according to the fax quality. A marked three-page fax TIFF opens through TOpenRoute with a real
 * LumoraImagingLibrary, and its pages wrap around. Unreadable files make the library's query and
 * load calls fail with a non-empty LastError.
 */
#include "viewer/LibraryImaging.h"

#include "ViewerFixture.h"
#include "image/TiffGraphic.h"
#include "viewer/OpenRoute.h"

namespace lumora {
namespace {

TEST(LibraryImagingTest, FaxPreviewSizes) {
    struct Case {
        int side, quality, reduced;
    };
    // With the side less one, 1728 / 2 = 864, 1728 × 3333 / 10000 = 575 and 1728 / 4 = 432.
    // Quality 0 keeps 1729, and a side of 1 stays 1 instead of reaching 0.
    for (Case c : {Case{1729, 0, 1729}, Case{1729, 1, 864}, Case{1729, 2, 575}, Case{1729, 3, 432},
                   Case{1, 3, 1}})
        EXPECT_EQ(FaxPreviewSide(c.side, c.quality), c.reduced) << c.side << " at " << c.quality;
}

// A three-page fax TIFF, each page filled with its own byte.
std::string WriteFaxPages(const test::TempDir& dir) {
    TMemoryStream file;
    for (int page = 0; page < 3; ++page) {
        TTiffGraphic tiff;
        // The pages are 65, 66 and 67 pixels wide and 33 high.
        tiff.NewImage(65 + page, 33, ifBW);
        std::fill_n(tiff.Bits(), tiff.ImageSize(), uint8_t(page == 1 ? 0xFF : 0x00));
        tiff.SetCompression(tcFaxG4);
        tiff.AppendToStream(file);
    }
    std::string path = dir.File("fax.tif");
    file.SaveToFile(path);
    return path;
}

TEST(LibraryImagingTest, MarkedTiffOpensAndPagesWrapThroughTheLibrary) {
    test::ViewerFixture f;
    LumoraImagingLibrary library;
    ViewerContext context{f.doc, f.settings, f.prompts, library, f.services, f.cursor};
    TOpenRoute route(context);
    f.doc.SetCurrentFile(WriteFaxPages(f.dir));
    ASSERT_TRUE(route.BtnOpenEx());
    EXPECT_TRUE(f.doc.MarkedForLibrary);
    EXPECT_EQ(f.doc.MessagePanel, "Page 1 of 3");
    // Fax quality 2: grey at (65 - 1) × 3333 / 10000 = 21 pixels wide.
    EXPECT_EQ(f.doc.Image().ImageFormat() == ifGray8 || f.doc.Image().BitCount() == 8, true);
    EXPECT_EQ(f.doc.Image().Width(), 21);
    // Going back from page 1 wraps to page 3, whose preview width follows from its 67-pixel width.
    ASSERT_TRUE(route.mnuPageChange(PagePrevious));
    EXPECT_EQ(f.doc.MessagePanel, "Page 3 of 3");
    EXPECT_EQ(f.doc.Image().Width(), FaxPreviewSide(67, 2));
    ASSERT_TRUE(route.mnuPageChange(PageNext));
    EXPECT_EQ(f.doc.MessagePanel, "Page 1 of 3");

    // Full size without the fax preview.
    f.settings.Viewer.FaxQuality = 0;
    // Reopening with FaxQuality 0 gives the full 65-pixel, 1-bit page.
    ASSERT_TRUE(route.BtnOpenEx());
    EXPECT_EQ(f.doc.Image().Width(), 65);
    EXPECT_EQ(f.doc.Image().BitCount(), 1);
}

TEST(LibraryImagingTest, UnreadableFilesFailWithTheLibraryText) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("junk.dcx"), std::vector<uint8_t>(64, 0x33));
    LumoraImagingLibrary library;
    EXPECT_FALSE(library.QueryFile(dir.File("junk.dcx")));
    EXPECT_FALSE(library.LastError().empty());
    EXPECT_FALSE(library.LoadPhotoCd(dir.File("junk.dcx"), 3));
    EXPECT_FALSE(library.QueryPhotoCd(dir.File("missing.pcd"), 3));
}

} // namespace
} // namespace lumora
