#include "platform/Cursor.h"
#include "platform/ScriptedPrompts.h"

#include <gtest/gtest.h>

using namespace lumora::platform;

namespace {

// Four-button confirmation shared by the IgnorableConfirmation test; its button order is checked
// there through Text().
const Message GammaQuestion{.kind = MessageKind::Confirmation,
                            .text = "All viewed images will be modified and gamma adjusted;\n"
                                    "subsequent gamma adjustments will be cumulative.\n\n"
                                    "[Ignore] avoids this dialog (for experts).",
                            .buttons = {Button::Ok, Button::Cancel, Button::Ignore, Button::Help}};

} // namespace

TEST(ScriptedPrompts, AnswersInOrderAndRecordsEveryText) {
    // Fail mode: a prompt asked while no answer is queued throws instead of inventing a reply.
    ScriptedPrompts prompts(ScriptedPrompts::EmptyQueue::Fail);
    // Answers are taken strictly in this order, and each one must suit the kind of prompt that
    // takes it.
    prompts.Answer(Button::No)
        .AnswerText("pic")
        .AnswerOpen({"/p/a.jpg", "/p/b.png"}, 2)
        .AnswerFolder("/target/")
        .CancelDialog();

    EXPECT_EQ(prompts.Ask(MessageKind::Confirmation, "photo.jpg exists.\nOverwrite?",
                          {Button::Yes, Button::No, Button::Cancel}),
              Button::No);
    EXPECT_EQ(prompts.InputBox("Enter filename prefix for image sequence.", "e.g. pic", "x"),
              "pic");
    auto open = prompts.AskOpenFile({.title = "Add slide(s)",
                                     .filter = "All|*.*|JPEG|*.jpg",
                                     .initialFolder = "/p",
                                     .multiSelect = true});
    ASSERT_TRUE(open);
    EXPECT_EQ(open->paths, (std::vector<std::string>{"/p/a.jpg", "/p/b.png"}));
    EXPECT_EQ(open->filterIndex, 2);
    EXPECT_EQ(prompts.AskFolder({"Copy selected item(s)", "Select destination", "/"}), "/target/");
    EXPECT_EQ(prompts.AskSaveFile({.title = "Save Batch Commands"}), std::nullopt);
    prompts.Beep();
    // All five queued answers were taken.
    EXPECT_EQ(prompts.PendingAnswers(), 0u);
    EXPECT_EQ(prompts.Beeps(), 1);

    const auto& shown = prompts.Shown();
    // Six records: five dialogs plus the beep, which is recorded too.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].kind, PromptKind::Message);
    EXPECT_EQ(shown[0].messageKind, MessageKind::Confirmation);
    // The buttons were asked as Yes, No, Cancel; the set compares equal in any order.
    EXPECT_EQ(shown[0].buttons, (ButtonSet{Button::Cancel, Button::No, Button::Yes}));
    EXPECT_EQ(shown[1].caption, "Enter filename prefix for image sequence.");
    EXPECT_EQ(std::get<OpenFileRequest>(shown[2].request).initialFolder, "/p");
    EXPECT_EQ(shown[3].text, "Select destination");
    EXPECT_EQ(shown[4].answer, "(cancelled)");
    EXPECT_EQ(shown[5].kind, PromptKind::Beep);
    // MessageTexts lists only message prompts, not input boxes or file dialogs.
    EXPECT_EQ(prompts.MessageTexts(), std::vector<std::string>{"photo.jpg exists.\nOverwrite?"});
    // Describe escapes the newline as \n, lists the buttons and ends with "-> answer".
    EXPECT_EQ(Describe(shown[0]),
              "[Confirmation] photo.jpg exists.\\nOverwrite? (Yes, No, Cancel) -> No");
    // Paths picked in an open dialog are joined with "; ".
    EXPECT_EQ(Describe(shown[2]), "[open dialog] Add slide(s): -> /p/a.jpg; /p/b.png");
    EXPECT_TRUE(prompts.Mistakes().empty());
}

