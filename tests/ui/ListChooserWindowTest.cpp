/*
 * Tests the list chooser window through ShowListChooser, whose mode argument decides what is
 * returned: a row index, the chosen entries, flags, or an edited bookmark list. Each call shows
 * the window modally, so every scenario first queues a WhenModal callback that clicks rows and
 * buttons, found by their object names. One ListChooserWindow is reused across the calls in a
 * test.
 */
#include "viewer/ui/ListChooserWindow.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::ClickChild;
using lumora::test::WhenModal;

namespace {

// Finds the list view by the object name the window gives it.
QListView* ListOf(QWidget* window) {
    return window->findChild<QListView*>(ListChooserWindow::ListName);
}

// Clicks row of the list, with modifiers (Ctrl for "(un)select one more").
void ClickRow(QWidget* window, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QListView* view = ListOf(window);
    // Clicks the centre of the row's cell inside the viewport, where item clicks are handled.
    QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// Makes n distinct paths, "/pictures/p0.jpg" to "/pictures/p{n-1}.jpg".
std::vector<std::string> Items(int n) {
    std::vector<std::string> items;
    for (int i = 0; i < n; ++i)
        items.push_back("/pictures/p" + std::to_string(i) + ".jpg");
    return items;
}

} // namespace

TEST(ListChooserWindow, ReturnsWhatItsModeSays) {
    ListChooserWindow window;

    // Single choice: the clicked row's position; the window shows the count.
    std::vector<std::string> list = Items(5);
    QString status, title;
    WhenModal([&](QWidget* w) {
        status = w->findChild<QLabel*>(ListChooserWindow::StatusName)->text();
        title = w->windowTitle();
        ClickRow(w, 3);
        ClickChild(w, ListChooserWindow::OkName);
    });
    // Mode 1 returns the clicked row.
    EXPECT_EQ(ShowListChooser(window, 1, "Pick one", list), 3);
    EXPECT_EQ(status, "5 item(s)");
    EXPECT_EQ(title, "Pick one");

    // Batch mode: the Ctrl-clicked entries in list order; the list itself stays.
    std::vector<std::string> chosen;
    WhenModal([&](QWidget* w) {
        ClickRow(w, 4);
        // Ctrl-clicks add rows 1 and 2 to row 4, which is already selected.
        ClickRow(w, 1, Qt::ControlModifier);
        ClickRow(w, 2, Qt::ControlModifier);
        ClickChild(w, ListChooserWindow::OkName);
    });
    EXPECT_EQ(ShowListChooser(window, ListChooserBatchMode, "Batch", list, -1, {.chosen = &chosen}),
              0);
    // Entries come back in list order (1, 2, 4), not in click order.
    EXPECT_EQ(chosen, (std::vector<std::string>{list[1], list[2], list[4]}));
    EXPECT_EQ(list, Items(5));

    // Flags mode after "Cl&ear" and one click.
    std::vector<bool> flags;
    WhenModal([&](QWidget* w) {
        // Clear empties the selection before row 0 is Ctrl-clicked.
        ClickChild(w, ListChooserWindow::ClearName);
        ClickRow(w, 0, Qt::ControlModifier);
        ClickChild(w, ListChooserWindow::OkName);
    });
    EXPECT_EQ(ShowListChooser(window, 0, "Flags", list, 2, {.flags = &flags}), 0);
    // One flag per list entry, set only for row 0.
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false, false, false}));

    // Cancel: -1 and nothing changes, whatever was done in the window.
    WhenModal([&](QWidget* w) {
        ClickRow(w, 0);
        ClickChild(w, ListChooserWindow::CancelName);
    });
    EXPECT_EQ(ShowListChooser(window, ListChooserBookmarkMode, "Bookmarked Files", list, 1), -1);
    // Cancel leaves the list untouched even in bookmark mode, where entries can be removed.
    EXPECT_EQ(list, Items(5));
}

TEST(ListChooserWindow, BookmarkModeStartsOnTheCurrentEntryAndRemovesSelectedEntries) {
    ListChooserWindow window;
    std::vector<std::string> list = Items(6);
    bool popupInBatchMode = true;
    WhenModal([&](QWidget* w) {
        // The remove action exists only in bookmark mode; in batch mode it is not found.
        popupInBatchMode = w->findChild<QAction*>(ListChooserWindow::RemoveActionName) != nullptr;
        ClickChild(w, ListChooserWindow::CancelName);
    });
    ShowListChooser(window, ListChooserBatchMode, "Batch", list);
    EXPECT_FALSE(popupInBatchMode);

    int startRow = -1;
    QString status;
    WhenModal([&](QWidget* w) {
        // The current row is the start index that was passed in, which is 2.
        startRow = ListOf(w)->currentIndex().row();
        ClickRow(w, 0, Qt::ControlModifier); // rows 0 and 2 now
        // Removes p0 and p2, leaving p1, p3, p4 and p5, so the status shows 4 items.
        w->findChild<QAction*>(ListChooserWindow::RemoveActionName)->trigger();
        status = w->findChild<QLabel*>(ListChooserWindow::StatusName)->text();
        // After the removal, row 2 holds p4.
        ClickRow(w, 2); // "p4" after the removal
        ClickChild(w, ListChooserWindow::OkName);
    });
    int result = ShowListChooser(window, ListChooserBookmarkMode, "Bookmarked Files", list, 2);
    EXPECT_EQ(startRow, 2);
    EXPECT_EQ(status, "4 item(s)");
    EXPECT_EQ(list, (std::vector<std::string>{"/pictures/p1.jpg", "/pictures/p3.jpg",
                                              "/pictures/p4.jpg", "/pictures/p5.jpg"}));
    // The result is the row clicked in the shortened list.
    EXPECT_EQ(result, 2);
    // The list keeps at least ListChooserBookmarkCapacity of reserved capacity after the removal.
    EXPECT_GE(list.capacity(), ListChooserBookmarkCapacity);
}
