/*
 * Runs QtPrompts' modal dialogs under test: message boxes, the text input box, and the save and
 * open file dialogs. Each test first gives WhenModal a callback that receives the dialog widget
 * once it is shown, inspects or edits its children by object name and closes it. The QtPrompts
 * call that opened the dialog blocks meanwhile and then returns the user's choice. The callback
 * has to be queued before the call, since the call does not return until its dialog is closed.
 */
#include "platform/qt/QtPrompts.h"

#include "UiTestSupport.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <fstream>

using namespace lumora::platform;
using lumora::test::ClickChild;
using lumora::test::WhenModal;

namespace {

// Orders the box's push buttons by their left edge in box coordinates, giving their object names
// left to right as a user sees them; mapTo is needed because a button's own position is relative
// to its parent, which need not be the box.
std::vector<std::string> ButtonNamesInOrder(QWidget* box) {
    std::vector<std::pair<int, std::string>> found;
    for (auto* b : box->findChildren<QPushButton*>())
        found.emplace_back(b->mapTo(box, QPoint(0, 0)).x(), b->objectName().toStdString());
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found)
        names.push_back(f.second);
    return names;
}

} // namespace

TEST(QtPrompts, MessageShowsTheAskedButtonsInOrderAndReturnsTheClickedOne) {
    struct Case {
        ButtonSet buttons;
        Button click;
    };
    // The third case lists Cancel first, so the box must keep the asked order rather than a fixed
    // one.
    const Case cases[] = {
        {{Button::Ok}, Button::Ok},
        {{Button::Yes, Button::No, Button::Cancel}, Button::No},
        {{Button::Cancel, Button::Yes, Button::No}, Button::Cancel},
        {{Button::Ok, Button::Ignore}, Button::Ignore},
        {{Button::Yes, Button::No, Button::Help}, Button::Help},
        {{Button::Abort, Button::Retry, Button::Ignore}, Button::Retry},
    };
    QtPrompts prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons.Text());
        std::vector<std::string> shown;
        QString text, title;
        WhenModal([&](QWidget* box) {
            shown = ButtonNamesInOrder(box);
            text = box->findChild<QLabel*>("text")->text();
            title = box->windowTitle();
            // Buttons are found by the object names QtPrompts gives them, so the click does not
            // depend on captions.
            ClickChild(box, QtPrompts::ButtonObjectName(c.click).c_str());
        });
        Button pressed = prompts.ShowMessage(
            {.kind = MessageKind::Warning, .text = "Line one\nLine two", .buttons = c.buttons});
        EXPECT_EQ(pressed, c.click);
        std::vector<std::string> expected;
        // The expected layout is the order the ButtonSet lists its buttons in, e.g. Cancel, Yes,
        // No for the third case.
        for (Button b : c.buttons.List())
            expected.push_back(QtPrompts::ButtonObjectName(b));
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(text, "Line one\nLine two");
        EXPECT_EQ(title, "Warning");
    }
}

TEST(QtPrompts, EscapeMeansCancelOrNoAndHelpWithAPageKeepsTheBoxOpen) {
    QtPrompts prompts;
    // Escape maps to Cancel when the box has one and to No when it does not.
    WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(
        prompts.ShowMessage({.text = "?", .buttons = {Button::Yes, Button::No, Button::Cancel}}),
        Button::Cancel);
    WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(prompts.ShowMessage({.text = "?", .buttons = {Button::Yes, Button::No}}), Button::No);

    std::vector<int> pages;
    prompts.SetHelpHandler([&](int page) { pages.push_back(page); });
    // Clicking Help must call the help handler with the message's helpContext and leave the box
    // open, so OK is still there to close it.
    WhenModal([](QWidget* box) {
        ClickChild(box, "buttonHelp");
        EXPECT_TRUE(box->isVisible());
        ClickChild(box, "buttonOK");
    });
    EXPECT_EQ(prompts.ShowMessage(
                  {.text = "?", .buttons = {Button::Ok, Button::Help}, .helpContext = 42}),
              Button::Ok);
    // One call with page 42 shows Help reached the handler exactly once.
    EXPECT_EQ(pages, std::vector<int>{42});
}

