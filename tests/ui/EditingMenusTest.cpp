/*
 * Drives the viewer window's editing menus end to end: menu layout from the command tables, the
 * filter and histogram dialogs, recording and replay of applied edits, the compress wizard during
 * batch playback, and focus after a dialog. Each test opens a gradient BMP in a fresh window and
 * queues a handler with test::WhenModal before triggering an action. The handler acts on the
 * dialog while it is open, and the test checks pixels, settings or widgets once the trigger
 * returns.
 */
#include "viewer/ui/WebForm.h"

#include "UiTestSupport.h"
#include "editing/ui/FXdlg.h"
#include "editing/ui/HistogramDlg.h"
#include "image/BmpGraphic.h"
#include "platform/FileSettingsStore.h"
#include "publish/BatchCommands.h"
#include "support/TestSupport.h"
#include "viewer/EditFrame.h"
#include "viewer/RecordedCommands.h"
#include "viewer/ui/PictureControl.h"
#include "viewer/ui/RecordedCommandsWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Red rises with x and green with y, while blue stays at 100, so edits visibly change the bytes.
// Because x < w, the value x * 255 / w stays below 255. The file is written under the test's own
// folder.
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
    // Finds menus by object name, the same names the edit tables use.
    QMenu* Menu(const char* name) { return form->findChild<QMenu*>(name); }
    // Copies the document image's raw bits, so before-and-after comparisons are byte-exact.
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
        // The table's shortcut string goes through QKeySequence, so an empty string expects no
        // shortcut.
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
    // Only the width, 15, is below the limit; the height of 40 is above it.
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
    // The handler must be queued before the trigger; the title is read only after the trigger
    // returns.
    test::WhenModal([&title](QWidget* dialog) {
        auto* fx = qobject_cast<TFXdlg*>(dialog);
        ASSERT_NE(fx, nullptr);
        title = fx->windowTitle().toStdString();
        fx->EditCustom[0]->setText("180");
        QTest::keyClick(fx->EditCustom[0], Qt::Key_Return);
        // After Return the OK button stays disabled until Test is clicked.
        EXPECT_FALSE(fx->btnOK->isEnabled());
        test::ClickChild(fx, "btnTest");
        test::ClickChild(fx, "btnOK");
    });
    w.form->Action("mnuGamma1")->trigger();
    EXPECT_EQ(title, "Adjust Gamma (1/100)");
    EXPECT_NE(w.Pixels(), before);
    // The dialog value 180 ends up as the editing parameter V1.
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
        // The label starts with the marked bin; only that start is fixed, because the maximum
        // count depends on the picture.
        histogram->MarkLevel(100);
        level = histogram->lblLevel->text().toStdString();
        test::ClickChild(histogram, "btnZoom");
        // One zoom click gives a zoom of 2.
        EXPECT_EQ(histogram->View().Zoom(), 2);
        histogram->accept();
    });
    w.form->Action("mnuHistogram1")->trigger();
    EXPECT_EQ(title, "Histogram [photo.bmp]");
    EXPECT_EQ(level.rfind("Bin:   100\nMax: ", 0), 0u) << level;
}

// Moves the global gamma slider to value, tests and applies.
void ApplyGamma(int value) {
    // This only queues the handler; the caller must trigger mnuGamma1 afterwards for it to run.
    test::WhenModal([value](QWidget* dialog) {
        auto* fx = qobject_cast<TFXdlg*>(dialog);
        ASSERT_NE(fx, nullptr);
        fx->EditCustom[0]->setText(QString::number(value));
        QTest::keyClick(fx->EditCustom[0], Qt::Key_Return);
        test::ClickChild(fx, "btnTest");
        test::ClickChild(fx, "btnOK");
    });
}

