/*
 * Drives the slideshow through the viewer's main form: starting it by key, by call or from a start
 * script, ending it with Escape, and painting frames into the show window. The show runs inside
 * the call that starts it, so the tests queue their checks and the Escape press in a
 * QTimer::singleShot that fires while it runs, and read the outcome once that call has returned.
 * The last test paints frames straight into the show window and compares a grab of it pixel by
 * pixel.
 */
#include "viewer/ui/ShowWindow.h"
#include "viewer/ui/WebForm.h"

#include "UiTestSupport.h"
#include "image/BmpGraphic.h"
#include "platform/FileSettingsStore.h"
#include "support/TestSupport.h"
#include "viewer/PathParts.h"

#include <QAction>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Writes a 160×120 BMP of one colour into the folder and returns its path.
std::string WritePicture(const test::TempDir& dir, const std::string& name, uint32_t colour) {
    TBmpGraphic bmp;
    bmp.NewImage(160, 120, ifRGB24);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            bmp.SetPixel(x, y, colour);
    bmp.SaveToFile(dir.File(name));
    return dir.File(name);
}

} // namespace

TEST(SlideshowWindow, KeyRPlaysTheBookmarksAndEscapeRestoresTheWindow) {
    // The show stays in the window, and the 5000 ms slide delay means no slide change is due
    // before the checks at 400 ms.
    test::ViewerWindow window({}, [](ProgramSettings& s) {
        s.Viewer.AlwaysFullScreen = false;
        s.Viewer.SlideDelay = 5000;
    });
    const test::TempDir& dir = window.dir;
    TWebForm& form = *window.form;
    const std::string a = WritePicture(dir, "a.bmp", MakeColor(255, 0, 0));
    const std::string b = WritePicture(dir, "b.bmp", MakeColor(0, 0, 255));
    // Each opened picture becomes a bookmark, giving the two-entry list the show plays.
    form.Viewer().DragOpen(a);
    form.Viewer().DragOpen(b);
    form.Refresh();
    ASSERT_NE(form.Action("mnuRun"), nullptr);
    ASSERT_NE(form.Action("mnuSlideshow"), nullptr);
    ASSERT_NE(form.Action("mnuSelectScript"), nullptr);

    TShowWindow& show = form.Slideshow()->Window();
    bool visible = false, running = false;
    QString caption;
    // Runs inside the show started by the key below, records what it finds and then ends the show
    // with Escape.
    QTimer::singleShot(400, &show, [&] {
        visible = show.isVisible();
        running = form.Viewer().Context().state.slideshowRunning;
        caption = form.windowTitle();
        QTest::keyClick(&show, Qt::Key_Escape);
    });
    QTest::keyClick(&form, Qt::Key_R);

    // The show ran over the picture area, its caption naming the slide.
    EXPECT_TRUE(visible);
    EXPECT_TRUE(running);
    const TBookmarkList& list = form.Viewer().Bookmarks();
    ASSERT_EQ(list.Count(), 2u);
    const std::string first =
        list.Entries()[list.CurrentIndex() == 0 ? 0 : 1 - list.CurrentIndex()];
    // The caption gives the slide's place and count, then its path on its own line.
    EXPECT_EQ(caption.toStdString(), "Slide 1 of 2 \n " + first);
    // More than one frame shows the show painted again while it ran.
    EXPECT_GT(show.PaintedFrames(), 1);
    // Esc ended it: the window is the viewer again, on the last slide shown.
    EXPECT_FALSE(show.isVisible());
    EXPECT_FALSE(form.Slideshow()->Running());
    EXPECT_FALSE(form.Viewer().Context().state.slideshowRunning);
    EXPECT_EQ(form.Viewer().Document().CurrentFile, first);
    // The restored title is the file name followed by the program's name and version.
    EXPECT_EQ(form.windowTitle().toStdString(), FileNameOf(first) + " - Lumora 6.71");
}

