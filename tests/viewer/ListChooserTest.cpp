/*
 * Tests ShowListChooser and the TListChooser model behind it. A scripted UI picks rows or runs
 * callbacks on the chooser. The mode decides whether the result is a row index, chosen items
 * copied to a result list, or an edited list written back. Cancelling leaves every caller list as
 * it was. Only modes from 400 up have a pop-up menu that can remove items.
 */
#include "viewer/ListChooser.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

using Strings = std::vector<std::string>;

TEST(ListChooserTest, OutcomeByMode) {
    const Strings items{"a", "b", "c", "d"};
    struct Case {
        int mode;
        std::vector<size_t> rows;
        int result;
        Strings list;   // the caller's list afterwards
        Strings chosen; // the caller's result list afterwards
    } cases[] = {
        {1, {2}, 2, items, {}},
        {2, {3, 1}, 0, items, {"b", "d"}},
        {200, {0, 2, 3}, 0, items, {"a", "c", "d"}},
        {400, {1}, 0, items, {"b"}},
        {401, {0, 2}, 2, items, {}},
        {409, {}, 0, items, {}},
        {410, {1, 3}, 3, items, {}},
        {4000, {0}, 0, items, {}},
    };
    for (const auto& c : cases) {
        Strings list = items, chosen;
        ScriptedListChooser ui;
        ui.ChooseRows(c.rows);
        // In modes 1, 401 and 410 the result equals the last scripted row and nothing is copied.
        // In modes 2, 200 and 400 the chosen items come back in list order with result 0: rows 3
        // and 1 give b and d.
        int result = ShowListChooser(ui, c.mode, "T", list, -1, {.chosen = &chosen});
        EXPECT_EQ(result, c.result) << "mode " << c.mode;
        EXPECT_EQ(list, c.list) << "mode " << c.mode;
        EXPECT_EQ(chosen, c.chosen) << "mode " << c.mode;
    }
}

TEST(ListChooserTest, CancelReturnsMinusOneAndTouchesNothing) {
    for (int mode : {-3, 0, 1, 2, 200, 400, 405, 410}) {
        Strings list{"a", "b"}, chosen{"kept"};
        std::vector<bool> flags{true};
        ScriptedListChooser ui;
        // The callback empties the chooser and then cancels. The caller's lists stay as given, so
        // edits stay inside the chooser until it is accepted.
        ui.Then([](TListChooser& c) {
            c.SelectAll();
            c.RemoveSelected();
            return false;
        });
        EXPECT_EQ(ShowListChooser(ui, mode, "T", list, 0, {.chosen = &chosen, .flags = &flags}), -1)
            << mode;
        EXPECT_EQ(list, (Strings{"a", "b"})) << mode;
        EXPECT_EQ(chosen, Strings{"kept"}) << mode;
        EXPECT_EQ(flags, std::vector<bool>{true}) << mode;
    }
}

TEST(ListChooserTest, EditedListReplacesCallersListOnlyFromMode401) {
    // After the removal, clicking row 1 again focuses what was "c". Each call to ShowListChooser
    // takes the next queued callback.
    auto removeSecond = [](TListChooser& c) {
        c.Click(1);
        c.RemoveSelected();
        c.Click(1);
        return true;
    };
    Strings secondary{"a", "b", "c"};
    ScriptedListChooser ui;
    ui.Then(removeSecond).Then(removeSecond).Then(removeSecond);
    EXPECT_EQ(ShowListChooser(ui, 405, "T", secondary), 1);
    EXPECT_EQ(secondary, (Strings{"a", "c"}));

    Strings bookmarks{"a", "b", "c"};
    // Shrinking first shows that accepting in bookmark mode reserves at least
    // ListChooserBookmarkCapacity.
    bookmarks.shrink_to_fit();
    EXPECT_EQ(ShowListChooser(ui, ListChooserBookmarkMode, "T", bookmarks), 1);
    EXPECT_EQ(bookmarks, (Strings{"a", "c"}));
    EXPECT_GE(bookmarks.capacity(), ListChooserBookmarkCapacity);

    // Below 400 there is no pop-up menu, so nothing can be removed.
    Strings batch{"a", "b", "c"}, chosen;
    // In mode 200 RemoveSelected removes nothing, so "b" stays selected and is returned as the
    // choice.
    EXPECT_EQ(ShowListChooser(ui, 200, "T", batch, -1, {.chosen = &chosen}), 0);
    EXPECT_EQ(batch, (Strings{"a", "b", "c"}));
    EXPECT_EQ(chosen, Strings{"b"});
}

TEST(ListChooserTest, ModelTextsSelectionAndFlags) {
    TListChooser chooser(0, "Pick", {"x", "y", "z"});
    EXPECT_EQ(chooser.StatusText(), "3 item(s)");
    EXPECT_FALSE(chooser.HasPopupMenu());
    EXPECT_TRUE(TListChooser(400, "", {}).HasPopupMenu());
    EXPECT_EQ(TListChooser(0, "", {}).StatusText(), "0 item(s)");

    // Click selects row 2. Ctrl-clicking 0 adds it, and ctrl-clicking 2 turns it off but keeps the
    // focus there, leaving the selection {0} with focus on row 2.
    chooser.Click(2);
    chooser.CtrlClick(0);
    chooser.CtrlClick(2);
    chooser.CtrlClick(7); // outside the list: ignored
    EXPECT_EQ(chooser.SelectedRows(), std::vector<size_t>{0});
    EXPECT_EQ(chooser.FocusRow(), 2);
    std::vector<bool> flags;
    // flags gets one entry per item, true where the row is selected.
    EXPECT_EQ(chooser.Finish(true, nullptr, nullptr, &flags), 0);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));

    // Single choice: the focused selected row; nothing selected is no choice.
    TListChooser single(1, "", {"x", "y", "z"});
    single.Click(1);
    single.ClearSelection();
    EXPECT_EQ(single.Finish(true, nullptr, nullptr, nullptr), -1);
}

TEST(ListChooserTest, InitialRowStartsSelected) {
    Strings list{"a", "b", "c"};
    ScriptedListChooser ui;
    // Accepting without any change keeps the starting row 2 as the single choice.
    ui.Then([](TListChooser&) { return true; });
    EXPECT_EQ(ShowListChooser(ui, 1, "Bookmarked Files", list, 2), 2);
    ASSERT_EQ(ui.ShownChoosers().size(), 1u);
    EXPECT_EQ(ui.ShownChoosers()[0].selectedAtStart, std::vector<size_t>{2});
    EXPECT_EQ(ui.ShownChoosers()[0].title, "Bookmarked Files");
}

} // namespace
} // namespace lumora