// What the window applies is recorded line by line, and the lines replayed
// on the file give the pixels the window shows. The list is where the user
// sees it; RGB info adds its suggestions there.
TEST(EditingMenus, RecordedLinesReplayToTheWindowsPixels) {
    Window w;
    const std::string path = WriteGradient(w.dir, "photo.bmp", 64, 48);
    w.Open(path);
    ApplyGamma(180);
    w.form->Action("mnuGamma1")->trigger();
    w.form->Action("mnuRotate90")->trigger();
    w.form->Action("mnuNegative")->trigger();
    // A single slider value is recorded once for each of the three channels.
    const std::vector<std::string> lines = {"GAMMA=180,180,180", "ROTATE=90", "NEGATIVE"};
    ASSERT_EQ(w.form->RecordedCommands().Lines(), lines);

    // Replay starts from the file on disk rather than the window's picture, so the recorded lines
    // alone must reproduce what is shown.
    TBmpGraphic file;
    file.LoadFromFile(path);
    TDibGraphic replayed;
    replayed.Assign(&file);
    TBatchSession session;
    for (const std::string& line : lines)
        ASSERT_EQ(RunEditingLine(line, replayed, session), TBatchOutcome::Done) << line;
    const TDibGraphic& shown = w.Viewer().Document().Image();
    // Widths are compared first. After ROTATE=90 the 64 × 48 picture is 48 wide, so a lost
    // rotation fails here rather than in the byte comparison.
    ASSERT_EQ(shown.Width(), replayed.Width());
    EXPECT_EQ(w.Pixels(),
              std::vector<uint8_t>(replayed.Bits(), replayed.Bits() + replayed.ImageSize()));

    auto* list = w.form->findChild<TRecordedCommandsWindow*>("RecordedCommands");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
    // RGB info makes the list visible and appends a separator line followed by suggestions such as
    // CONFORM_GAMMA_RGB.
    w.form->Action("mnuRGBinfo")->trigger();
    EXPECT_TRUE(list->isVisible());
    const QString text = list->memo->toPlainText();
    EXPECT_TRUE(text.startsWith("GAMMA=180,180,180\nROTATE=90\nNEGATIVE\n------"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\n>CONFORM_GAMMA_RGB=")) << text.toStdString();
    // Copy puts exactly the text that RecordedCommands().Text() gives on the clipboard.
    test::ClickChild(list, "btnCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              w.form->RecordedCommands().Text());
    // Once cleared, the list has nothing to save, so Save is disabled.
    test::ClickChild(list, "btnClear");
    EXPECT_TRUE(list->memo->toPlainText().isEmpty());
    EXPECT_FALSE(list->btnSave->isEnabled());
}

// File → Compress is the wizard that saves a JPEG; during batch playback it
// only sets the choices, so Apply stays "&Apply" and asks for no file.
TEST(EditingMenus, CompressWizardInPlaybackOnlySetsTheChoices) {
    Window w;
    w.Open(WriteGradient(w.dir, "photo.bmp", 64, 48));
    std::string apply;
    test::WhenModal([&apply](QWidget* dialog) {
        auto* fx = qobject_cast<TFXdlg*>(dialog);
        ASSERT_NE(fx, nullptr);
        apply = fx->btnOK->text().toStdString();
        test::ClickChild(fx, "btnCancel");
    });
    w.form->Action("mnuCompress1")->trigger();
    // Outside playback the same button reads "Save &As".
    EXPECT_EQ(apply, "Save &As");

    // Setting suppressRecording puts the window in batch playback for this one trigger. It is
    // reset right afterwards.
    w.Viewer().Context().state.suppressRecording = true;
    bool closed = false;
    test::WhenModal([&](QWidget* dialog) {
        auto* fx = qobject_cast<TFXdlg*>(dialog);
        ASSERT_NE(fx, nullptr);
        apply = fx->btnOK->text().toStdString();
        fx->EditCustom[0]->setText("32");
        QTest::keyClick(fx->EditCustom[0], Qt::Key_Return);
        test::ClickChild(fx, "btnTest");
        test::ClickChild(fx, "btnOK");
        // This is checked inside the handler: OK must close the dialog even though no file is
        // asked for.
        closed = !fx->isVisible();
    });
    w.form->Action("mnuCompress1")->trigger();
    w.Viewer().Context().state.suppressRecording = false;
    EXPECT_EQ(apply, "&Apply");
    EXPECT_TRUE(closed);
    // The chosen smoothing of 32 is stored in the JPEG wizard settings kept in the store.
    EXPECT_EQ(w.settings.JpegWizard(w.store).SmoothingStrength, 32);
}

// Once a dialog closes, keys go to the picture again: the window is active
// and the picture has the focus, also where no window manager hands it back.
TEST(EditingMenus, FocusReturnsToThePictureAfterADialog) {
    Window w;
    w.Open(WriteGradient(w.dir, "photo.bmp", 64, 48));
    // Focus is first moved to the history, so the final check proves it was moved back.
    w.form->History()->setFocus();
    test::WhenModal([](QWidget* dialog) { test::ClickChild(dialog, "btnCancel"); });
    w.form->Action("mnuGamma1")->trigger();
    // Lets pending events run before activation and focus are checked.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), w.form.get());
    EXPECT_EQ(QApplication::focusWidget(), w.form->Picture());
}

} // namespace
