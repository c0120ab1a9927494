#include "viewer/Viewer.h"

#include "ViewerFixture.h"
#include "image/ImageGuard.h"
#include "platform/FileSettingsStore.h"
#include "platform/ManualScheduler.h"

#include <cstring>
#include <limits>
#include <memory>

namespace lumora {
namespace {

using platform::Button;

struct NoChooser : ListChooserUi {
    bool Run(TListChooser&) override { return false; }
};

// A viewer over a settings store in a temporary folder, laid out as the
// window lays it out.
struct ViewerRun {
    test::TempDir& dir;
    platform::ScriptedPrompts prompts{platform::ScriptedPrompts::EmptyQueue::Fail};
    platform::FileSettingsStore store{dir.File("config")};
    platform::ManualScheduler scheduler;
    platform::HeadlessCursor cursor;
    NoChooser chooser;
    platform::RunningMarker marker{dir.File("run")};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    std::unique_ptr<TViewer> viewer;

    explicit ViewerRun(test::TempDir& folder) : dir(folder) {
        EXPECT_TRUE(StartProgram(settings, store, marker));
        viewer = std::make_unique<TViewer>(
            ViewerServicesIn{prompts, store, scheduler, cursor, chooser, marker, library},
            settings);
        viewer->FormCreate({});
    }
    TViewerDocument& Doc() { return viewer->Document(); }
    void Layout(int32_t width, int32_t height) {
        viewer->SetPictureArea(width, height);
        ViewArea area;
        area.ClientWidth = width;
        area.ClientHeight = height;
        viewer->Geometry().Layout(area, viewer->ShownSize());
    }
};

TEST(ViewerTest, OpenEditUndoSaveAndCloseThroughOneObject) {
    test::TempDir dir;
    platform::ScriptedPrompts prompts(platform::ScriptedPrompts::EmptyQueue::Fail);
    platform::FileSettingsStore store(dir.File("config"));
    platform::ManualScheduler scheduler;
    platform::HeadlessCursor cursor;
    NoChooser chooser;
    platform::RunningMarker marker(dir.File("run"));
    UnavailableImagingLibrary library;
    ProgramSettings settings(24);
    ASSERT_TRUE(StartProgram(settings, store, marker));

    const std::string picture = test::WritePicture<TBmpGraphic>(dir, "start.bmp", 30, 20, ifRGB24);
    TViewer viewer({prompts, store, scheduler, cursor, chooser, marker, library}, settings);
    viewer.FormCreate({picture});
    viewer.FormActivate();
    scheduler.AdvanceBy(DeferredOpenMs);
    TViewerDocument& doc = viewer.Document();
    ASSERT_EQ(doc.Image().Width(), 30);
    EXPECT_EQ(doc.WindowCaption, "start.bmp - Lumora 6.71");
    EXPECT_EQ(viewer.Bookmarks().Count(), 1u);
    EXPECT_EQ(doc.ZoomPanel, viewer.Geometry().ZoomPanelText());

    // An edit with its backup, then undo.
    std::vector<uint8_t> before(doc.Image().Bits(), doc.Image().Bits() + doc.Image().ImageSize());
    ASSERT_TRUE(viewer.AutoBackUp());
    std::memset(doc.Image().Bits(), 0, doc.Image().ImageSize());
    doc.ImageModified = true;
    ASSERT_TRUE(viewer.mnuUndoClick());
    EXPECT_EQ(
        std::vector<uint8_t>(doc.Image().Bits(), doc.Image().Bits() + doc.Image().ImageSize()),
        before);

    // Save as PNG: the saved file becomes the current one and joins the list.
    prompts.AnswerSave(dir.File("saved"), sePng);
    ASSERT_TRUE(viewer.mnuSaveClick());
    EXPECT_EQ(doc.CurrentFile, dir.File("saved.png"));
    EXPECT_EQ(viewer.Bookmarks().Count(), 2u);

    // Closing writes the settings (a file was opened in this run).
    EXPECT_EQ(viewer.FormCloseQuery({}), CloseDecision::Close);
    viewer.FormClose({10, 10, 500, 400}, {0, 0, 1920, 1080});
    EXPECT_EQ(store.ReadString(SettingsKey, SaveDirName), dir.Path() + "/");
    EXPECT_TRUE(store.ReadBinary(SettingsKey, ViewerRecordName));
    EXPECT_TRUE(prompts.Mistakes().empty());
}

} // namespace
} // namespace lumora

