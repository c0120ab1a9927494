/*
 * Tests the filter dialog built from a TFilterDialogRequest that points at a generated picture, an
 * editing state and a line recorder. The fixture fills the request once, and each test adds its
 * own title, kind and slider settings before building the dialog. The tests cover the captions set
 * at construction, how slider and text box sync, the preview that runs from the event loop, what
 * Apply records, the runner's return values, picking a colour by clicking the picture, and the
 * JPEG wizard group.
 */
#include "editing/ui/FXdlg.h"

#include "UiTestSupport.h"
#include "editing/CommandRecorder.h"
#include "editing/EditingState.h"
#include "editing/JpegWizard.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::ClickChild;
using lumora::test::WhenModal;

namespace {

// Fills every byte of each RGB row from its byte index and row, so the picture is not flat; for
// example, byte 10 of row 2 is (70 + 6) % 256 = 76.
std::unique_ptr<TDibGraphic> Picture(int width, int height) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            image->ScanLine(y)[x] = uint8_t((x * 7 + y * 3) % 256);
    return image;
}

struct FXdlgTest : ::testing::Test {
    // Built in the member initializer, so the image exists before the constructor stores its
    // address in the request.
    std::unique_ptr<TDibGraphic> image = Picture(120, 90);
    TEditingState state;
    TLineRecorder recorder;
    TFilterDialogRequest request;

    FXdlgTest() {
        request.Image = image.get();
        request.State = &state;
        request.Recorder = &recorder;
    }
    // Sets up a one-slider request whose range ends at 500, as the clamp test below relies on.
    void Gamma() {
        request.Title = "Adjust Gamma (1/100)";
        request.MinText = "1 (dark)";
        request.MaxText = "500 (bright)";
        request.Param.Kind = 101;
        request.Param.Slider[0] = {1, 500, 100, 10, 1};
    }
};

TEST_F(FXdlgTest, SliderMovesRepaintThePreviewAndApplyRecords) {
    Gamma();
    TFXdlg dialog(request);
    EXPECT_EQ(dialog.windowTitle(), "Adjust Gamma (1/100)");
    EXPECT_EQ(dialog.lblFilter[0]->text(), "&Filter");
    EXPECT_EQ(dialog.LabelMax[0]->text(), "500 (bright)");
    EXPECT_TRUE(dialog.ScrollBarCustom[1]->isHidden());
    EXPECT_TRUE(dialog.btnReset->isHidden());
    // Apply stays off until a preview has been made.
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    dialog.show();
    QApplication::processEvents();

    // Moving the slider writes the value into the text box at once, but the preview waits for the
    // event loop.
    dialog.ScrollBarCustom[0]->setValue(150);
    EXPECT_EQ(dialog.EditCustom[0]->text(), "150");
    QApplication::processEvents(); // the preview runs from the event loop
    EXPECT_TRUE(dialog.Model().ApplyEnabled());
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    EXPECT_FALSE(dialog.Model().Preview().Empty());

    // Typing: text that is no number gives the slider's value back; a number
    // past the end stops at the end.
    dialog.EditCustom[0]->setText("abc");
    emit dialog.EditCustom[0]->editingFinished();
    EXPECT_EQ(dialog.EditCustom[0]->text(), "150");
    dialog.EditCustom[0]->setText("9999");
    emit dialog.EditCustom[0]->editingFinished();
    // The typed 9999 is clamped to the slider's upper end of 500.
    EXPECT_EQ(dialog.ScrollBarCustom[0]->value(), 500);
    dialog.ScrollBarCustom[0]->setValue(120);
    // Runs the preview directly for 120, so Apply records the last slider position and not the
    // clamped 500.
    dialog.btnTestClick();
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The single slider value appears three times in the recorded line.
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"GAMMA=120,120,120"});
}

TEST_F(FXdlgTest, RunnerReturnsSliderOneOnApplyAndCancelledOtherwise) {
    Gamma();
    // Built without a parent widget. Execute shows the dialog modally, so the callback queued just
    // before it does the clicks.
    TQtFilterDialogRunner runner(nullptr);
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TFXdlg*>(w);
        ASSERT_NE(d, nullptr);
        d->ScrollBarCustom[0]->setValue(200);
        ClickChild(w, "btnTest");
        ClickChild(w, "btnOK");
    });
    // Execute returns the slider's value on Apply, and the same value reaches the editing state.
    EXPECT_EQ(runner.Execute(request), 200);
    EXPECT_EQ(state.V3, 200);
    WhenModal([](QWidget* w) { ClickChild(w, "btnCancel"); });
    EXPECT_EQ(runner.Execute(request), FilterDialogCancelled);
    // Still one line: Cancel added nothing to the recorder.
    EXPECT_EQ(recorder.Lines().size(), 1u);
}

TEST_F(FXdlgTest, ClickOnTheUnchangedPicturePicksItsColour) {
    request.Title = "Replace RGB color selection as foreground";
    request.Param.Kind = 156;
    // Three sliders are read back below, so the colour pick fills more than the first one.
    request.Param.Slider[0] = {0, 255, 127, 1, 1};
    TFXdlg dialog(request);
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(dialog.PanelColor->isHidden());
    EXPECT_EQ(dialog.PanelColor->text(), "Color Base");
    // The point (10, 5) on the before-picture maps to pixel (10, 5) of the image, as the ScanLine
    // lookup below assumes.
    QTest::mouseClick(dialog.BeforePix->widget(), Qt::LeftButton, {}, QPoint(10, 5));
    // The three bytes of that pixel are 225, 232 and 239 by the Picture formula (30*7+15, 31*7+15
    // and 32*7+15).
    const uint8_t* p = image->ScanLine(5) + 10 * 3;
    // The text box gets the third byte (239) and the third slider gets the first (225); the middle
    // byte (232) goes to the state.
    EXPECT_EQ(dialog.EditCustom[0]->text(), QString::number(p[2]));
    EXPECT_EQ(dialog.ScrollBarCustom[2]->value(), p[0]);
    EXPECT_TRUE(dialog.PanelColor->text().startsWith("H="));
    EXPECT_EQ(state.V2, p[1]);
}

TEST_F(FXdlgTest, WizardShowsTheJpegGroupAndTheSizeAfterTest) {
    TJpegWizardSettings settings;
    request.Title = "JPEG Compression Wizard";
    request.Param.Kind = KindJpegWizard;
    request.Wizard = &settings;
    TFXdlg dialog(request);
    EXPECT_FALSE(dialog.GroupJPG->isHidden());
    EXPECT_EQ(dialog.GroupJPG->title(), "JPEG Compressor");
    EXPECT_EQ(dialog.btnOK->text(), "Save &As");
    EXPECT_EQ(dialog.btnCancel->text(), "Close");
    // The wizard starts at a factor of 48.
    EXPECT_EQ(dialog.ScrollBarJPG->value(), 48);
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    dialog.EditJPG->setText("-4");
    emit dialog.EditJPG->editingFinished();
    // A factor below 1 is clamped up to 1, both in the text box and on the slider.
    EXPECT_EQ(dialog.EditJPG->text(), "1");
    EXPECT_EQ(dialog.ScrollBarJPG->value(), 1);
    dialog.btnTestClick();
    // Only the test compression fills in the size and ratio labels and enables Save As.
    EXPECT_TRUE(dialog.lblFileSize->text().startsWith("File size: "));
    EXPECT_TRUE(dialog.lblRatio->text().endsWith(" to 1"));
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    dialog.btnCancel->click();
    // The factor stays in the settings even though the wizard was closed with Close.
    EXPECT_EQ(settings.Factor, 1);
}

} // namespace
