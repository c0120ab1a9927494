#include "viewer/ui/WebForm.h"

#include "UiTestSupport.h"
#include "editing/ui/FXdlg.h"
#include "editing/ui/HistogramDlg.h"
#include "image/BmpGraphic.h"
#include "platform/FileSettingsStore.h"
#include "support/TestSupport.h"
#include "viewer/EditFrame.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

std::string WriteGradient(const test::TempDir& dir, const std::string& name, int w, int h) {
    TBmpGraphic bmp;
    bmp.NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, MakeColor(x * 255 / w, y * 255 / h, 100));
    const std::string path = dir.File(name);
    bmp.SaveToFile(path);
    return path;
}

struct Window : test::ViewerWindow {
    QMenu* Menu(const char* name) { return form->findChild<QMenu*>(name); }
    std::vector<uint8_t> Pixels() {
        const TDibGraphic& im = Viewer().Document().Image();
        return {im.Bits(), im.Bits() + im.ImageSize()};
    }
};

TEST(EditingMenus, MenusFollowTheTable) {
    Window w;
    QMenu* image = w.Menu("mnuImage");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->title(), "&Image");
    // Every command of the table is in its menu with its caption and shortcut.
    for (const TEditCommand& c : EditCommands()) {
        SCOPED_TRACE(c.Name);
        QAction* action = w.form->Action(c.Name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), c.Caption);
        EXPECT_EQ(action->shortcut(), QKeySequence(QString(c.Shortcut)));
        QMenu* menu = w.Menu(c.Menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(action));
    }
    for (const TEditMenu& m : EditMenus()) {
        QMenu* menu = w.Menu(m.Name);
        ASSERT_NE(menu, nullptr) << m.Name;
        EXPECT_EQ(menu->title().toStdString(), m.Caption);
    }
    EXPECT_EQ(w.Menu("mnuAutoMenu")->title(), "A&uto");
    ASSERT_NE(w.form->Action("mnuViewGamma"), nullptr);
    EXPECT_EQ(w.form->Action("mnuViewGamma")->text(), "&Gamma");
    EXPECT_TRUE(w.form->Action("mnuViewGamma")->isCheckable());

    // Without a picture nothing can be edited; the smoothing and sharpening
    // filters need at least 16 × 16 pixels.
    EXPECT_FALSE(w.form->Action("mnuGamma1")->isEnabled());
    w.Open(WriteGradient(w.dir, "small.bmp", 15, 40));
    EXPECT_TRUE(w.form->Action("mnuGamma1")->isEnabled());
    EXPECT_FALSE(w.Menu("mnuSmoothMenu")->menuAction()->isVisible());
    EXPECT_FALSE(w.Menu("mnuSharpenMenu")->menuAction()->isVisible());
    w.Open(WriteGradient(w.dir, "large.bmp", 64, 48));
    EXPECT_TRUE(w.Menu("mnuSmoothMenu")->menuAction()->isVisible());
    EXPECT_TRUE(w.Menu("mnuSharpenMenu")->menuAction()->isVisible());
}

// Image → Gamma → Global through the filter dialog: Test, Apply, the picture
// changes on screen; Undo takes it back.
TEST(EditingMenus, GammaThroughTheDialogAndUndo) {
    Window w;
    w.Open(WriteGradient(w.dir, "photo.bmp", 64, 48));
    const std::vector<uint8_t> before = w.Pixels();
    std::string title;
    test::WhenModal([&title](QWidget* dialog) {
        auto* fx = qobject_cast<TFXdlg*>(dialog);
        ASSERT_NE(fx, nullptr);
        title = fx->windowTitle().toStdString();
        fx->EditCustom[0]->setText("180");
        QTest::keyClick(fx->EditCustom[0], Qt::Key_Return);
        EXPECT_FALSE(fx->btnOK->isEnabled());
        test::ClickChild(fx, "btnTest");
        test::ClickChild(fx, "btnOK");
    });
    w.form->Action("mnuGamma1")->trigger();
    EXPECT_EQ(title, "Adjust Gamma (1/100)");
    EXPECT_NE(w.Pixels(), before);
    EXPECT_EQ(w.Viewer().Editing().V1, 180);
    EXPECT_EQ(w.form->StatusPanel(0)->text(), "Ready.");
    ASSERT_TRUE(w.form->Action("mnuUndo")->isEnabled());
    w.form->Action("mnuUndo")->trigger();
    EXPECT_EQ(w.Pixels(), before);

    // Cancel leaves the picture as it was.
    test::WhenModal([](QWidget* dialog) { test::ClickChild(dialog, "btnCancel"); });
    w.form->Action("mnuContrast1")->trigger();
    EXPECT_EQ(w.Pixels(), before);
}

TEST(EditingMenus, HistogramWindowShowsTheLevelCounts) {
    Window w;
    w.Open(WriteGradient(w.dir, "photo.bmp", 64, 48));
    std::string title, level;
    test::WhenModal([&](QWidget* dialog) {
        auto* histogram = dynamic_cast<THistogramDlg*>(dialog);
        ASSERT_NE(histogram, nullptr);
        title = histogram->windowTitle().toStdString();
        histogram->MarkLevel(100);
        level = histogram->lblLevel->text().toStdString();
        test::ClickChild(histogram, "btnZoom");
        EXPECT_EQ(histogram->View().Zoom(), 2);
        histogram->accept();
    });
    w.form->Action("mnuHistogram1")->trigger();
    EXPECT_EQ(title, "Histogram [photo.bmp]");
    EXPECT_EQ(level.rfind("Bin:   100\nMax: ", 0), 0u) << level;
}

} // namespace