TEST(SlideshowWindow, EscapeReachesTheShowFromAnyWindowOfTheProgram) {
    test::ViewerWindow window({}, [](ProgramSettings& s) {
        s.Viewer.AlwaysFullScreen = false;
        s.Viewer.SlideDelay = 20000;
    });
    const test::TempDir& dir = window.dir;
    TWebForm& form = *window.form;
    form.Viewer().DragOpen(WritePicture(dir, "a.bmp", MakeColor(255, 0, 0)));
    form.Viewer().DragOpen(WritePicture(dir, "b.bmp", MakeColor(0, 0, 255)));
    bool running = false;
    // The key goes to the viewer window, as it does while the window system
    // has not yet given the show window the keyboard.
    QTimer::singleShot(400, &form, [&] {
        running = form.Slideshow()->Running();
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    // RunList returns only once the show has ended, so running was captured during the show.
    form.Slideshow()->RunList();
    EXPECT_TRUE(running);
    EXPECT_FALSE(form.Slideshow()->Running());
}

TEST(SlideshowWindow, EscapeBeforeTheStartScriptPlaysCallsTheShowOff) {
    test::TempDir dir;
    // The form is built by hand so that the script path can be passed as a start argument.
    platform::FileSettingsStore store{dir.File("config")};
    platform::RunningMarker marker{dir.File("run")};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    settings.LoadSettings(store);
    const std::string a = WritePicture(dir, "a.bmp", MakeColor(255, 0, 0));
    const std::string script = dir.File("show.ssq");
    test::WriteFileBytes(script, {});
    {
        // A script with CRLF line ends and a directory entry pointing at the test folder, naming
        // a.bmp twice.
        std::string text =
            "[Header]\r\nVer=11\r\nRUN=1\r\nN=3\r\n\r\n[Directory]\r\n0=" + dir.Path() +
            "/\r\n\r\n[1]\r\nF=a.bmp,0\r\n\r\n[2]\r\nF=a.bmp,0\r\n";
        test::WriteFileBytes(script, std::vector<uint8_t>(text.begin(), text.end()));
    }
    TWebForm form(settings, store, marker, library, {script});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Pressed once the window knows its script and waits to play it.
    for (int i = 0; i < 100 && form.Viewer().Start().ScriptToRun().empty(); ++i)
        QTest::qWait(5);
    // Should the show start all the same, it is ended so that the test ends.
    QTimer::singleShot(3000, &form, [&form] { form.Slideshow()->Stop(); });
    // Escape before the script plays cancels the show and closes the form.
    QTest::keyClick(&form, Qt::Key_Escape);
    bool showSeen = false;
    // Polls for up to 40 × 50 ms, noting whether the show window ever appeared while the form was
    // still open.
    for (int i = 0; i < 40 && form.isVisible(); ++i) {
        showSeen = showSeen || form.Slideshow()->Window().isVisible();
        QTest::qWait(50);
    }
    EXPECT_FALSE(showSeen);
    EXPECT_EQ(form.Slideshow()->Window().PaintedFrames(), 0);
    EXPECT_FALSE(form.isVisible());
    // The running marker is gone once the form has closed.
    EXPECT_FALSE(marker.Exists());
}

TEST(SlideshowWindow, PaintedFramesShowTheScreenWhateverPartsChanged) {
    test::TempDir dir;
    platform::FileSettingsStore store{dir.File("config")};
    platform::RunningMarker marker{dir.File("run")};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    settings.LoadSettings(store);
    TWebForm form(settings, store, marker, library, {});
    TShowWindow& show = form.Slideshow()->Window();
    // Sized like the screen raster so the grab compares pixel for pixel.
    show.resize(40, 30);

    TDibGraphic screen;
    screen.NewImage(40, 30, ifRGB24);
    FillRect24(screen, {0, 0, 40, 30}, MakeColor(10, 20, 30));
    // Compares only the low 24 bits: the raster keeps blue low and red high, as QRgb does, while
    // the grab sets its alpha byte.
    auto shows = [&](const char* what) {
        const QImage shot = show.grab().toImage();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFF, screen.GetPixel(x, y) & 0xFFFFFF)
                    << what << " at " << x << "," << y;
    };
    show.ShowFrame(screen, {0, 0, 40, 30});
    shows("whole");
    // Changes at the first and the last column of a part, one pixel alone,
    // and a part in which nothing changed.
    FillRect24(screen, {5, 2, 6, 9}, MakeColor(200, 0, 0));
    FillRect24(screen, {14, 2, 15, 9}, MakeColor(0, 200, 0));
    screen.SetPixel(39, 29, 0xFFFFFF);
    // In the part {5,2,15,9} the changed columns 5 and 14 are its first and last (the right edge
    // is exclusive), and the last part is the single pixel at (39,29).
    show.ShowFrameParts(screen, {{5, 2, 15, 9}, {20, 10, 30, 20}, {39, 29, 40, 30}});
    shows("parts");
    // Parts reaching past the screen are cut to it.
    FillRect24(screen, {0, 0, 40, 30}, MakeColor(1, 2, 3));
    // Parts reaching past the edges are cut to the screen.
    show.ShowFrameParts(screen, {{-5, -5, 50, 50}});
    shows("past the edges");
}
