/*
 * Tests TOpenRoute, the viewer's open path. The fixture's context ties together the document,
 * settings, scripted prompts, imaging library, services and cursor. BtnOpenEx opens whatever file
 * doc.CurrentFile names. On success the document's image, panels, caption, bookmarks and open
 * folder are updated. On failure an error box and the message panel say why, and the last good
 * picture stays. Further tests cover JPEG reduction by JpegScale, the questions asked through
 * CloseNow, dropped files routed by kind, and page commands that wrap around.
 */
#include "viewer/OpenRoute.h"

#include "ViewerFixture.h"
#include "image/CodecRegistry.h"
#include "image/IconGraphic.h"
#include "image/PngGraphic.h"

#include <cctype>
#include <filesystem>

namespace lumora {
namespace {

using platform::Button;
using test::ViewerFixture;

struct OpenRouteTest : ::testing::Test, ViewerFixture {
    TOpenRoute route{context};

    // The path is set first because BtnOpenEx takes its target from doc.CurrentFile.
    bool OpenPath(const std::string& path) {
        doc.SetCurrentFile(path);
        return route.BtnOpenEx();
    }
};

TEST_F(OpenRouteTest, OpensAPictureAndUpdatesTheDocument) {
    std::string path = test::WritePicture<TBmpGraphic>(dir, "Sea View.bmp", 40, 30, ifRGB24);
    ASSERT_TRUE(OpenPath(path));
    EXPECT_EQ(doc.Image().Width(), 40);
    // The panel gives width x height (depth) and the bitmap kind: dib here, and ddb after
    // AutoReduce, as a later test shows.
    EXPECT_EQ(doc.InfoPanel(), "40x30(24) dib");
    EXPECT_EQ(doc.WindowCaption, "Sea View.bmp - Lumora 6.71");
    EXPECT_EQ(doc.MessagePanel, "Ready.");
    EXPECT_EQ(doc.PreviousFile, path);
    EXPECT_TRUE(doc.ReloadEnabled);
    EXPECT_FALSE(context.state.pageControlsVisible);
    // OpenDir keeps the folder with a trailing slash, and the opened path joins the bookmarks.
    EXPECT_EQ(settings.OpenDir, dir.Path() + "/");
    EXPECT_EQ(services.Bookmarks(), std::vector<std::string>{path});
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(OpenRouteTest, FailedOpenKeepsThePreviousPictureAndSaysWhy) {
    std::string good = test::WritePicture<TBmpGraphic>(dir, "good.bmp", 20, 10, ifRGB24);
    ASSERT_TRUE(OpenPath(good));
    // An 8-bit picture needs the imaging library to be shown; the others
    // cannot be read at all.
    std::string grey = test::WritePicture<TBmpGraphic>(dir, "grey.bmp", 8, 8, ifGray8);
    test::WriteFileBytes(dir.File("junk.tga"), std::vector<uint8_t>(30, 0xEE));
    test::WriteFileBytes(dir.File("noise.jpg"), std::vector<uint8_t>(64, 0x11));
    test::WriteFileBytes(dir.File("empty.png"), {});
    test::WriteFileBytes(dir.File("x.unknown"), {1, 2, 3});
    test::WriteFileBytes(dir.File("anim.gif"), {'G', 'I', 'F', '8', '9', 'a'});
    test::WriteFileBytes(dir.File("flash.fpx"), std::vector<uint8_t>(64, 0));
    std::filesystem::create_directory(dir.File("album.jpg"));
    const struct {
        std::string path;
        std::string reason; // a part of the message box's text
    } cases[] = {
        {grey, "fake"},
        {dir.File("junk.tga"), ""},
        {dir.File("noise.jpg"), ""},
        {dir.File("gone.bmp"), "The file does not exist."},
        {dir.File("x.unknown"), "The file type \".UNKNOWN\" is not supported."},
        {dir.File("anim.gif"), "The file type \".GIF\" is not supported."},
        {dir.File("flash.fpx"), "The file type \".FPX\" is not supported."},
        {dir.File("empty.png"), "The file is empty."},
        {dir.File("album.jpg"), "This is a folder, not a picture."},
    };
    // Each failure is checked against good.bmp: the current file, caption, image and header fields
    // must all still be its own.
    for (const auto& c : cases) {
        const std::string name = c.path.substr(c.path.find_last_of('/') + 1);
        prompts.Answer(Button::Ok);
        EXPECT_FALSE(OpenPath(c.path)) << name;
        EXPECT_EQ(doc.CurrentFile, good) << name;
        EXPECT_EQ(doc.WindowCaption, "good.bmp - Lumora 6.71") << name;
        EXPECT_EQ(doc.Image().Width(), 20) << name;
        EXPECT_EQ(doc.ImageWidth, 20) << name;
        EXPECT_EQ(doc.ImageDepth, 24) << name;
        const platform::ShownPrompt& box = prompts.Last();
        EXPECT_EQ(box.messageKind, platform::MessageKind::Error) << name;
        // rfind at position 0 tests that the box text starts with this prefix.
        EXPECT_EQ(box.text.rfind("Cannot open \"" + c.path + "\".\n\n", 0), 0u) << box.text;
        EXPECT_NE(box.text.find(c.reason), std::string::npos) << box.text;
        // The fixed text around the path is 17 characters: the words and opening quote, then the
        // closing quote, full stop and two line breaks. A size above path + 18 therefore means at
        // least two characters of reason follow.
        EXPECT_GT(box.text.size(), c.path.size() + 18) << "no reason given for " << name;
        EXPECT_EQ(doc.MessagePanel.rfind("Cannot open " + name + ": ", 0), 0u) << doc.MessagePanel;
        EXPECT_EQ(route.LastFailure().empty(), false) << name;
    }
    // One box per case, so no failure was silent and none was reported twice.
    EXPECT_EQ(prompts.Shown().size(), std::size(cases));
    // With a library that shows small-depth pictures the same file opens.
    library.showWorks = true;
    // With showWorks set, the library displays the 8-bit picture that failed above.
    EXPECT_TRUE(OpenPath(grey));
    EXPECT_EQ(doc.ImageDepth, 8);
    EXPECT_EQ(doc.MessagePanel, "Ready.");
}

TEST_F(OpenRouteTest, FailedFirstFileLeavesNoCaptionBehind) {
    doc.SetCurrentFile(dir.File("anim.gif"));
    doc.PreviousFile = doc.CurrentFile; // as a command-line file is taken
    doc.UpdateCaption();
    test::WriteFileBytes(dir.File("anim.gif"), {'G', 'I', 'F'});
    prompts.Answer(Button::Ok);
    // The failed first file clears CurrentFile and resets PreviousFile to NoFile, so the caption
    // falls back to the bare program name.
    EXPECT_FALSE(route.BtnOpenEx());
    EXPECT_EQ(doc.WindowCaption, "Lumora 6.71");
    EXPECT_EQ(doc.CurrentFile, "");
    EXPECT_EQ(doc.PreviousFile, TViewerDocument::NoFile);
    EXPECT_EQ(doc.MessagePanel, "Cannot open anim.gif: The file type \".GIF\" is not supported.");
}

TEST_F(OpenRouteTest, LibraryFailureShowsTheLibrarysOwnBox) {
    test::WriteFileBytes(dir.File("fax.dcx"), std::vector<uint8_t>(64, 0));
    library.fileInfo = LibraryImageInfo{100, 50, 1, 2};
    prompts.Answer(Button::Ok);
    EXPECT_FALSE(OpenPath(dir.File("fax.dcx")));
    // The library's box has its own caption and shows the library's text unchanged. The panel
    // repeats that text after the file name.
    EXPECT_EQ(prompts.Last().caption, "Imaging library");
    EXPECT_EQ(prompts.Last().text, "fake");
    EXPECT_EQ(doc.MessagePanel, "Cannot open fax.dcx: fake");
}

TEST_F(OpenRouteTest, PictureOverTheSizeLimitNamesTheOption) {
    struct RestoreLimit {
        ProgramSettings& s;
        // The destructor restores the default limit however the test ends.
        ~RestoreLimit() { s.SetMaxMegapixels(DefaultMaxMegapixels); }
    } restore{settings};
    const std::string path = test::WriteJpeg(dir, "pano.jpg", 1500, 800);
    // 1500 × 800 is 1.2 megapixels: over a limit of 1 and under a limit of 2.
    settings.SetMaxMegapixels(1);
    prompts.Answer(Button::Ok);
    EXPECT_FALSE(OpenPath(path));
    // Refused by the header's size or by the reader's own guard: either way
    // the limit and the option that raises it are named.
    const std::string& text = prompts.Last().text;
    EXPECT_NE(text.find("1500"), std::string::npos) << text;
    EXPECT_NE(text.find("limit of 1 megapixels"), std::string::npos) << text;
    EXPECT_NE(text.find("\nRaise \"Largest picture (megapixels)\" on the Graphics tab of Tools | "
                        "Options to open it."),
              std::string::npos)
        << text;
    settings.SetMaxMegapixels(2);
    EXPECT_TRUE(OpenPath(path));
}

TEST_F(OpenRouteTest, TruncatedJpegOpensAndSaysItIsDamaged) {
    const std::string path = test::WriteJpeg(dir, "cut.jpg", 64, 64);
    // Halving the file cuts off the end of the compressed data. The picture still opens at full
    // width, but the panel reports the damage.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    ASSERT_TRUE(OpenPath(path));
    EXPECT_EQ(doc.Image().Width(), 64);
    EXPECT_EQ(doc.MessagePanel, "File is incomplete or damaged");
    // A whole file afterwards sets the panel back to "Ready.", so the damage note does not carry
    // over.
    EXPECT_TRUE(OpenPath(test::WriteJpeg(dir, "whole.jpg", 64, 64)));
    EXPECT_EQ(doc.MessagePanel, "Ready.");
}

TEST_F(OpenRouteTest, OneBitBmpAndPcxAreShownAtFullSize) {
    // The library shows them; only the multi-page route asks for the fax preview.
    library.pageWidth = 64;
    library.pageHeight = 32;
    settings.Viewer.FaxQuality = 2;
    ASSERT_TRUE(OpenPath(test::WritePicture<TBmpGraphic>(dir, "scan.bmp", 64, 32, ifBW)));
    ASSERT_TRUE(OpenPath(test::WritePicture<TPcxGraphic>(dir, "scan.pcx", 64, 32, ifBW)));
    // There is one entry per open. The BMP and PCX loads are asked at quality 0 despite FaxQuality
    // 2, while the DCX is asked at 2.
    EXPECT_EQ(library.faxQualities, (std::vector<int>{0, 0}));
    test::WriteFileBytes(dir.File("fax.dcx"), std::vector<uint8_t>(64, 0));
    library.fileInfo = LibraryImageInfo{64, 32, 1, 1};
    ASSERT_TRUE(OpenPath(dir.File("fax.dcx")));
    EXPECT_EQ(library.faxQualities.back(), 2);
}

TEST_F(OpenRouteTest, OpenFilterListsEveryPictureTypeInBothCases) {
    const std::string filter = route.OpenFilter();
    // Keeps everything before the second '|', which is the filter's first entry.
    const std::string pictures = filter.substr(0, filter.find('|', filter.find('|') + 1));
    for (const char* ext : {"jpg", "jpeg", "jpe", "png", "bmp", "dib", "pcx", "dcx", "tif", "tiff",
                            "tga", "psd", "ico", "pcd"}) {
        std::string upper = ext;
        for (char& ch : upper)
            ch = char(std::toupper((unsigned char)ch));
        // Each lower-case pattern must be followed by ';', and its upper-case form must also be
        // present.
        EXPECT_NE(pictures.find(std::string("*.") + ext + ";"), std::string::npos) << ext;
        EXPECT_NE(pictures.find("*." + upper), std::string::npos) << ext;
    }
    // Nothing is offered that cannot be read.
    EXPECT_EQ(filter.find("fpx"), std::string::npos);
    EXPECT_EQ(filter.find("FPX"), std::string::npos);
}

TEST_F(OpenRouteTest, TiffUnderItsLongNameAndIconsOpen) {
    const std::string tiff = dir.File("scan.tiff");
    TDibGraphic picture;
    test::FillPattern(picture, 12, 9, ifRGB24);
    SaveImageFile(picture, tiff);
    // The long .tiff extension must open like .tif.
    ASSERT_TRUE(OpenPath(tiff));
    EXPECT_EQ(doc.Image().Width(), 12);
    const std::string icon = dir.File("app.ico");
    TIconGraphic ico;
    test::FillPattern(ico, 16, 16, ifRGB24);
    ico.SaveToFile(icon);
    ASSERT_TRUE(OpenPath(icon));
    EXPECT_EQ(doc.Image().Width(), 32); // icons are written as 32 x 32
}

TEST_F(OpenRouteTest, SmallTrueColourPngGoesThroughTheLibrary) {
    std::string small = test::WritePicture<TPngGraphic>(dir, "small.png", 100, 100, ifRGB24);
    std::string large = test::WritePicture<TPngGraphic>(dir, "large.png", 200, 200, ifRGB24);
    prompts.Answer(Button::Ok);
    // At 100 × 100 the true-colour PNG is sent to the library, and it fails there. At 200 × 200 it
    // is read without the library.
    EXPECT_FALSE(OpenPath(small)); // the library is not showing pictures
    ASSERT_TRUE(OpenPath(large));
    EXPECT_EQ(doc.Image().Width(), 200);
    library.showWorks = true;
    ASSERT_TRUE(OpenPath(small));
    EXPECT_EQ(doc.Image().Width(), 100);
}

TEST_F(OpenRouteTest, JpegScaleFollowsTheFitRule) {
    struct Case {
        int width, height, areaWidth, areaHeight, scale;
    };
    // The expectations fit the largest power of two, up to 8, that keeps the reduced picture
    // strictly larger than the area in its tighter direction. 4000 / 8 = 500 is not above 500, so
    // the scale is 4. 1000 / 2 = 500 gives 1, and 1001 / 2 = 500.5 gives 2. 8000 stops at 8. 1200
    // / 4 = 300, so 1200 gives 2.
    const Case cases[] = {
        {4000, 3000, 500, 400, 4}, {1000, 800, 500, 400, 1}, {1001, 800, 500, 400, 2},
        {8000, 100, 500, 400, 8},  {1200, 900, 500, 400, 2},
    };
    for (const Case& c : cases) {
        context.state.areaWidth = c.areaWidth;
        context.state.areaHeight = c.areaHeight;
        EXPECT_EQ(route.JpegScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
    }
    // halfResolutionJpeg forces a scale of 2 even for a picture smaller than the area.
    context.state.halfResolutionJpeg = true;
    EXPECT_EQ(route.JpegScale(100, 100), 2);
}

TEST_F(OpenRouteTest, LargeJpegIsDecodedReducedOnlyWhenFitting) {
    std::string path = test::WriteJpeg(dir, "big.jpg", 1200, 900);
    context.state.areaWidth = 500;
    context.state.areaHeight = 400;
    // 1200 × 900 in a 500 × 400 area gives scale 2. 600 pixels are decoded, and the panel shows
    // the full size with [1:2].
    ASSERT_TRUE(OpenPath(path));
    EXPECT_EQ(doc.Image().Width(), 600);
    EXPECT_EQ(doc.InfoPanel(), "1200x900(24) [1:2] dib");

    settings.Viewer.FitToWindow = false;
    settings.Viewer.AutoReduce = true; // colour JPEGs become screen bitmaps
    // The same file is reopened at the full 1200 pixels, with no scale tag and held as ddb.
    ASSERT_TRUE(route.BtnOpenEx());
    EXPECT_EQ(doc.Image().Width(), 1200);
    EXPECT_EQ(doc.InfoPanel(), "1200x900(24) ddb");
}

TEST_F(OpenRouteTest, JpegScaleIsForTheAreaThePictureWillBeShownIn) {
    // The window was left small by the previous picture; with AutoSize it
    // grows for this one up to the screen's free area, so the screen decides.
    std::string path = test::WriteJpeg(dir, "portrait.jpg", 800, 1200);
    context.state.areaWidth = 200;
    context.state.areaHeight = 150;
    context.state.screenAreaWidth = 1260;
    context.state.screenAreaHeight = 850;
    // With AutoSize the 1260 × 850 screen area decides. 1200 / 850 is under 2, so the scale is 1
    // and all 800 pixels are decoded.
    ASSERT_TRUE(OpenPath(path));
    EXPECT_EQ(doc.Image().Width(), 800);
    EXPECT_EQ(doc.InfoPanel(), "800x1200(24) dib");

    struct Case {
        bool autoSize, fullScreen;
        int scale;
    };
    // Without AutoSize, or in full screen, the window keeps its area.
    for (const Case c : {Case{true, false, 1}, Case{false, false, 4}, Case{true, true, 4}}) {
        // Against the 200 × 150 window area, 1200 / 150 = 8, and the largest power of two below
        // that is 4.
        settings.Viewer.AutoSize = c.autoSize;
        context.state.fullScreen = c.fullScreen;
        EXPECT_EQ(route.JpegScale(800, 1200), c.scale) << c.autoSize << c.fullScreen;
    }
}

TEST_F(OpenRouteTest, OpenDialogWithSeveralFilesOpensTheFirstAndListsTheRest) {
    std::string a = test::WritePicture<TBmpGraphic>(dir, "a.bmp", 4, 4, ifRGB24);
    std::string b = dir.File("b.bmp"), c = dir.File("c.jpg");
    // b and c are never written, yet they still join the bookmarks after a.
    prompts.AnswerOpen({a, b, c});
    ASSERT_TRUE(route.BtnOpenClick(true));
    EXPECT_EQ(doc.CurrentFile, a);
    EXPECT_EQ(services.Bookmarks(), (std::vector<std::string>{a, b, c}));
    const auto& request = std::get<platform::OpenFileRequest>(prompts.Last().request);
    // The dialog must allow several files to be chosen.
    EXPECT_TRUE(request.multiSelect);

    prompts.CancelDialog();
    // Cancelling returns false and keeps the shown file.
    EXPECT_FALSE(route.BtnOpenClick(true));
    EXPECT_EQ(doc.CurrentFile, a);
}

TEST_F(OpenRouteTest, ModifiedPictureIsDiscardedOnlyAfterYes) {
    std::string a = test::WritePicture<TBmpGraphic>(dir, "a.bmp", 4, 4, ifRGB24);
    std::string b = test::WritePicture<TBmpGraphic>(dir, "b.bmp", 6, 6, ifRGB24);
    ASSERT_TRUE(OpenPath(a));
    doc.ImageModified = true;
    // No keeps a and its unsaved flag. Yes loads b and clears the flag.
    prompts.Answer(Button::No);
    EXPECT_FALSE(OpenPath(b));
    EXPECT_EQ(doc.CurrentFile, a);
    EXPECT_TRUE(doc.ImageModified);
    prompts.Answer(Button::Yes);
    EXPECT_TRUE(OpenPath(b));
    EXPECT_FALSE(doc.ImageModified);
    // Shown() records each box as kind, text with line breaks escaped, buttons and answer.
    EXPECT_EQ(
        Shown(),
        (std::vector<std::string>{
            "[Confirmation] You have unsaved changes.\\nDiscard modified image? (Yes, No) -> No",
            "[Confirmation] You have unsaved changes.\\nDiscard modified image? (Yes, No) -> "
            "Yes"}));
}

TEST_F(OpenRouteTest, CloseNowQuestions) {
    doc.CriticalProcess = true;
    prompts.Answer(Button::Ok);
    // A critical process blocks closing: the warning offers only OK, and the result is No.
    EXPECT_EQ(route.CloseNow(), Button::No);
    doc.CriticalProcess = false;
    context.state.albumEditing = true;
    prompts.Answer(Button::Yes);
    EXPECT_EQ(route.CloseNow(), Button::Yes);
    prompts.Answer(
        Button::No); // the Open button asks about the picture even while an album is edited
    EXPECT_EQ(route.CloseNow(CloseControl::OpenButton), Button::No);
    EXPECT_EQ(
        Shown(),
        (std::vector<std::string>{
            "[Warning] A critical process is being executed.\\nCancel the process to proceed. (OK) "
            "-> OK",
            "[Confirmation] Discard slideshow/album? (Yes, No) -> Yes",
            "[Confirmation] You have unsaved changes.\\nDiscard modified image? (Yes, No) -> No"}));
}

TEST_F(OpenRouteTest, DroppedFilesByKind) {
    std::string shown = test::WritePicture<TBmpGraphic>(dir, "shown.bmp", 4, 4, ifRGB24);
    ASSERT_TRUE(OpenPath(shown));
    test::WriteFileBytes(dir.File("show.ssq"), {'a', '\r', '\n', 'b', '\n'});
    prompts.Answer(Button::Ok);
    // Only the ZIP drop raises a box, so one answer is queued.
    route.DragOpen(dir.File("Pics.ZIP"));
    route.DragOpen(dir.File("show.ssq"));
    route.DragOpen(dir.File("readme.txt"));
    route.DragOpen(dir.File("song.mp3"));
    route.DragOpen(dir.File("drawing.wmf"));
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"[Information] ZIP archives are not supported.\\n" +
                                        dir.File("Pics.ZIP") + " (OK) -> OK"}));
    // Each kind reaches its view; a script comes with its lines.
    EXPECT_EQ(services.Calls(), (std::vector<std::string>{"script " + dir.File("show.ssq"),
                                                          "text " + dir.File("readme.txt"),
                                                          "media " + dir.File("song.mp3"),
                                                          "vector " + dir.File("drawing.wmf")}));
    // The script's CRLF and LF line ends are both stripped.
    EXPECT_EQ(services.ScriptLines(), (std::vector<std::string>{"a", "b"}));
    // None of the non-picture drops replaces the shown picture.
    EXPECT_EQ(doc.CurrentFile, shown);
    std::string upper = test::WritePicture<TBmpGraphic>(dir, "UPPER.BMP", 4, 4, ifRGB24);
    route.DragOpen(upper);
    EXPECT_EQ(doc.CurrentFile, upper); // the path keeps its case
}

TEST_F(OpenRouteTest, PagesWrapAround) {
    test::WriteFileBytes(dir.File("fax.dcx"), {0});
    library.fileInfo = LibraryImageInfo{10, 5, 8, 3};
    library.pageWidth = 10;
    library.pageHeight = 5;
    ASSERT_TRUE(OpenPath(dir.File("fax.dcx")));
    // The library reports three pages, so the page controls are shown.
    EXPECT_TRUE(context.state.pageControlsVisible);
    EXPECT_EQ(doc.MessagePanel, "Page 1 of 3");
    struct Step {
        int tag;
        const char* status;
    };
    const Step steps[] = {{PagePrevious, "Page 3 of 3"}, {PageNext, "Page 1 of 3"},
                          {PageLast, "Page 3 of 3"},     {PageNext, "Page 1 of 3"},
                          {PageNext, "Page 2 of 3"},     {PageFirst, "Page 1 of 3"}};
    for (const Step& s : steps) {
        ASSERT_TRUE(route.mnuPageChange(s.tag));
        EXPECT_EQ(doc.MessagePanel, s.status);
        // The loaded page's first byte must equal CurrentPage, which ties the pixels to the page
        // the panel names.
        EXPECT_EQ(doc.Image().Bits()[0], doc.CurrentPage);
    }
    // The open loads page 0. Then Previous loads 2, Next 0, Last 2, Next 0, Next 1 and First 0:
    // one load per step, wrapping at both ends.
    EXPECT_EQ(library.pagesLoaded, (std::vector<int>{0, 2, 0, 2, 0, 1, 0}));
}

TEST_F(OpenRouteTest, SinglePageFilesHaveNoPageCommands) {
    std::string a = test::WritePicture<TBmpGraphic>(dir, "a.bmp", 4, 4, ifRGB24);
    ASSERT_TRUE(OpenPath(a));
    // A single-page picture refuses page commands by returning false.
    EXPECT_FALSE(route.mnuPageChange(PageNext));
}

} // namespace
} // namespace lumora