TEST(ScriptedPrompts, EmptyQueueAnswersAsEnterWouldByDefault) {
    ScriptedPrompts prompts;
    prompts.Error("Cannot open file.");
    // With the default empty-queue mode, an unanswered prompt takes the button Enter would press,
    // here OK.
    EXPECT_EQ(prompts.Last().answer, "OK");
    EXPECT_EQ(
        prompts.Ask(MessageKind::Confirmation, "q", {Button::Cancel, Button::No, Button::Yes}),
        Button::Yes);
    EXPECT_EQ(prompts.Ask(MessageKind::Confirmation, "q", {Button::Cancel, Button::Ok}),
              Button::Ok);
    // The input box returns its default text; file and folder dialogs return nullopt, as if
    // cancelled, and none of this counts as a mistake.
    EXPECT_EQ(prompts.InputBox("c", "p", "default"), "default");
    EXPECT_EQ(prompts.AskOpenFile({}), std::nullopt);
    EXPECT_EQ(prompts.AskSaveFile({}), std::nullopt);
    EXPECT_EQ(prompts.AskFolder({}), std::nullopt);
    EXPECT_TRUE(prompts.Mistakes().empty());
}

TEST(ScriptedPrompts, MistakesFailLoudly) {
    ScriptedPrompts prompts(ScriptedPrompts::EmptyQueue::Fail);
    // Nothing is queued, so the warning itself is the mistake.
    EXPECT_THROW(prompts.Warning("unexpected"), EUnexpectedPrompt);
    prompts.Answer(Button::Yes);
    // Yes is not one of the offered buttons.
    EXPECT_THROW(prompts.Ask(MessageKind::Confirmation, "q", {Button::Ok, Button::Cancel}),
                 EUnexpectedPrompt);
    prompts.Answer(Button::Ok);
    // A button answer cannot answer an input box; next, a text answer cannot answer a folder
    // dialog.
    EXPECT_THROW(prompts.InputBox("c", "p"), EUnexpectedPrompt);
    prompts.AnswerText("text");
    EXPECT_THROW(prompts.AskFolder({}), EUnexpectedPrompt);
    prompts.AnswerOpen({"/a", "/b"});
    // Two paths for a dialog without multiSelect is a mistake; that makes five recorded so far.
    EXPECT_THROW(prompts.AskOpenFile({.title = "single"}), EUnexpectedPrompt);
    EXPECT_EQ(prompts.Mistakes().size(), 5u);
    // Wrong answers are mistakes even when defaults are allowed.
    prompts.SetWhenEmpty(ScriptedPrompts::EmptyQueue::DefaultAnswer);
    prompts.Answer(Button::Retry);
    EXPECT_THROW(prompts.Error("e"), EUnexpectedPrompt);
    EXPECT_EQ(prompts.Mistakes().size(), 6u);
}

