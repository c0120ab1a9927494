// The geometry commands in the viewer window: the menu items exist with their
// captions, a turn through the menu gives the pixels of its batch line, the
// mouse selection enables the selection items, and Undo brings the picture back.
#include "viewer/ui/WebForm.h"

#include "UiTestSupport.h"
#include "image/BmpGraphic.h"
#include "platform/FileSettingsStore.h"
#include "publish/BatchCommands.h"
#include "support/TestSupport.h"
#include "viewer/ui/PictureControl.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <cstring>

using namespace lumora;

namespace {

using Window = test::ViewerWindow;

// Copies ImageSize() bytes starting at Bits(), so two pictures can be compared byte for byte.
std::vector<uint8_t> Pixels(const TDibGraphic& im) {
    return {im.Bits(), im.Bits() + im.ImageSize()};
}

} // namespace

TEST(GeometryWindow, MenusRotateAndUndo) {
    Window w;
    TBmpGraphic bmp;
    bmp.NewImage(120, 80, ifRGB24);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 360; ++x)
            bmp.ScanLine(y)[x] = uint8_t(x * 3 + y * 7);
    const std::string path = w.dir.File("a.bmp");
    bmp.SaveToFile(path);
    // Opens the file as if it had been dropped on the window, then refreshes the window.
    w.form->Viewer().DragOpen(path);
    w.form->Refresh();

    // Pairs of action object name and the caption expected for it.
    const std::pair<const char*, const char*> items[] = {{"mnuRotate90", "&90 deg."},
                                                         {"mnuResample1", "&Resample (smooth)"},
                                                         {"mnuResize1", "&Interpolate (fast)"},
                                                         {"mnuCrop", "C&rop"},
                                                         {"mnuTrim1", "&Trim"},
                                                         {"mnuRedEye1", "&Red Eye"},
                                                         {"mnuGray1", "Gra&y shades"},
                                                         {"mnu4poster", "1&6 colors (poster)"},
                                                         {"mnuMaskColors1", "Mask &Backcolors"},
                                                         {"mnuAspect169", "16:&9 Wide"},
                                                         {"mnuScaleJPG", "&Half JPEG "},
                                                         {"tmBottomRight1", "Bottom ri&ght"}};
    for (const auto& [name, caption] : items) {
        QAction* a = w.form->Action(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text().toStdString(), caption);
    }
    QMenu* image = w.form->findChild<QMenu*>("mnuImage");
    ASSERT_NE(image, nullptr);

    TDibGraphic expected;
    // A copy of the shown picture, which the batch command then turns on its own.
    expected.Assign(&w.form->Viewer().Document().Image());
    const std::vector<uint8_t> before = Pixels(expected);
    TBatchSession session;
    // The ROTATE=90 batch line gives the pixels the menu command must match.
    ASSERT_EQ(RunEditingLine("ROTATE=90", expected, session), TBatchOutcome::Done);
    w.form->Action("mnuRotate90")->trigger();
    const TDibGraphic& shown = w.form->Viewer().Document().Image();
    // A quarter turn of the 120x80 picture makes it 80 wide.
    EXPECT_EQ(shown.Width(), 80);
    EXPECT_EQ(Pixels(shown), Pixels(expected));
    w.form->Action("mnuUndo")->trigger();
    // Undo brings back the exact bytes from before the turn.
    EXPECT_EQ(Pixels(w.form->Viewer().Document().Image()), before);

    // A drag with the select tool enables the selection items.
    w.form->Action("mnuSelect")->trigger();
    TPix* pix = w.form->Picture();
    QWidget* view = pix->viewport();
    // Offsets are taken from the picture's top-left corner in the viewport, so the drag lands on
    // the picture.
    const QPoint corner = pix->PictureRect().topLeft();
    // Press, two moves and release make a drag of 30 by 20 viewport pixels.
    QTest::mousePress(view, Qt::LeftButton, {}, corner + QPoint(10, 10));
    QTest::mouseMove(view, corner + QPoint(25, 20));
    QTest::mouseMove(view, corner + QPoint(40, 30));
    QTest::mouseRelease(view, Qt::LeftButton, {}, corner + QPoint(40, 30));
    EXPECT_TRUE(w.form->Viewer().Geometry().SelectionItemsEnabled());
    QMenu* selection = image->findChild<QMenu*>("mnuSelection");
    ASSERT_NE(selection, nullptr);
    // Emitting aboutToShow updates the items' enabled state without opening the menu.
    emit selection->aboutToShow();
    EXPECT_TRUE(w.form->Action("mnuCrop")->isEnabled());
    w.form->Action("mnuCrop")->trigger();
    // The crop keeps only the selected part, so the width drops below 120.
    EXPECT_LT(w.form->Viewer().Document().Image().Width(), 120);
    emit selection->aboutToShow();
    // After the crop no selection is left, so Crop is disabled again.
    EXPECT_FALSE(w.form->Action("mnuCrop")->isEnabled());
}
