#include "viewer/ui/WebForm.h"

#include "UiTestSupport.h"
#include "editing/EditCommands.h"
#include "image/BmpGraphic.h"
#include "image/JpegImage.h"
#include "platform/FileSettingsStore.h"
#include "support/TestSupport.h"
#include "viewer/ui/PictureControl.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumora;

namespace {

// A 24-bit BMP: left half red, right half blue.
std::string WriteHalves(const test::TempDir& dir, const std::string& name, int w, int h) {
    TBmpGraphic bmp;
    bmp.NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, x < w / 2 ? MakeColor(255, 0, 0) : MakeColor(0, 0, 255));
    const std::string path = dir.File(name);
    bmp.SaveToFile(path);
    return path;
}

using Window = test::ViewerWindow;

} // namespace

TEST(WebForm, MenuCommandsAndShortcutsReachTheCore) {
    Window w;
    const std::string a = WriteHalves(w.dir, "a.bmp", 200, 100);
    const std::string b = WriteHalves(w.dir, "b.bmp", 200, 100);
    w.Open(a);
    w.Open(b);
    EXPECT_EQ(w.form->windowTitle(), "b.bmp - Lumora 6.71");
    EXPECT_EQ(w.form->History()->text().toStdString(), b);

    // PgUp is "&Previous": the list steps back and the window shows it.
    QTest::keyClick(w.form.get(), Qt::Key_PageUp);
    EXPECT_EQ(w.Viewer().Document().CurrentFile, a);
    EXPECT_EQ(w.form->windowTitle(), "a.bmp - Lumora 6.71");

    // Fit is on at first start; "Zoom to" waits for it to go off.
    EXPECT_FALSE(w.form->Action("mnuZoomTo")->isEnabled());
    w.form->Action("mnuFit")->trigger();
    EXPECT_FALSE(w.Viewer().Geometry().FitToWindow());
    EXPECT_FALSE(w.settings.Viewer.FitToWindow);
    ASSERT_TRUE(w.form->Action("btnZoomIn")->isEnabled());
    w.form->Action("btnZoomIn")->trigger();
    EXPECT_EQ(w.Viewer().Geometry().ZoomPercent(), 125);
    EXPECT_EQ(w.form->StatusPanel(1)->text(), "125%");
    EXPECT_EQ(w.form->StatusPanel(2)->text(), "200x100(24) dib");

    // Enter in the path box opens the typed file.
    w.form->History()->setText(QString::fromStdString(b));
    QTest::keyClick(w.form->History(), Qt::Key_Return);
    EXPECT_EQ(w.Viewer().Document().CurrentFile, b);
}

