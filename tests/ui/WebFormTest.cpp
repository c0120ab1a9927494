#include "viewer/ui/WebForm.h"

#include "UiTestSupport.h"
#include "image/BmpGraphic.h"
#include "platform/FileSettingsStore.h"
#include "support/TestSupport.h"
#include "viewer/ui/PictureControl.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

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

struct Window {
    test::TempDir dir;
    platform::FileSettingsStore store{dir.File("config")};
    platform::RunningMarker marker{dir.File("run")};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    std::unique_ptr<TWebForm> form;

    explicit Window(std::vector<std::string> parameters = {}) {
        settings.LoadSettings(store);
        form = std::make_unique<TWebForm>(settings, store, marker, library, parameters);
        form->setGeometry(10, 10, 640, 480);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    TViewer& Viewer() { return form->Viewer(); }
    void Open(const std::string& path) {
        Viewer().DragOpen(path);
        form->Refresh();
    }
};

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

    // Fit is on at first start; the zoom commands wait for it to go off.
    EXPECT_FALSE(w.form->Action("btnZoomIn")->isEnabled());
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
    // Upsampled: it fills the area's width.
    w.form->Action("chkUpsampling")->trigger();
    EXPECT_EQ(pix->PictureRect().width(), pix->width());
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