TEST(QtPrompts, InputBoxReturnsTheTextOrNothingWhenCancelled) {
    QtPrompts prompts;
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->textValue(), "old");
        dialog->setTextValue("new name");
        static_cast<QDialog*>(dialog)->accept();
    });
    // Accepting returns the edited text; rejecting returns nullopt, not the old text.
    EXPECT_EQ(prompts.InputBox("Rename", "Name:", "old"), std::optional<std::string>("new name"));
    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(prompts.InputBox("Rename", "Name:", "old"), std::nullopt);
}

TEST(QtPrompts, SaveDialogShowsEachEntrysControlsAndReportsTheChoice) {
    lumora::test::TempDir dir;
    QtPrompts prompts;
    std::vector<int> changes;
    // The filter holds description and pattern pairs separated by "|", and filterIndex counts them
    // from 1, so combo entry 0 is index 1 (BMP) and entry 2 is index 3 (JPG).
    SaveFileRequest request{
        .title = "Save Image As",
        .filter = "BMP (Windows Bitmap)|*.bmp|PNG (Portable Network Graphics)|*.png|"
                  "JPG (JPEG 24-bit color)|*.jpg",
        .filterIndex = 1,
        .defaultExtension = "bmp",
        .initialFolder = dir.Path(),
        .fileName = "photo",
        .quality = 60,
        .controlsFor =
            [](int index) {
                // Index 1 gets neither control, index 2 only the progressive box and index 3 both,
                // which the seen checks below expect.
                return SaveControls{.quality = index == 3, .progressive = index >= 2};
            },
        .typeChanged = [&](int index) { changes.push_back(index); },
    };
    struct Seen {
        bool quality, progressive;
    };
    std::vector<Seen> seen;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Save Image As");
        auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
        // The extra controls are found by the names QtPrompts publishes for them.
        auto* quality = dialog->findChild<QSlider*>(QtPrompts::QualitySliderName);
        auto* progressive = dialog->findChild<QCheckBox*>(QtPrompts::ProgressiveBoxName);
        ASSERT_TRUE(combo && quality && progressive);
        EXPECT_EQ(quality->value(), 60);
        for (int i = 0; i < 3; ++i) {
            // setCurrentIndex alone emits only currentIndexChanged, not the activated signals a
            // user's pick sends.
            combo->setCurrentIndex(i);
            // What a user's choice in the list sends.
            emit combo->activated(i);
            emit combo->textActivated(combo->itemText(i));
            // Records which controls show after each pick, in combo order.
            seen.push_back({!quality->isHidden(), !progressive->isHidden()});
        }
        quality->setValue(85);
        progressive->setChecked(true);
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("out.jpg");
        static_cast<QDialog*>(dialog)->accept(); // validates as the Save button does
    });
    auto result = prompts.AskSaveFile(request);
    ASSERT_TRUE(result);
    // Combo entry 2 plus one gives filter index 3.
    EXPECT_EQ(result->filterIndex, 3);
    EXPECT_EQ(result->quality, 85);
    EXPECT_TRUE(result->progressive);
    EXPECT_EQ(result->path, dir.File("out.jpg"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].quality || seen[0].progressive);
    EXPECT_TRUE(!seen[1].quality && seen[1].progressive);
    EXPECT_TRUE(seen[2].quality && seen[2].progressive);
    // Picking the entry already chosen (1) is no change.
    EXPECT_EQ(changes, (std::vector<int>{2, 3}));
}

TEST(QtPrompts, OpenDialogReturnsSeveralFilesAndTheFilterIndex) {
    lumora::test::TempDir dir;
    for (const char* name : {"a.png", "b.png"})
        std::ofstream(dir.File(name)) << "x";
    QtPrompts prompts;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Filter index 2 selects the second pair, shown in Qt's "description (pattern)" form.
        EXPECT_EQ(dialog->selectedNameFilter(), "PNG (*.png)");
        // Several names are typed as quoted strings separated by a space.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.png\" \"b.png\"");
        static_cast<QDialog*>(dialog)->accept(); // validates as the Open button does
    });
    auto result = prompts.AskOpenFile({.title = "Open",
                                       .filter = "All|*.*|PNG|*.png",
                                       .filterIndex = 2,
                                       .initialFolder = dir.Path(),
                                       .multiSelect = true});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->filterIndex, 2);
    EXPECT_EQ(result->paths, (std::vector<std::string>{dir.File("a.png"), dir.File("b.png")}));
}