// What can wait (the explorer among it) comes once the start-up picture is
// painted. The explorer shows at start only without a file; started with a
// JPEG, "E&xplorer" first opens it on the picture's folder.
TEST(WebForm, WhatCanWaitComesOnceTheStartupPictureIsPainted) {
    test::TempDir dir;
    const std::string picture = WriteHalves(dir, "a.bmp", 200, 100);
    ASSERT_EQ(mkdir(dir.File("photos").c_str(), 0755), 0);
    TDibGraphic image;
    image.NewImage(64, 48, ifRGB24);
    const std::string photo = dir.File("photos/p.jpg");
    TJpegImage().CompressToFile(image, photo);
    struct Case {
        const char* what;
        std::vector<std::string> parameters;
        std::vector<std::string> events;
        // The explorer folders that "E&xplorer" then asks for, twice.
        std::vector<std::string> explorerCommand;
    };
    const Case cases[] = {
        {"a picture", {picture}, {"painted", "startup"}, {"explorer ", "explorer "}},
        {"no file", {}, {"explorer ", "tile", "startup"}, {"explorer ", "explorer "}},
        {"a JPEG",
         {photo},
         {"painted", "startup"},
         {"explorer " + dir.File("photos/"), "explorer "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FileSettingsStore store{dir.File("config")};
        platform::RunningMarker marker{dir.File("run")};
        UnavailableImagingLibrary library;
        ProgramSettings settings{24};
        settings.LoadSettings(store);
        TWebForm form(settings, store, marker, library, c.parameters);
        std::vector<std::string> events;
        form.onPicturePainted = [&] {
            if (events.empty()) events.push_back("painted");
        };
        form.onStartupShown = [&] { events.push_back("startup"); };
        form.showExplorer = [&](const std::string& folder) { events.push_back("explorer " + folder); };
        form.tileWindows = [&] { events.push_back("tile"); };
        form.show();
        QTRY_VERIFY(form.StartupShown());
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(form.ExplorerAtStart(), c.parameters.empty());
        events.clear();
        form.Action("mnuExplorer")->trigger();
        QTest::keyClick(form.Picture(), Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(events, c.explorerCommand);
    }
}

// A folder typed into the path box opens the explorer on it.
TEST(WebForm, FolderTypedIntoThePathBoxOpensTheExplorer) {
    Window w;
    ASSERT_EQ(mkdir(w.dir.File("trip").c_str(), 0755), 0);
    std::vector<std::string> shown;
    w.form->showExplorer = [&](const std::string& folder) { shown.push_back(folder); };
    w.form->History()->setText(QString::fromStdString(w.dir.File("trip")));
    QTest::keyClick(w.form->History(), Qt::Key_Return);
    EXPECT_EQ(shown, std::vector<std::string>{w.dir.File("trip/")});
}

TEST(WebForm, LateMadeCommandsAnswerTheirShortcutsFromTheStart) {
    test::TempDir dir;
    const std::string picture = WriteHalves(dir, "a.bmp", 40, 20);
    platform::FileSettingsStore store{dir.File("config")};
    platform::RunningMarker marker{dir.File("run")};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    settings.LoadSettings(store);
    TWebForm form(settings, store, marker, library, {});
    form.show();
    // No event has run: the start-up has not ended, the editing commands
    // are not made yet, and Ctrl+D (Compute → Duplicate) is pressed.
    QApplication::setActiveWindow(&form);
    ASSERT_FALSE(form.StartupShown());
    form.Viewer().DragOpen(picture);
    form.Refresh();
    QTest::keyClick(form.Picture(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(form.StatusPanel(0)->text().toStdString(), DuplicatedText);
    ASSERT_TRUE(form.Viewer().Editing().Buffer);
    EXPECT_EQ(form.Viewer().Editing().Buffer->Width(), 40);
}

TEST(WebForm, PictureControlShowsTheCoresLayout) {
    Window w;
    w.Open(WriteHalves(w.dir, "halves.bmp", 200, 100));
    TPix* pix = w.form->Picture();

    auto check = [&](const char* mode) {
        const ViewLayout& l = w.Viewer().Geometry().Current();
        const QRect r = pix->PictureRect();
        EXPECT_EQ(r.size(), QSize(l.Display.Width, l.Display.Height)) << mode;
        const QImage shot = pix->viewport()->grab().toImage();
        // Inside the picture: red on the left quarter, blue on the right one.
        const QPoint left(r.left() + r.width() / 4, r.top() + r.height() / 2);
        const QPoint right(r.left() + r.width() * 3 / 4, r.top() + r.height() / 2);
        if (shot.rect().contains(left)) {
            EXPECT_EQ(shot.pixelColor(left), QColor(Qt::red)) << mode;
        }
        if (shot.rect().contains(right)) {
            EXPECT_EQ(shot.pixelColor(right), QColor(Qt::blue)) << mode;
        }
    };

    // Fitted: the small picture keeps its size, centred in the area.
    ASSERT_TRUE(w.Viewer().Geometry().FitToWindow());
    EXPECT_EQ(pix->PictureRect(),
              QRect((pix->width() - 200) / 2, (pix->height() - 100) / 2, 200, 100));
    check("fit");
    // Upsampled: it fills the area's width or height.
    w.form->Action("chkUpsampling")->trigger();
    EXPECT_TRUE(pix->PictureRect().width() == pix->width() ||
                pix->PictureRect().height() == pix->height());
    check("upsampled");

    // 400 %: larger than the area, with scroll bars; one picture pixel is 4 × 4.
    w.form->Action("mnuFit")->trigger();
    for (int i = 0; i < 12; ++i)
        w.form->Action("btnZoomIn")->trigger();
    ASSERT_EQ(w.Viewer().Geometry().ZoomPercent(), 400);
    EXPECT_EQ(pix->PictureRect().size(), QSize(800, 400));
    EXPECT_TRUE(pix->horizontalScrollBar()->isVisible());
    check("400%");

    // The hand tool: dragging 100 pixels to the left scrolls 100 pixels on.
    QWidget* viewport = pix->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseMove(viewport, QPoint(250, 100));
    QTest::mouseMove(viewport, QPoint(200, 100));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(pix->horizontalScrollBar()->value(), 100);
    EXPECT_EQ(w.Viewer().Geometry().Current().Position.X, 100);
    EXPECT_EQ(pix->PictureRect().left(), -100);
}

TEST(WebForm, FullScreenAndBackKeepsTheWindowRectangle) {
    Window w;
    w.Open(WriteHalves(w.dir, "halves.bmp", 200, 100));
    const QRect before = w.form->frameGeometry();
    w.form->Action("mnuFullScreen")->trigger();
    EXPECT_TRUE(w.Viewer().Geometry().FullScreen().Active);
    EXPECT_EQ(w.form->Action("mnuFullScreen")->text(), "Normal window");
    EXPECT_FALSE(w.form->Action("mnuAdjust")->isEnabled());
    w.form->Action("mnuFullScreen")->trigger();
    EXPECT_EQ(w.form->Action("mnuFullScreen")->text(), "Full screen");
    EXPECT_EQ(w.form->frameGeometry(), before);
}

namespace {

// Waits until queued resizes and layouts have run.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

QRect Available(const QWidget& w) {
    return w.screen()->availableGeometry();
}

} // namespace

TEST(WebForm, FitOffSizesTheWindowForEachPictureShown) {
    Window w;
    w.form->Action("mnuFit")->trigger();
    ASSERT_FALSE(w.Viewer().Geometry().FitToWindow());
    // Each picture gets a window around its own size, not the previous one's.
    for (QSize size : {QSize(600, 300), QSize(450, 280), QSize(520, 330)}) {
        const std::string name = std::to_string(size.width()) + ".bmp";
        w.Open(WriteHalves(w.dir, name, size.width(), size.height()));
        Settle();
        EXPECT_EQ(w.form->Picture()->size(), size);
    }
}

TEST(WebForm, StoredWindowBoundsComeBackUsableAndOnScreen) {
    struct Case {
        TRect stored;
        QSize size; // empty: the screen's free area
    };
    const Case cases[] = {{{0, 0, 70, 196}, {320, 240}},
                          {{0, 0, 60000, 60000}, {}},
                          {{2147483000, 5, 2147483647, 9}, {647, 240}}};
    for (const Case& c : cases) {
        test::TempDir dir;
        platform::FileSettingsStore store(dir.File("config"));
        platform::RunningMarker marker(dir.File("run"));
        UnavailableImagingLibrary library;
        {
            ProgramSettings first(24);
            first.LoadSettings(store);
            first.ApplyViewerSettings(store, false);
            first.Viewer.ViewerRect = c.stored;
            ASSERT_TRUE(first.SaveViewerSettings(store, "/a.jpg"));
        }
        ProgramSettings settings(24);
        settings.LoadSettings(store);
        auto form = std::make_unique<TWebForm>(settings, store, marker, library,
                                               std::vector<std::string>{});
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Settle();
        const QRect f = form->frameGeometry();
        EXPECT_TRUE(Available(*form).contains(f)) << c.stored.Right;
        EXPECT_GE(f.width(), MinWindowWidth);
        EXPECT_GE(f.height(), MinWindowHeight);
        EXPECT_EQ(f.size(), c.size.isEmpty() ? Available(*form).size() : c.size) << c.stored.Right;
    }
}

TEST(WebForm, LeavingFitShowsTheFilesPixelsWithoutMovingTheWindow) {
    Window w;
    TDibGraphic image;
    image.NewImage(2400, 1800, ifRGB24);
    TJpegImage jpeg;
    const std::string photo = w.dir.File("photo.jpg");
    jpeg.CompressToFile(image, photo);

    // The screen's free area is known to the core, and decides the scale.
    w.Open(photo);
    Settle();
    const ViewerState& state = w.Viewer().Context().state;
    EXPECT_GE(state.screenAreaWidth, w.form->Picture()->width());
    ASSERT_TRUE(w.Viewer().Document().JpegReduced);
    EXPECT_TRUE(w.form->StatusPanel(2)->text().contains(" [1:"));

    const QRect window = w.form->frameGeometry();
    w.form->Action("mnuFit")->trigger();
    Settle();
    EXPECT_EQ(w.Viewer().Document().Image().Width(), 2400);
    EXPECT_EQ(w.form->StatusPanel(2)->text(), "2400x1800(24) dib");
    EXPECT_EQ(w.form->StatusPanel(1)->text(), "100%");
    EXPECT_EQ(w.form->frameGeometry(), window);
    // The middle of the picture is in the middle of the view.
    TPix* pix = w.form->Picture();
    const QRect r = pix->PictureRect();
    const QPoint centre = pix->viewport()->rect().center();
    EXPECT_NEAR(centre.x() - r.left(), 1200, 2);
    EXPECT_NEAR(centre.y() - r.top(), 900, 2);
}

TEST(WebForm, AReducedPictureIsDrawnTheRightWayUp) {
    Window w;
    TBmpGraphic bmp;
    bmp.NewImage(3000, 2000, ifRGB24);
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3000; ++x)
            bmp.SetPixel(x, y, y < 500 ? MakeColor(0, 255, 0) : MakeColor(255, 0, 0));
    const std::string path = w.dir.File("tall.bmp");
    bmp.SaveToFile(path);
    w.Open(path);
    ASSERT_TRUE(w.Viewer().Geometry().FitToWindow());
    TPix* pix = w.form->Picture();
    const QRect r = pix->PictureRect();
    ASSERT_LT(r.width(), 3000);
    const QImage shot = pix->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(r.center().x(), r.top() + r.height() / 16), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(r.center().x(), r.bottom() - r.height() / 16), QColor(Qt::red));
}

TEST(WebForm, ALargerPictureOpensAtItsTopLeftCorner) {
    Window w;
    w.form->Action("mnuFit")->trigger();
    const std::string a = WriteHalves(w.dir, "a.bmp", 1500, 1200);
    const std::string b = WriteHalves(w.dir, "b.bmp", 1400, 1300);
    w.Open(a);
    Settle();
    TPix* pix = w.form->Picture();
    pix->horizontalScrollBar()->setValue(pix->horizontalScrollBar()->maximum());
    pix->verticalScrollBar()->setValue(pix->verticalScrollBar()->maximum());
    ASSERT_GT(pix->horizontalScrollBar()->value(), 0);
    w.Open(b);
    Settle();
    EXPECT_EQ(pix->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(pix->verticalScrollBar()->value(), 0);
    EXPECT_EQ(pix->PictureRect().topLeft(), QPoint(0, 0));
}

TEST(WebForm, KeyboardAndWheelHabits) {
    Window w;
    const std::string a = WriteHalves(w.dir, "a.bmp", 400, 300);
    const std::string b = WriteHalves(w.dir, "b.bmp", 400, 300);
    const std::string c = WriteHalves(w.dir, "c.bmp", 2000, 1600);
    for (const auto& path : {a, b, c})
        w.Open(path);
    TPix* pix = w.form->Picture();
    pix->setFocus();

    // Home and End: the first and the last picture of the list.
    const std::vector<std::string>& list = w.Viewer().Bookmarks().Entries();
    ASSERT_EQ(list.size(), 3u);
    QTest::keyClick(w.form.get(), Qt::Key_End);
    EXPECT_EQ(w.Viewer().Document().CurrentFile, list.back());
    QTest::keyClick(w.form.get(), Qt::Key_Home);
    EXPECT_EQ(w.Viewer().Document().CurrentFile, list.front());

    // F11 and Enter toggle full screen; Esc leaves it.
    const ViewGeometry& g = w.Viewer().Geometry();
    QTest::keyClick(pix, Qt::Key_F11);
    EXPECT_TRUE(g.FullScreen().Active);
    QTest::keyClick(pix, Qt::Key_Escape);
    EXPECT_FALSE(g.FullScreen().Active);
    QTest::keyClick(pix, Qt::Key_Return);
    EXPECT_TRUE(g.FullScreen().Active);
    QTest::keyClick(pix, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(g.FullScreen().Active);
    // Enter in the path box opens the path and nothing else.
    w.form->History()->setFocus();
    w.form->History()->setText(QString::fromStdString(b));
    QTest::keyClick(w.form->History(), Qt::Key_Return);
    EXPECT_EQ(w.Viewer().Document().CurrentFile, b);
    EXPECT_FALSE(g.FullScreen().Active);
    w.Open(c);
    Settle();

    // + while fitting leaves Fit and steps from the fitted magnification.
    pix->setFocus();
    ASSERT_TRUE(g.FitToWindow());
    const int fitted = g.FittedPercent();
    QTest::keyClick(pix, Qt::Key_Plus);
    EXPECT_FALSE(g.FitToWindow());
    const int stepped = (fitted / 25 + 1) * 25;
    EXPECT_EQ(w.form->StatusPanel(1)->text(), QString("%1%").arg(stepped));
    QTest::keyClick(pix, Qt::Key_Minus);
    EXPECT_EQ(g.ZoomPercent(), stepped - 25);
    QTest::keyClick(pix, Qt::Key_Plus);
    ASSERT_TRUE(pix->horizontalScrollBar()->isVisible());
    ASSERT_TRUE(pix->verticalScrollBar()->isVisible());

    // Ctrl+wheel zooms around the pointer: the picture point under it stays.
    Settle();
    const QPoint at(pix->viewport()->width() / 3, pix->viewport()->height() / 3);
    const QPoint before = at - pix->PictureRect().topLeft();
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent event(at, pix->viewport()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pix->viewport(), &event);
        Settle();
    };
    wheel(120, Qt::ControlModifier);
    wheel(120, Qt::ControlModifier);
    ASSERT_EQ(g.ZoomPercent(), stepped + 50);
    EXPECT_EQ(w.form->StatusPanel(1)->text(), QString("%1%").arg(stepped + 50));
    const QPoint after = at - pix->PictureRect().topLeft();
    EXPECT_NEAR(after.x(), before.x() * (stepped + 50) / stepped, 3);
    EXPECT_NEAR(after.y(), before.y() * (stepped + 50) / stepped, 3);
    // Without Ctrl the wheel scrolls and leaves the magnification alone.
    wheel(-120, {});
    EXPECT_EQ(g.ZoomPercent(), stepped + 50);
}

// Closing stores the viewer's values and whatever the explorer stores as it
// closes with it in one rewrite of the settings file, none of them lost.
TEST(WebForm, ClosingWritesTheSettingsFileOnceWithEveryValue) {
    Window w;
    const std::string file = w.store.FileOfKey(SettingsKey);
    w.store.WriteString(SettingsKey, "Other", "kept");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    bool untouchedWhileClosing = false;
    w.form->onClosed = [&] {
        // Where the explorer window closes and stores its own values.
        w.store.WriteString(SettingsKey, ExploreDirName, "/pictures/");
        struct stat during {};
        untouchedWhileClosing = stat(file.c_str(), &during) == 0 && during.st_ino == before.st_ino;
    };
    w.form->CloseProgram();
    EXPECT_TRUE(untouchedWhileClosing);

    platform::FileSettingsStore reread(w.store.Folder());
    EXPECT_EQ(reread.ReadString(SettingsKey, "Other"), "kept");
    EXPECT_EQ(reread.ReadString(SettingsKey, ExploreDirName), "/pictures/");
    EXPECT_TRUE(reread.ReadBinary(SettingsKey, ViewerRecordName).has_value());
    EXPECT_TRUE(reread.ReadInteger(SettingsKey, WalkFolderName).has_value());
    EXPECT_TRUE(reread.ReadInteger(SettingsKey, MaxMegapixelsName).has_value());
}

// Closing the viewer while the explorer shows only hides it; ending the
// program (after a show it was started for) closes it for good.
TEST(WebForm, CloseHidesBesideTheExplorerButCloseProgramEnds) {
    Window w;
    int closed = 0;
    w.form->explorerVisible = [] { return true; };
    w.form->onClosed = [&closed] { ++closed; };

    w.form->close();
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(closed, 0);

    w.form->show();
    w.form->CloseProgram();
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(closed, 1);
}