namespace lumora {
namespace {

TEST(ViewerTest, ViewCommandsKeepSettingStateAndZoomPanelInStep) {
    test::TempDir dir;
    ViewerRun run(dir);
    TViewer& viewer = *run.viewer;
    platform::ScriptedPrompts& prompts = run.prompts;
    ProgramSettings& settings = run.settings;
    TViewerDocument& doc = viewer.Document();

    // Every open, and emptying the view, tells the window it shows another picture.
    const std::string a = test::WritePicture<TBmpGraphic>(dir, "a.bmp", 200, 150, ifRGB24);
    const std::string b = test::WritePicture<TBmpGraphic>(dir, "b.bmp", 200, 150, ifRGB24);
    const uint64_t before = doc.ImageVersion;
    viewer.DragOpen(a);
    viewer.DragOpen(b);
    EXPECT_GE(doc.ImageVersion, before + 2);
    EXPECT_EQ(viewer.PictureSize(), (ViewSize{200, 150}));

    EXPECT_EQ(doc.ZoomPanel, "Fit");
    viewer.ToggleFit();
    EXPECT_FALSE(settings.Viewer.FitToWindow);
    EXPECT_EQ(doc.ZoomPanel, "100%");
    EXPECT_TRUE(viewer.ZoomTo(130));
    EXPECT_EQ(doc.ZoomPanel, "125%") << "130 rounds down to the step";
    EXPECT_TRUE(viewer.ZoomOut());
    EXPECT_EQ(doc.ZoomPanel, "100%");
    EXPECT_TRUE(viewer.ZoomTo(400));
    EXPECT_EQ(doc.ZoomPanel, "400%");

    // 1:n switches Fit back on, and the setting with it.
    WindowMetrics m{.FrameWidth = 8,
                    .FrameHeight = 30,
                    .BarsHeight = 60,
                    .ScreenWidth = 1280,
                    .ScreenHeight = 800};
    ASSERT_TRUE(viewer.FitWindow(1, m, false));
    EXPECT_TRUE(settings.Viewer.FitToWindow);
    EXPECT_EQ(doc.ZoomPanel, "Fit");

    // Full screen: no adjusting after an open, and the decode scale sees it.
    EXPECT_TRUE(viewer.AdjustAfterOpen());
    viewer.ToggleFullScreen({10, 20, 610, 420}, {});
    EXPECT_TRUE(viewer.Context().state.fullScreen);
    EXPECT_FALSE(viewer.AdjustAfterOpen());
    viewer.ToggleFullScreen({0, 0, 1280, 800}, {});
    EXPECT_FALSE(viewer.Context().state.fullScreen);
    EXPECT_EQ(viewer.Geometry().RestoredRect(), (TRect{10, 20, 610, 420}));
    settings.Viewer.AutoSize = false;
    EXPECT_FALSE(viewer.AdjustAfterOpen());

    // First and Last go to the path box while it has the focus.
    std::vector<PathBoxKey> keys;
    viewer.sendKeyToPathBox = [&](PathBoxKey k) { keys.push_back(k); };
    viewer.Bookmarks().SetPathBoxFocused(true);
    viewer.Bookmarks().First();
    viewer.Bookmarks().Last();
    EXPECT_EQ(keys, (std::vector<PathBoxKey>{PathBoxKey::Home, PathBoxKey::End}));
    EXPECT_EQ(doc.CurrentFile, b);
    EXPECT_TRUE(prompts.Mistakes().empty());
}

} // namespace
} // namespace lumora

