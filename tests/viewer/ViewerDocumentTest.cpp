/*
 * Checks how TViewerDocument builds its caption, information-panel and status texts, and how the
 * current file is set, committed and reverted. Each test works on a fresh document. It sets public
 * fields or calls a setter, then compares the resulting strings with exact expected text.
 */
#include "viewer/ViewerDocument.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ViewerDocumentTest, CaptionNamesTheFileOrTheProgram) {
    TViewerDocument doc;
    EXPECT_EQ(doc.Caption(), "Lumora 6.71");
    doc.SetCurrentFile("/home/u/Pictures/Beach Day.JPG");
    EXPECT_EQ(doc.Caption(), "Beach Day.JPG - Lumora 6.71");
    EXPECT_EQ(doc.CurrentExt, ".JPG");
    EXPECT_EQ(doc.CurrentFile, "/home/u/Pictures/Beach Day.JPG"); // case kept for opening
}

TEST(ViewerDocumentTest, InformationPanelShowsScaleAndKind) {
    struct Case {
        int scale;
        bool reduced;
        ViewerImageKind kind;
        const char* text;
    };
    // In these rows the [1:n] marker appears only when reduced is true, with n taken from scale,
    // and the image kind ends the text as dib or ddb.
    const Case cases[] = {
        {1, false, ViewerImageKind::Dib, "4000x3000(24) dib"},
        {4, true, ViewerImageKind::Dib, "4000x3000(24) [1:4] dib"},
        {2, true, ViewerImageKind::Ddb, "4000x3000(24) [1:2] ddb"},
    };
    for (const Case& c : cases) {
        TViewerDocument doc;
        doc.ImageWidth = 4000;
        doc.ImageHeight = 3000;
        doc.ImageDepth = 24;
        doc.JpegScale = c.scale;
        doc.JpegReduced = c.reduced;
        doc.ImageKind = c.kind;
        EXPECT_EQ(doc.InfoPanel(), c.text);
    }
}

TEST(ViewerDocumentTest, StatusTexts) {
    TViewerDocument doc;
    doc.PageCount = 5;
    // CurrentPage is zero-based: page 0 of a 5-page document reads as Page 1 of 5.
    doc.CurrentPage = 0;
    doc.StatusPage();
    EXPECT_EQ(doc.MessagePanel, "Page 1 of 5");
    doc.StatusSaving("a.png");
    EXPECT_EQ(doc.MessagePanel, "Saving a.png ...");
    doc.StatusLoading();
    EXPECT_EQ(doc.MessagePanel, "Loading...");
    doc.StatusReady();
    EXPECT_EQ(doc.MessagePanel, "Ready.");
}

TEST(ViewerDocumentTest, RevertingWithoutAPreviousFileEmptiesTheCurrentOne) {
    TViewerDocument doc;
    doc.SetCurrentFile("/x/a.bmp");
    // With nothing committed, reverting has no earlier path to go back to, so CurrentFile becomes
    // empty. After CommitCurrentFile, reverting restores the committed path and derives its
    // extension again, upper-cased: a.bmp gives .BMP.
    doc.RevertToPreviousFile();
    EXPECT_EQ(doc.CurrentFile, "");
    doc.SetCurrentFile("/x/a.bmp");
    doc.CommitCurrentFile();
    doc.SetCurrentFile("/x/b.bmp");
    doc.RevertToPreviousFile();
    EXPECT_EQ(doc.CurrentFile, "/x/a.bmp");
    EXPECT_EQ(doc.CurrentExt, ".BMP");
}

} // namespace
} // namespace lumora
