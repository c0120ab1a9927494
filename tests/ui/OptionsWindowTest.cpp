/*
 * Drives the options dialog with real mouse clicks and checks what its check boxes, value widgets
 * and buttons show afterwards. Each test builds an OptionsWindow from a ProgramSettings value and
 * an environment aggregate (display bits, full-screen state, common-control level), then reads the
 * boxes back through BoxWidget and ValueWidget. The first test follows how changing one box alters
 * others, and the second how the environment alone enables or hides boxes. The third checks that
 * Apply and OK write the dialog's choices into the live settings while Cancel leaves them as they
 * were.
 */
#include "viewer/ui/OptionsWindow.h"

#include "UiTestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// A click on the box's square (a check box reacts only to its square and caption).
void Click(OptionsWindow& window, OptionBox box) {
    QCheckBox* check = window.BoxWidget(box);
    // Four pixels in from the left at half the height lands on the indicator square, so the click
    // toggles the box as a user's click would.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
}

// What a user can see of a box, compared as one value through the defaulted ==.
struct Shown {
    bool checked, enabled, visible;
    bool operator==(const Shown&) const = default;
};

Shown State(OptionsWindow& window, OptionBox box) {
    QCheckBox* check = window.BoxWidget(box);
    // isHidden reads the box's own hidden flag, so a box on a tab that is not current still counts
    // as shown, which isVisible would deny.
    return {check->isChecked(), check->isEnabled(), !check->isHidden()};
}

} // namespace

TEST(OptionsWindow, BoxesFollowTheDependencyRules) {
    ProgramSettings live;
    live.Viewer.MergeBars = false;
    live.Viewer.ShowToolbar = true;
    live.Viewer.ButtonText = true;
    live.Viewer.AutoSize = true;
    live.Viewer.AutoCenter = true;
    live.Viewer.MediaControls = true;
    OptionsWindow window(live, {});
    window.show();
    ASSERT_EQ(window.Tabs()->count(), 5);
    EXPECT_EQ(window.BoxWidget(OptionBox::PathBox)->text(), "&Path box");

    // MergeBars starts false, so this click turns it on; the checks below expect the path box to
    // take the caption "&Tool bar".
    Click(window, OptionBox::MergeBars);
    EXPECT_EQ(State(window, OptionBox::ToolBar), (Shown{false, true, false}));
    EXPECT_EQ(State(window, OptionBox::ButtonText).visible, false);
    EXPECT_FALSE(State(window, OptionBox::ButtonText).checked);
    EXPECT_EQ(window.BoxWidget(OptionBox::PathBox)->text(), "&Tool bar");

    // AutoSize starts true, so this click clears it.
    Click(window, OptionBox::AutoSize);
    EXPECT_EQ(State(window, OptionBox::AutoCenter), (Shown{false, false, true}));
    Click(window, OptionBox::AutoCenter); // disabled: no effect
    // Reading the dialog's model rather than the widget shows that the stored value stayed
    // unchanged too.
    EXPECT_FALSE(window.Model().Viewer().AutoCenter);

    // MediaControls starts true, so this click turns it off.
    Click(window, OptionBox::MediaControls);
    EXPECT_FALSE(State(window, OptionBox::MediaTrackBar).enabled);

    // True-colour display: the palette choices stay disabled.
    EXPECT_FALSE(window.ValueWidget(OptionValue::JpegPalette)->isEnabled());
    EXPECT_FALSE(State(window, OptionBox::DitherThumbs).enabled);
}

TEST(OptionsWindow, EnvironmentDecidesWhatCanBeChanged) {
    ProgramSettings live;
    live.Viewer.ShowMenus = true;
    live.Viewer.AutoReduce = true;
    live.Viewer.UseScreen = true;
    // With DisplayBits 8 the palette choices become changeable, while UseScreen comes out
    // unchecked and disabled although the live settings have it set.
    OptionsWindow palette(live, {.DisplayBits = 8});
    EXPECT_TRUE(palette.ValueWidget(OptionValue::JpegPalette)->isEnabled());
    EXPECT_TRUE(palette.ValueWidget(OptionValue::SvgaPalette)->isEnabled());
    EXPECT_TRUE(palette.BoxWidget(OptionBox::DitherThumbs)->isEnabled());
    EXPECT_EQ(State(palette, OptionBox::UseScreen), (Shown{false, false, true}));

    OptionsWindow fullScreen(live, {.FullScreenActive = true});
    // The streamed enum value names the failing box, since all four checks would otherwise print
    // the same message.
    for (OptionBox box :
         {OptionBox::StatusBar, OptionBox::Menus, OptionBox::FullScreenMenus, OptionBox::MergeBars})
        EXPECT_FALSE(fullScreen.BoxWidget(box)->isEnabled()) << int(box);
    EXPECT_TRUE(fullScreen.BoxWidget(OptionBox::AutoSize)->isEnabled());

    // At ComCtlLevel 2 these boxes are hidden rather than disabled.
    OptionsWindow oldControls(live, {.ComCtlLevel = 2});
    EXPECT_TRUE(oldControls.BoxWidget(OptionBox::SingleClick)->isHidden());
    EXPECT_TRUE(oldControls.BoxWidget(OptionBox::UnderlineItems)->isHidden());
}

TEST(OptionsWindow, ApplyAndOkWriteTheLiveSettingsCancelDoesNot) {
    ProgramSettings live;
    live.Viewer.ShowStatusbar = true;
    live.Viewer.FaxQuality = 2;
    // Counts calls of the handler, which only the first block sets.
    int applied = 0;
    {
        OptionsWindow window(live, {});
        window.show();
        window.SetAppliedHandler([&] { ++applied; });
        // A freshly opened dialog has nothing pending, so Apply starts disabled.
        EXPECT_FALSE(window.ApplyButton()->isEnabled());
        Click(window, OptionBox::StatusBar);
        EXPECT_TRUE(window.ApplyButton()->isEnabled());
        // The click changes only the dialog's copy; live keeps true until Apply.
        EXPECT_TRUE(live.Viewer.ShowStatusbar);
        QTest::mouseClick(window.ApplyButton(), Qt::LeftButton);
        EXPECT_FALSE(live.Viewer.ShowStatusbar);
        EXPECT_FALSE(window.ApplyButton()->isEnabled());
        EXPECT_EQ(applied, 1);
    }
    {
        // Each block opens a new dialog on the same live settings, so this one starts from the
        // false that Apply wrote.
        OptionsWindow window(live, {});
        window.show();
        Click(window, OptionBox::StatusBar);
        QTest::mouseClick(window.CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(live.Viewer.ShowStatusbar);
    }
    {
        OptionsWindow window(live, {});
        window.show();
        Click(window, OptionBox::StatusBar);
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
        // OK writes the toggled value back, which turns it true again, and closes the dialog as
        // accepted.
        EXPECT_TRUE(live.Viewer.ShowStatusbar);
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
}