namespace lumora {
namespace {

TEST(ViewerTest, ReducedJpegIsDecodedAgainWhenTheViewNeedsItsPixels) {
    test::TempDir dir;
    ViewerRun run(dir);
    TViewer& v = *run.viewer;
    TViewerDocument& doc = run.Doc();
    const std::string photo = test::WriteJpeg(dir, "photo.jpg", 1200, 900);
    auto openFitted = [&] {
        if (!v.Geometry().FitToWindow()) v.ToggleFit();
        run.Layout(500, 400);
        v.DragOpen(photo);
        run.Layout(500, 400);
        ASSERT_EQ(doc.Image().Width(), 600);
        ASSERT_EQ(doc.InfoPanel(), "1200x900(24) [1:2] dib");
    };

    // Steps from Fit (42 %) to 25 % and 50 %: the half-size decode has the
    // pixels; 75 % needs the full one, which replaces the raster under the
    // same view (the window is not sized again).
    openFitted();
    EXPECT_EQ(v.ShownSize(), (ViewSize{1200, 900}));
    const uint64_t picture = doc.PictureVersion;
    ASSERT_TRUE(v.ZoomOut());
    EXPECT_FALSE(run.settings.Viewer.FitToWindow);
    EXPECT_EQ(doc.ZoomPanel, "25%");
    run.Layout(500, 400);
    ASSERT_TRUE(v.ZoomIn());
    run.Layout(500, 400);
    EXPECT_EQ(doc.Image().Width(), 600);
    ASSERT_TRUE(v.ZoomIn());
    EXPECT_EQ(doc.ZoomPanel, "75%");
    EXPECT_EQ(doc.Image().Width(), 1200);
    EXPECT_EQ(doc.InfoPanel(), "1200x900(24) dib");
    EXPECT_EQ(doc.PictureVersion, picture);
    EXPECT_EQ(v.Geometry().Layout({.ClientWidth = 500, .ClientHeight = 400}, v.ShownSize()).Display,
              (ViewSize{900, 675}));

    // Leaving Fit shows 100 % of the file's pixels.
    openFitted();
    v.ToggleFit();
    EXPECT_EQ(doc.Image().Width(), 1200);
    EXPECT_EQ(doc.InfoPanel(), "1200x900(24) dib");

    // 1:1 sizes the window for the file's pixels; the larger area gets them.
    openFitted();
    WindowMetrics m{.FrameWidth = 8,
                    .FrameHeight = 30,
                    .BarsHeight = 60,
                    .ScreenWidth = 1920,
                    .ScreenHeight = 1080};
    EXPECT_EQ(v.FitWindow(1, m, false), (ViewSize{1208, 990}));
    EXPECT_TRUE(v.SetPictureArea(1200, 900));
    EXPECT_EQ(doc.Image().Width(), 1200);

    // An edited picture is never replaced by the file: it is magnified instead.
    openFitted();
    doc.ImageModified = true;
    v.ToggleFit();
    EXPECT_EQ(doc.Image().Width(), 600);
    EXPECT_EQ(v.ShownSize(), (ViewSize{1200, 900}));
    doc.ImageModified = false;
}

TEST(ViewerTest, WindowIsSizedForThePictureShownAndStaysUsable) {
    test::TempDir dir;
    const TRect screen{0, 0, 1280, 1024};
    const WindowMetrics m{.FrameWidth = 8,
                          .FrameHeight = 30,
                          .BarsHeight = 60,
                          .ScreenWidth = 1280,
                          .ScreenHeight = 1024};
    {
        ViewerRun run(dir);
        TViewer& v = *run.viewer;
        v.ToggleFit();
        run.settings.Viewer.AutoCenter = false;
        const std::string large = test::WritePicture<TBmpGraphic>(dir, "l.bmp", 800, 600, ifRGB24);
        const std::string small = test::WritePicture<TBmpGraphic>(dir, "s.bmp", 300, 200, ifRGB24);
        // The window adjusts before it lays out the new picture.
        EXPECT_EQ(v.AdjustWindowRect({0, 0, 100, 100}, m), (TRect{0, 0, 320, 240}));
        v.DragOpen(large);
        EXPECT_EQ(v.AdjustWindowRect({0, 0, 100, 100}, m), (TRect{0, 0, 808, 690}));
        run.Layout(800, 600);
        v.DragOpen(small);
        EXPECT_EQ(v.AdjustWindowRect({0, 0, 808, 630}, m), (TRect{0, 0, 320, 290}));

        // A window shrunk below the minimum is not stored that way.
        ASSERT_EQ(v.FormCloseQuery({}), CloseDecision::Close);
        v.FormClose({10, 20, 80, 216}, screen);
    }
    {
        ViewerRun run(dir);
        EXPECT_TRUE(run.viewer->RestoreWindowRect());
        EXPECT_EQ(run.viewer->RestoredWindowRect(screen), (TRect{10, 20, 330, 260}));
        // A damaged record with a huge window comes back on the screen.
        run.settings.Viewer.ViewerRect = {0, 0, 60000, 60000};
        EXPECT_EQ(run.viewer->RestoredWindowRect(screen), screen);
        run.settings.Viewer.ViewerRect = {std::numeric_limits<int32_t>::max() - 5, 7,
                                          std::numeric_limits<int32_t>::max(), 9};
        EXPECT_EQ(run.viewer->RestoredWindowRect(screen), (TRect{960, 7, 1280, 247}));
    }
}

TEST(ViewerTest, OnePhotoWalksItsFolderAndSeveralChosenKeepTheirOrder) {
    test::TempDir dir;
    ViewerRun run(dir);
    TViewer& viewer = *run.viewer;
    platform::ScriptedPrompts& prompts = run.prompts;
    ProgramSettings& settings = run.settings;
    std::vector<std::string> photos;
    for (int n = 1; n <= 10; ++n)
        photos.push_back(test::WritePicture<TBmpGraphic>(dir, "photo" + std::to_string(n) + ".bmp",
                                                         8 + n, 8, ifRGB24));
    test::WriteFileBytes(dir.File("notes.txt"), {'x'});
    TBookmarkList& list = viewer.Bookmarks();

    viewer.DragOpen(photos[1]);
    for (int i = 0; i < 3; ++i)
        list.Next();
    EXPECT_EQ(viewer.Document().CurrentFile, photos[4]);
    EXPECT_EQ(viewer.Document().Image().Width(), 13);
    EXPECT_EQ(list.Entries(),
              (std::vector<std::string>{photos[1], photos[2], photos[3], photos[4]}));

    // Several files chosen together follow the one opened, in the order chosen.
    prompts.AnswerOpen({photos[8], photos[6], photos[7]});
    ASSERT_TRUE(viewer.BtnOpenClick(true));
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{photos[1], photos[2], photos[3], photos[4],
                                                        photos[8], photos[6], photos[7]}));

    // The walk switch and the size limit are kept beside the records.
    settings.WalkFolder = false;
    settings.SetMaxMegapixels(900);
    viewer.FormClose({0, 0, 640, 480}, {0, 0, 1920, 1080});
    ProgramSettings again(24);
    again.LoadSettings(run.store);
    again.ApplyViewerSettings(run.store, false);
    EXPECT_FALSE(again.WalkFolder);
    EXPECT_EQ(again.MaxMegapixels(), 900);
    EXPECT_EQ(MaxImagePixels(), 900'000'000);
    again.SetMaxMegapixels(100000);
    EXPECT_EQ(again.MaxMegapixels(), MaxMegapixelsLimit);
    again.SetMaxMegapixels(DefaultMaxMegapixels);
    EXPECT_TRUE(prompts.Mistakes().empty());
}

} // namespace
} // namespace lumora