TEST(ScriptedPrompts, SaveDialogReportsTheChosenEntryAndKeepsUnsetValues) {
    ScriptedPrompts prompts(ScriptedPrompts::EmptyQueue::Fail);
    IgnorableConfirmation ignorable;
    SaveFileRequest request{.title = "Save as",
                            .filter = "BMP|*.bmp|TIFF deflate|*.tif",
                            .defaultExtension = "bmp",
                            .fileName = "photo",
                            .quality = 75,
                            .progressive = true};
    std::vector<int> changes;
    // Fires when the scripted answer picks a different filter entry; entry 2 raises an ignorable
    // warning through the same prompts.
    request.typeChanged = [&](int entry) {
        changes.push_back(entry);
        if (entry == 2)
            ignorable.Ask(prompts, "tiff-deflate",
                          {.kind = MessageKind::Warning,
                           .text = "TIFF warning",
                           .buttons = {Button::Ok, Button::Ignore}});
    };
    // The first answer sets only path and entry 2, so quality 75 and progressive come from the
    // request. Ignore answers the warning shown from typeChanged.
    prompts.AnswerSave("/p/photo.tif", 2).Answer(Button::Ignore);
    // Entry 0 keeps the request's entry (2 on the second call), while quality 20 and progressive
    // false override the request.
    prompts.AnswerSave({"/p/photo2.tif", 0, 20, false});
    auto first = prompts.AskSaveFile(request);
    request.filterIndex = 2;
    auto second = prompts.AskSaveFile(request);

    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filterIndex, 2);
    EXPECT_EQ(first->quality, 75);
    EXPECT_TRUE(first->progressive);
    EXPECT_EQ(second->filterIndex, 2);
    EXPECT_EQ(second->quality, 20);
    EXPECT_FALSE(second->progressive);
    EXPECT_EQ(changes, std::vector<int>{2}); // keeping the entry is no change
    // The records are the save dialog, the warning shown from typeChanged, then the second save
    // dialog.
    ASSERT_EQ(prompts.Shown().size(), 3u);
    EXPECT_EQ(prompts.Shown()[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(prompts.Shown()[1].text, "TIFF warning");
}

TEST(IgnorableConfirmation, IgnoreSwitchesTheQuestionOffForTheRun) {
    ScriptedPrompts prompts(ScriptedPrompts::EmptyQueue::Fail);
    IgnorableConfirmation confirmations;
    prompts.Answer(Button::Ok).Answer(Button::Ignore).Answer(Button::Cancel);
    // Ok is an ordinary answer, and the next call shows the question again.
    EXPECT_EQ(confirmations.Ask(prompts, "gamma", GammaQuestion), Button::Ok);
    EXPECT_EQ(confirmations.Ask(prompts, "gamma", GammaQuestion), Button::Ignore);
    // After Ignore for "gamma", the question is answered Ignore without being shown or taking an
    // answer from the queue.
    EXPECT_EQ(confirmations.Ask(prompts, "gamma", GammaQuestion), Button::Ignore); // not shown
    // Dismissal is per key, so "other" is still shown and takes Cancel.
    EXPECT_EQ(confirmations.Ask(prompts, "other", GammaQuestion), Button::Cancel);
    EXPECT_EQ(prompts.Shown().size(), 3u);
    EXPECT_TRUE(confirmations.Dismissed("gamma"));
    EXPECT_FALSE(confirmations.Dismissed("other"));
    // Text lists the buttons comma-separated, with "OK" for Button::Ok.
    EXPECT_EQ(prompts.Shown()[0].buttons.Text(), "OK, Cancel, Ignore, Help");
}

TEST(Prompts, FileFiltersSplitIntoEntries) {
    struct Case {
        std::string filter;
        std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    } cases[] = {
        {"SSQ (Slide Sequence Slideshow)|*.ssq|*.* (All files)|*.*",
         {{"SSQ (Slide Sequence Slideshow)", {"*.ssq"}}, {"*.* (All files)", {"*.*"}}}},
        {"Supported formats|*.bxc;*.ssq;*.bxp|BXP|*.bxp",
         {{"Supported formats", {"*.bxc", "*.ssq", "*.bxp"}}, {"BXP", {"*.bxp"}}}},
        {"Dangling name", {}},
        {"", {}},
        {"Empty||Next|;*.a;", {{"Empty", {}}, {"Next", {"*.a"}}}},
    };
    for (const auto& c : cases) {
        auto filters = ParseFileFilter(c.filter);
        ASSERT_EQ(filters.size(), c.entries.size()) << c.filter;
        for (size_t i = 0; i < filters.size(); ++i) {
            EXPECT_EQ(filters[i].name, c.entries[i].first);
            EXPECT_EQ(filters[i].patterns, c.entries[i].second);
        }
    }
}

TEST(BusyCursor, RestoresWhatWasShownAlsoOnFailure) {
    HeadlessCursor cursor;
    try {
        BusyCursor outer(cursor);
        {
            // Busy states nest: leaving the inner guard keeps the cursor busy while the outer one
            // lives.
            BusyCursor inner(cursor);
            EXPECT_TRUE(cursor.IsBusy());
        }
        EXPECT_TRUE(cursor.IsBusy()); // the outer operation still runs
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    // Unwinding from the exception destroys the outer guard, which clears the busy state.
    EXPECT_FALSE(cursor.IsBusy());
}
