/*
 * Exercises TBookmarkList against a FakeHost that plays the viewer, plus ScriptedPrompts and a
 * ScriptedListChooser that answer dialogs from queues. Each test works in a temporary folder of
 * real files, so existence checks, sorting, recycling, copying and loading act on the file system.
 * XDG_DATA_HOME points into that folder, so recycled files land in its Trash. The host's
 * OpenCurrentFile calls back into the list's UpdateHistory, so opening a file records it the way
 * the viewer would. The tests then compare entries, current index, path box text, controls and the
 * host's counters.
 */
#include "viewer/BookmarkList.h"

#include "platform/PlatformTestEnv.h"
#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace lumora {
namespace {

using platform::Button;
using platform::ScriptedPrompts;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;
using namespace std::string_literals;

// The viewer as the list sees it: opening a file that exists succeeds and
// records it, like the real open path.
class FakeHost : public BookmarkHost {
public:
    // Set in SetUp. While it is null, OpenCurrentFile opens without recording anything in a list.
    TBookmarkList* list = nullptr;
    std::string current;
    // Every path OpenCurrentFile was asked for, in order, including paths that fail to open.
    Strings opened;
    int viewClears = 0;
    int mediaStops = 0;
    // Returned by ViewerVisible. View shows no chooser while this is false.
    bool visible = true;
    std::vector<PathBoxKey> keys;
    Strings explorerFolders;
    // Each counts the calls to the host method of the same name, so a test can check how often the
    // list asked for that work.
    int explorerChanged = 0, explorerRefreshed = 0, explorerStopped = 0, slideshows = 0;
    Strings album;

    bool walk = false;
    Strings broken; // files that fail to open: the current file goes back
    // The last file that opened; a file in broken puts current back to this value.
    std::string shown;

    std::string CurrentFile() const override { return current; }
    void SetCurrentFile(const std::string& path) override { current = path; }
    // The open fails before UpdateHistory is reached, so a broken file is never recorded and
    // current reverts to the previous picture.
    void OpenCurrentFile() override {
        opened.push_back(current);
        if (std::find(broken.begin(), broken.end(), current) != broken.end()) {
            current = shown;
            return;
        }
        shown = current;
        if (list) list->UpdateHistory(true);
    }
    bool WalkFolder() const override { return walk; }
    // Only a lowercase ".jpg" suffix after at least one other character counts, so "notes.txt" and
    // "beta.JPG" are not pictures, while ".hidden.jpg" is.
    bool IsPicture(const std::string& path) const override {
        return path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    }
    void ClearView() override { ++viewClears; }
    bool ViewerVisible() const override { return visible; }
    void StopMedia() override { ++mediaStops; }
    void SendKeyToPathBox(PathBoxKey key) override { keys.push_back(key); }
    void StopExplorerWork() override { ++explorerStopped; }
    void MarkExplorerFolderChanged() override { ++explorerChanged; }
    void RefreshExplorerIfVisible() override { ++explorerRefreshed; }
    void ShowExplorerFolder(const std::string& folder) override {
        explorerFolders.push_back(folder);
    }
    void RunSlideshow() override { ++slideshows; }
    void ShowAlbum(const Strings& paths) override { album = paths; }
};

// The members are built in declaration order, and the list needs host, prompts and chooser to
// exist first. Because prompts use EmptyQueue::Fail, any dialog a test did not queue an answer for
// fails the test.
struct BookmarkListTest : ::testing::Test {
    test::TempDir dir;
    test::ScopedEnv dataHome{"XDG_DATA_HOME", dir.Path() + "/data"};
    ScriptedPrompts prompts{ScriptedPrompts::EmptyQueue::Fail};
    ScriptedListChooser chooser;
    FakeHost host;
    TBookmarkList list{host, prompts, chooser};

    // Wiring the host to the list makes Open and the list's own navigation record opened files
    // into this list.
    void SetUp() override { host.list = &list; }

    // Creates a file in the test folder and returns its path.
    std::string Make(const std::string& name, const std::string& content = "x") {
        std::string path = dir.File(name);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A list of existing files, with the viewer showing entry index.
    Strings Fill(int count, int index = 0) {
        Strings paths;
        for (int i = 0; i < count; ++i)
            paths.push_back(Make("f" + std::to_string(i) + ".jpg"));
        list.AddEntries(paths);
        // Each Next opens the next entry through the host; reopening a listed file leaves the list
        // as it is.
        while (list.CurrentIndex() < index)
            list.Next();
        host.opened.clear();
        host.current = paths[size_t(index)];
        return paths;
    }
    // Goes through the host's open path, so the file is recorded unless it is broken or recording
    // is suppressed.
    void Open(const std::string& path) {
        host.current = path;
        host.OpenCurrentFile();
    }
};

// With entries a, b, c, recording /n at index 1 gives a, b, n, c with index 2. At index 0 the new
// file goes in front. Recording the entry already current changes nothing.
TEST_F(BookmarkListTest, RecordingPutsNewFileInFrontOfFirstEntryElseAfterCurrent) {
    struct Case {
        Strings before;
        int index;
        std::string file;
        Strings after;
        int indexAfter;
    } cases[] = {
        {{}, 0, "/n", {"/n"}, 0},
        {{"/a", "/b", "/c"}, 0, "/n", {"/n", "/a", "/b", "/c"}, 0},
        {{"/a", "/b", "/c"}, 1, "/n", {"/a", "/b", "/n", "/c"}, 2},
        {{"/a", "/b", "/c"}, 2, "/n", {"/a", "/b", "/c", "/n"}, 3},
        {{"/a", "/b", "/c"}, 1, "/b", {"/a", "/b", "/c"}, 1},
        // Names differing only in case are different files here.
        {{"/a", "/B", "/c"}, 1, "/b", {"/a", "/B", "/b", "/c"}, 2},
    };
    // Each case builds its own host, prompts, chooser and list, so no state carries over from the
    // case before.
    for (const auto& c : cases) {
        FakeHost h;
        ScriptedPrompts p{ScriptedPrompts::EmptyQueue::Fail};
        ScriptedListChooser pick;
        TBookmarkList l{h, p, pick};
        h.list = &l;
        l.AddEntries(c.before);
        // The chooser picks the row and View jumps to it. Current is set to that entry first so
        // the open matches the chosen entry.
        if (c.index > 0) { // go to the entry through the chooser
            pick.ChooseRows({size_t(c.index)});
            h.current = c.before[size_t(c.index)];
            l.View();
        }
        ASSERT_EQ(l.CurrentIndex(), c.index);
        h.current = c.file;
        // Called directly rather than through the host, so only the recording rule is exercised.
        l.UpdateHistory(true);
        EXPECT_EQ(l.Entries(), c.after) << c.file << " at " << c.index;
        EXPECT_EQ(l.CurrentIndex(), c.indexAfter) << c.file << " at " << c.index;
        EXPECT_EQ(l.PathBoxText(), c.after[size_t(c.indexAfter)]);
    }
}

// The open still goes through the host, but the list gains no entry and the path box stays empty.
TEST_F(BookmarkListTest, SuppressedRecordingLeavesListAlone) {
    list.SuppressRecording = true;
    Open(Make("a.jpg"));
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(list.PathBoxText(), "");
}

// From index 0: Previous wraps to 2, Next wraps to 0, Last goes to 2, First to 0 and Next to 1.
// Each move opens its entry, which gives the five opened paths in that order.
TEST_F(BookmarkListTest, NavigationWrapsAround) {
    Strings p = Fill(3);
    list.Previous();
    EXPECT_EQ(list.CurrentIndex(), 2);
    list.Next();
    EXPECT_EQ(list.CurrentIndex(), 0);
    list.Last();
    EXPECT_EQ(list.CurrentIndex(), 2);
    list.First();
    list.Next();
    EXPECT_EQ(host.opened, (Strings{p[2], p[0], p[2], p[0], p[1]}));
    EXPECT_EQ(host.current, p[1]);
    EXPECT_EQ(list.PathBoxText(), p[1]);
    EXPECT_EQ(list.Entries(), p);
}

// With one entry and no folder walk, neither direction opens anything.
TEST_F(BookmarkListTest, NextAndPreviousDoNothingWithOneEntry) {
    Fill(1);
    list.Next();
    list.Previous();
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(list.Count(), 1u);
}

// The walk folder holds photo10, photo3, photo1 and photo2, a text file and a hidden picture.
// Opening photo2 with the walk on leaves a one-entry list. The walk order seen in the tests is
// photo1, photo2, photo3, photo10, so the numbers compare as numbers.
struct FolderWalkListTest : BookmarkListTest {
    std::string folder;
    std::string Photo(int n) { return folder + "photo" + std::to_string(n) + ".jpg"; }
    Strings Names() const {
        Strings names;
        for (const std::string& e : list.Entries())
            names.push_back(e.substr(e.find_last_of('/') + 1));
        return names;
    }
    void SetUp() override {
        BookmarkListTest::SetUp();
        for (int n : {10, 3, 1, 2})
            Make("walk/photo" + std::to_string(n) + ".jpg");
        Make("walk/notes.txt");
        Make("walk/.hidden.jpg");
        // The folder keeps its trailing '/', so Photo can append a file name directly.
        folder = dir.File("walk/");
        host.walk = true;
        Open(Photo(2));
    }
};

// Each Next appends the newly shown picture after the current one. After photo10 the walk wraps to
// photo1, skipping .hidden.jpg. Reaching photo2, which is already listed, only moves the index to
// 0. Previous then wraps to index 3.
TEST_F(FolderWalkListTest, OnePictureWalksItsFolderAddingWhatIsShown) {
    EXPECT_TRUE(list.Controls().nextButton); // one entry, yet Next can step
    list.Next();
    list.Next();
    EXPECT_EQ(Names(), (Strings{"photo2.jpg", "photo3.jpg", "photo10.jpg"}));
    EXPECT_EQ(list.PathBoxText(), Photo(10));
    list.Next(); // round to the first
    EXPECT_EQ(Names(), (Strings{"photo2.jpg", "photo3.jpg", "photo10.jpg", "photo1.jpg"}));
    list.Next(); // photo2 is listed already: the list stays as it is
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(host.current, Photo(2));
    EXPECT_EQ(list.CurrentIndex(), 0);
    list.Previous();
    EXPECT_EQ(host.current, Photo(1));
    EXPECT_EQ(list.CurrentIndex(), 3);
}

// Walking back inserts the earlier picture in front of the current one, so the index stays 0.
// Wrapping from photo1 lands on photo10, which is inserted in front as well.
TEST_F(FolderWalkListTest, GoingBackPutsThePictureBeforeTheCurrentOne) {
    list.Previous();
    EXPECT_EQ(Names(), (Strings{"photo1.jpg", "photo2.jpg"}));
    EXPECT_EQ(list.CurrentIndex(), 0);
    list.Previous(); // round to the last
    EXPECT_EQ(Names(), (Strings{"photo10.jpg", "photo1.jpg", "photo2.jpg"}));
    EXPECT_EQ(host.current, Photo(10));
}

// The first Next tries photo3, the open fails and current returns to photo2 with nothing added.
// The second Next skips photo3 and reaches photo10.
TEST_F(FolderWalkListTest, APictureThatFailsIsSteppedOverNextTime) {
    host.broken = {Photo(3)};
    list.Next();
    EXPECT_EQ(host.current, Photo(2));
    EXPECT_EQ(list.Count(), 1u);
    list.Next();
    EXPECT_EQ(host.current, Photo(10));
    EXPECT_EQ(Names(), (Strings{"photo2.jpg", "photo10.jpg"}));
}

// After one Next the list is photo2, photo3. Opening other.jpg appends it after the current entry.
// Next then wraps from index 2 to photo2 instead of walking, and the count stays 3.
TEST_F(FolderWalkListTest, SettingOffOrAnotherListChangeEndsTheWalk) {
    list.Next();
    // Opening a file elsewhere makes the list a list again: Next wraps in it.
    const std::string other = Make("elsewhere/other.jpg");
    Open(other);
    EXPECT_EQ(Names(), (Strings{"photo2.jpg", "photo3.jpg", "other.jpg"}));
    list.Next();
    EXPECT_EQ(host.current, Photo(2));
    EXPECT_EQ(list.Count(), 3u);

    host.walk = false;
    list.Clear();
    Open(Photo(2));
    // Recomputes the controls state, which this test checks right after.
    list.HistoryControls();
    EXPECT_FALSE(list.Controls().nextButton);
    host.opened.clear();
    list.Next();
    list.Previous();
    EXPECT_TRUE(host.opened.empty());
}

// Fill(4, 1) and then p[2] is deleted. Next reaches the missing entry, removes it, stops media
// once and reopens p[1], so p[1] is the only file opened.
TEST_F(BookmarkListTest, VanishedFileIsRemovedInsteadOfOpened) {
    Strings p = Fill(4, 1);
    fs::remove(p[2]);
    list.Next(); // to the vanished entry: removed, back to p[1]
    EXPECT_EQ(list.Entries(), (Strings{p[0], p[1], p[3]}));
    EXPECT_EQ(list.CurrentIndex(), 1);
    EXPECT_EQ(host.current, p[1]);
    EXPECT_EQ(host.opened, Strings{p[1]});
    EXPECT_EQ(host.mediaStops, 1);
}

// While the path box has focus, First, Last and Delete become Home, End and Delete keys for the
// box, and the index stays at 1. The image clipboard shortcuts are off only while the box has
// focus.
TEST_F(BookmarkListTest, FirstAndLastGoToThePathBoxWhileItHasTheFocus) {
    Fill(3, 1);
    list.SetPathBoxFocused(true);
    EXPECT_FALSE(list.ImageClipboardShortcuts());
    list.First();
    list.Last();
    list.Delete({});
    EXPECT_EQ(host.keys,
              (std::vector<PathBoxKey>{PathBoxKey::Home, PathBoxKey::End, PathBoxKey::Delete}));
    EXPECT_EQ(list.CurrentIndex(), 1);
    list.SetPathBoxFocused(false);
    EXPECT_TRUE(list.ImageClipboardShortcuts());
}

// Cancel keeps all five entries. Ok removes p[2] and shows index 1 (p[1]). Ignore removes p[1] and
// turns AskBeforeUnmark off. The last Unmark asks nothing, removes p[0] and the index stays 0, so
// three questions were shown in all.
TEST_F(BookmarkListTest, UnmarkAsksWithOkCancelIgnore) {
    Strings p = Fill(5, 2);
    prompts.Answer(Button::Cancel);
    list.Unmark();
    EXPECT_EQ(list.Count(), 5u);
    // The question names the file by its name only, without the folder.
    EXPECT_EQ(prompts.Last().text,
              "Remove bookmark for f2.jpg ?\n[Ignore] avoids this dialog (for experts).");
    EXPECT_EQ(prompts.Last().buttons,
              (platform::ButtonSet{Button::Ok, Button::Cancel, Button::Ignore}));

    prompts.Answer(Button::Ok);
    list.Unmark(); // entry 3 of 5 goes, entry 2 is shown
    EXPECT_EQ(list.Entries(), (Strings{p[0], p[1], p[3], p[4]}));
    EXPECT_EQ(list.CurrentIndex(), 1);
    EXPECT_EQ(host.opened, Strings{p[1]});

    prompts.Answer(Button::Ignore);
    list.Unmark();
    EXPECT_FALSE(list.AskBeforeUnmark);
    EXPECT_EQ(list.Entries(), (Strings{p[0], p[3], p[4]}));
    list.Unmark(); // no question any more; at 0 the index stays 0
    EXPECT_EQ(list.Entries(), (Strings{p[3], p[4]}));
    EXPECT_EQ(list.CurrentIndex(), 0);
    EXPECT_EQ(prompts.Shown().size(), 3u);
}

// Removing the last entry clears the view once, empties the path box and switches every control
// off.
TEST_F(BookmarkListTest, UnmarkOnlyEntryEmptiesTheView) {
    list.AskBeforeUnmark = false;
    Fill(1);
    list.Unmark();
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(host.viewClears, 1);
    EXPECT_EQ(list.PathBoxText(), "");
    EXPECT_EQ(list.Controls(), HistoryControlsState{});
}

// No entries enable nothing. One entry enables the item commands and buttons. Two entries add
// navigation, the instant slideshow and the full Bookmarks drop-down. Clear returns to none,
// clears the view and keeps the capacity at least InitialCapacity.
TEST_F(BookmarkListTest, EnablingRulesFollowTheCount) {
    HistoryControlsState none;
    HistoryControlsState one = none;
    one.deleteItems = one.copyToItem = one.moveToItem = one.copyMoveButton = one.deleteButton =
        one.unmarkButton = one.infoButton = true;
    HistoryControlsState two = one;
    two.navigationMenusVisible = two.nextButton = two.backButton = two.instantSlideshowButton =
        true;

    EXPECT_EQ(list.Controls(), none);
    EXPECT_FALSE(list.BookmarksMenuDropDown().run);
    list.AddEntries({"/a"});
    EXPECT_EQ(list.Controls(), one);
    EXPECT_FALSE(list.BookmarksMenuDropDown().sort);
    list.AddEntries({"/b"});
    EXPECT_EQ(list.Controls(), two);
    auto menu = list.BookmarksMenuDropDown();
    EXPECT_TRUE(menu.slideshow && menu.sort && menu.album && menu.run);
    list.Clear();
    EXPECT_EQ(list.Controls(), none);
    EXPECT_EQ(host.viewClears, 1);
    EXPECT_GE(list.Capacity(), TBookmarkList::InitialCapacity);
}

// The missing file and the other spelling of Alpha (no such file) are dropped, and the repeated c
// and a appear once. Sorting ignores case, which gives beta.JPG, Gamma.jpg, Sub/Alpha.jpg. The
// index goes to 0 and b is opened although c was current.
TEST_F(BookmarkListTest, SortDropsSameFileAndMissingFilesButKeepsCase) {
    std::string a = Make("Sub/Alpha.jpg"), b = Make("beta.JPG"), c = Make("Gamma.jpg");
    std::string lowerA = dir.File("sub/alpha.jpg"); // another spelling, no such file
    std::string missing = dir.File("delta.jpg");
    list.AddEntries({c, missing, a, b, lowerA, c, a});
    host.current = c;
    list.Sort();
    EXPECT_EQ(list.Entries(), (Strings{b, c, a}));
    EXPECT_EQ(list.CurrentIndex(), 0);
    EXPECT_EQ(host.opened, Strings{b});

    // Two files whose names differ only in case are both kept.
    std::string upper = Make("Two.jpg"), lower = Make("two.jpg");
    list.Clear();
    list.AddEntries({lower, upper, lower});
    host.current = upper;
    list.Sort();
    EXPECT_EQ(list.Count(), 2u);
    // Both spellings exist as files, so only the repeated lower is dropped.
    EXPECT_EQ(list.Entries()[0], lower); // first of the equal keys in list order
}

// A single missing entry stays and is opened anyway. Two missing entries sort to an empty list and
// clear the view, the second clear after Clear's, and nothing is opened.
TEST_F(BookmarkListTest, SortLeavesSingleMissingEntryAndEmptiesViewOfEmptyResult) {
    list.AddEntries({"/no/such/file.jpg"});
    list.Sort();
    EXPECT_EQ(list.Entries(), Strings{"/no/such/file.jpg"});
    EXPECT_EQ(host.opened, Strings{"/no/such/file.jpg"}); // the open path reports the failure
    host.opened.clear();

    list.Clear();
    list.AddEntries({"/no/a.jpg", "/no/b.jpg"});
    list.Sort();
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(host.viewClears, 2);
    EXPECT_TRUE(host.opened.empty());
}

// Save appends ".bxp" to the chosen name and ends every line, the last one too, with CRLF. Load
// replaces the list, goes to index 0, opens the first entry because another file was current, and
// keeps the capacity at least LoadCapacity.
TEST_F(BookmarkListTest, SaveWritesCrLfAndLoadReadsItBack) {
    Strings p = Fill(3, 1);
    std::string file = dir.File("list");
    prompts.AnswerSave(file);
    list.Save();
    const auto& request = std::get<platform::SaveFileRequest>(prompts.Last().request);
    EXPECT_EQ(request.title, "Save Bookmarks As");
    EXPECT_EQ(request.filter, "Brix Picture List|*.bxp");
    EXPECT_EQ(request.defaultExtension, "bxp");
    auto bytes = test::ReadFileBytes(file + ".bxp");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              p[0] + "\r\n" + p[1] + "\r\n" + p[2] + "\r\n");

    // Overwriting asks.
    prompts.AnswerSave(file + ".bxp").Answer(Button::No);
    list.AddEntries({"/extra"});
    list.Save();
    EXPECT_EQ(test::ReadFileBytes(file + ".bxp"), bytes);

    list.Clear();
    host.current = "/other.jpg";
    prompts.AnswerOpen({file + ".bxp"});
    list.Load();
    const auto& open = std::get<platform::OpenFileRequest>(prompts.Last().request);
    EXPECT_EQ(open.title, "Select Bookmark file");
    EXPECT_EQ(open.filter, "Brix Picture List|*.bxp");
    EXPECT_EQ(open.defaultExtension, "bxp");
    EXPECT_TRUE(open.mustExist);
    EXPECT_EQ(list.Entries(), p);
    EXPECT_EQ(list.CurrentIndex(), 0);
    EXPECT_EQ(host.opened, Strings{p[0]});
    EXPECT_GE(list.Capacity(), TBookmarkList::LoadCapacity);
}

// Trailing CRs and the line ending are dropped, and empty lines are skipped. A line of MaxListLine
// characters is kept, one character longer is dropped. Lines with a NUL or bell are dropped, while
// tab and non-UTF-8 bytes are kept. The final line without a break is kept. Loading from a given
// path asks nothing, and the first entry is already current, so nothing opens.
TEST_F(BookmarkListTest, LoadSkipsLinesThatCannotBePaths) {
    std::string longLine(MaxListLine + 1, 'a');
    std::string exact = "/" + std::string(MaxListLine - 1, 'b');
    std::string text = "/lf/one\n/crlf/two\r\n/cr/three\r\r\n\n/with\ttab\n" + longLine +
                       "\n/nul\0here\n"s + "/bell\x07\n" + exact +
                       "\n\xff\xfe/latin\n/last-without-break";
    std::string file = dir.File("garbage.bxp");
    std::ofstream(file, std::ios::binary) << text;
    host.current = "/lf/one"; // already shown: nothing is opened
    list.Load(file);
    EXPECT_EQ(list.Entries(), (Strings{"/lf/one", "/crlf/two", "/cr/three", "/with\ttab", exact,
                                       "\xff\xfe/latin", "/last-without-break"}));
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(prompts.Shown().empty()); // a file name from the explorer: no dialog
}

// A missing file, a folder and a FIFO each fail alike. The list, index and view stay untouched,
// and one error message begins with the failed path.
TEST_F(BookmarkListTest, FailedLoadKeepsListAndViewAndShowsError) {
    fs::create_directories(dir.File("folder.bxp"));
    ::mkfifo(dir.File("pipe.bxp").c_str(), 0600);
    Strings p = Fill(2, 1);
    for (std::string name : {"missing.bxp", "folder.bxp", "pipe.bxp"}) {
        prompts.ClearRecords();
        prompts.Answer(Button::Ok);
        list.Load(dir.File(name));
        EXPECT_EQ(list.Entries(), p) << name;
        EXPECT_EQ(list.CurrentIndex(), 1) << name;
        EXPECT_EQ(host.viewClears, 0) << name;
        ASSERT_EQ(prompts.Shown().size(), 1u) << name;
        EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Error);
        EXPECT_EQ(prompts.Last().text.rfind(
                      "Cannot load the bookmarks from " + dir.File(name) + ".\n", 0),
                  0u);
    }
}

// The last line has i = 199999, and 199999 % 97 = 82, hence folder82.
TEST_F(BookmarkListTest, LoadsTwoHundredThousandLines) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text +=
            "/pictures/folder" + std::to_string(i % 97) + "/image" + std::to_string(i) + ".jpg\r\n";
    std::string file = dir.File("big.bxp");
    std::ofstream(file, std::ios::binary) << text;
    host.current = "/pictures/folder0/image0.jpg";
    list.Load(file);
    ASSERT_EQ(list.Count(), 200000u);
    EXPECT_EQ(list.Entries().back(), "/pictures/folder82/image199999.jpg");
}

// Cancel keeps the list and index. The chooser opens in bookmark mode with the current row 1
// preselected. Clicking row 0, removing it and clicking row 2 leaves p[1], p[2], p[3] at index 2
// and opens p[3].
TEST_F(BookmarkListTest, ViewReplacesListAndJumpsToChosenEntry) {
    Strings p = Fill(4, 1);
    chooser.Cancel();
    list.View();
    EXPECT_EQ(list.Entries(), p);
    EXPECT_EQ(list.CurrentIndex(), 1);
    EXPECT_EQ(chooser.ShownChoosers().back().mode, ListChooserBookmarkMode);
    EXPECT_EQ(chooser.ShownChoosers().back().title, "Bookmarked Files");
    EXPECT_EQ(chooser.ShownChoosers().back().selectedAtStart, std::vector<size_t>{1});

    chooser.Then([](TListChooser& c) {
        c.Click(0);
        c.RemoveSelected();
        c.Click(2);
        return true;
    });
    list.View();
    EXPECT_EQ(list.Entries(), (Strings{p[1], p[2], p[3]}));
    EXPECT_EQ(list.CurrentIndex(), 2);
    EXPECT_EQ(host.opened, Strings{p[3]});

    // Nothing happens while the viewer is hidden.
    host.visible = false;
    list.View();
    EXPECT_EQ(chooser.ShownChoosers().size(), 2u);
}

// An existing file is opened. A folder goes to the explorer with a trailing '/'. The current file
// again does nothing and shows no prompt. A file that fails to open puts the box back to the shown
// picture. A missing path warns "File not found." and resets the box.
TEST_F(BookmarkListTest, PathBoxEnter) {
    Strings p = Fill(2);
    std::string folder = dir.File("pics");
    fs::create_directories(folder);

    list.SetPathBoxText(p[1]);
    list.PathBoxEnter();
    EXPECT_EQ(host.opened, Strings{p[1]});

    list.SetPathBoxText(folder);
    list.PathBoxEnter();
    EXPECT_EQ(host.explorerFolders, Strings{folder + "/"});

    // The current file itself: nothing to do.
    list.SetPathBoxText(p[1]);
    list.PathBoxEnter();
    EXPECT_EQ(host.opened.size(), 1u);
    EXPECT_TRUE(prompts.Shown().empty());

    // A file that exists but fails to open: the box goes back to the picture shown.
    const std::string damaged = Make("damaged.jpg");
    host.broken = {damaged};
    host.shown = p[1];
    list.SetPathBoxText(damaged);
    list.PathBoxEnter();
    EXPECT_EQ(list.PathBoxText(), p[1]);

    // Nothing.JPG does not exist in the test folder.
    list.SetPathBoxText(dir.File("Nothing.JPG"));
    prompts.Answer(Button::Ok);
    list.PathBoxEnter();
    EXPECT_EQ(prompts.Last().text, "File not found.");
    EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Warning);
    EXPECT_EQ(list.PathBoxText(), p[1]); // reset to the current file, case kept
}

// No keeps the file. Ignore recycles f1.jpg into the Trash under XDG_DATA_HOME, turns
// AskBeforeRecycle off, shows the previous entry p[0] and marks the explorer folder changed. The
// third Delete asks nothing. A file already gone gives an error and leaves the list as it is.
TEST_F(BookmarkListTest, RecycleAsksWithIgnoreAndRemovesTheEntry) {
    Strings p = Fill(3, 1);
    prompts.Answer(Button::No);
    list.Delete({});
    EXPECT_TRUE(fs::exists(p[1]));
    EXPECT_EQ(prompts.Last().text, "Recycle f1.jpg\n\n[Ignore] avoids this dialog (for experts).");
    EXPECT_EQ(prompts.Last().buttons,
              (platform::ButtonSet{Button::Yes, Button::No, Button::Ignore}));

    prompts.Answer(Button::Ignore);
    list.Delete({});
    EXPECT_FALSE(list.AskBeforeRecycle);
    EXPECT_FALSE(fs::exists(p[1]));
    EXPECT_TRUE(fs::exists(dir.Path() + "/data/Trash/files/f1.jpg"));
    EXPECT_EQ(list.Entries(), (Strings{p[0], p[2]}));
    EXPECT_EQ(host.current, p[0]);
    EXPECT_EQ(host.explorerChanged, 1);

    list.Delete({}); // no question any more
    EXPECT_EQ(list.Entries(), Strings{p[2]});
    EXPECT_EQ(prompts.Shown().size(), 2u);

    // A file that is already gone: error, list unchanged.
    fs::remove(p[2]);
    prompts.Answer(Button::Ok);
    list.Delete({});
    EXPECT_EQ(list.Entries(), Strings{p[2]});
    EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Error);
}

// Shift asks its own Yes/No question. Yes removes the file outright, without a Trash copy, and
// drops the entry.
TEST_F(BookmarkListTest, ShiftDeletesForGoodAfterItsOwnQuestion) {
    Strings p = Fill(2);
    prompts.Answer(Button::No);
    list.Delete({.shift = true});
    EXPECT_EQ(list.Count(), 2u);
    prompts.Answer(Button::Yes);
    list.Delete({.shift = true});
    EXPECT_FALSE(fs::exists(p[0]));
    EXPECT_FALSE(fs::exists(dir.Path() + "/data/Trash/files/f0.jpg"));
    EXPECT_EQ(list.Entries(), Strings{p[1]});
}

// With only one row chosen the batch does nothing. With rows 0 and 3 both files are recycled
// without a question, the list is cleared and the explorer is refreshed once.
TEST_F(BookmarkListTest, BatchRecycleNeedsTwoChosenAndClearsTheList) {
    Strings p = Fill(4);
    chooser.ChooseRows({2});
    list.Delete({.ctrl = true});
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(chooser.ShownChoosers().back().title, "Batch Source Files to be Recycled");
    EXPECT_EQ(chooser.ShownChoosers().back().mode, ListChooserBatchMode);

    chooser.ChooseRows({0, 3});
    list.Delete({.batchItem = true});
    EXPECT_FALSE(fs::exists(p[0]));
    EXPECT_TRUE(fs::exists(p[1]));
    EXPECT_FALSE(fs::exists(p[3]));
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(host.explorerRefreshed, 1);
    EXPECT_TRUE(prompts.Shown().empty());
}

// The first copy starts the folder browser in the file's own folder and remembers the target with
// a trailing '/'. Copying keeps the source and the entry. Moving starts in the remembered folder,
// removes the entry and shows the previous one. A cancelled browser changes nothing.
TEST_F(BookmarkListTest, CopyAndMoveRememberTheTargetFolder) {
    Strings p = Fill(3, 1);
    std::string target = dir.File("target");
    fs::create_directories(target);

    prompts.AnswerFolder(target);
    list.CopyOrMove({});
    auto folder = std::get<platform::FolderRequest>(prompts.Last().request);
    EXPECT_EQ(folder.caption, "f1.jpg");
    EXPECT_EQ(folder.note, "COPY file(s) to");
    EXPECT_EQ(folder.initialFolder, dir.Path() + "/");
    EXPECT_EQ(list.LastTargetFolder, target + "/");
    EXPECT_TRUE(fs::exists(target + "/f1.jpg"));
    EXPECT_TRUE(fs::exists(p[1]));
    EXPECT_EQ(list.Count(), 3u);

    // Move: the entry goes once the file is moved.
    fs::remove(target + "/f1.jpg");
    prompts.AnswerFolder(target);
    list.CopyOrMove({.shift = true});
    folder = std::get<platform::FolderRequest>(prompts.Last().request);
    EXPECT_EQ(folder.note, "MOVE file(s) to");
    EXPECT_EQ(folder.initialFolder, target + "/");
    EXPECT_FALSE(fs::exists(p[1]));
    EXPECT_EQ(list.Entries(), (Strings{p[0], p[2]}));
    EXPECT_EQ(host.current, p[0]);

    // A cancelled folder browser changes nothing.
    prompts.CancelDialog();
    list.CopyOrMove({.moveItem = true});
    EXPECT_EQ(list.Count(), 2u);
}

// Rows 0 and 2 are moved, and the caption counts them. The unchosen f1.jpg stays, yet the list is
// cleared and the explorer refreshed once.
TEST_F(BookmarkListTest, BatchMoveOffersChosenFilesAndClearsTheList) {
    Strings p = Fill(3);
    std::string target = dir.File("t");
    fs::create_directories(target);
    chooser.ChooseRows({0, 2});
    prompts.AnswerFolder(target);
    list.CopyOrMove({.ctrl = true});
    EXPECT_EQ(chooser.ShownChoosers().back().title, "Batch Source Files to be Moved");
    auto folder = std::get<platform::FolderRequest>(prompts.Last().request);
    EXPECT_EQ(folder.caption, "Batch Move 2 Files");
    EXPECT_EQ(folder.note, "MOVE file(s) to");
    EXPECT_TRUE(fs::exists(target + "/f0.jpg"));
    EXPECT_TRUE(fs::exists(target + "/f2.jpg"));
    EXPECT_TRUE(fs::exists(p[1]));
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(host.explorerRefreshed, 1);
}

// Run on an empty list starts no slideshow, since only one is counted afterwards. Album with one
// entry shows nothing, and with two entries it gets the entries in list order.
TEST_F(BookmarkListTest, AlbumNeedsTwoEntriesRunNeedsOne) {
    list.Run();
    list.AddEntries({"/a"});
    list.Album();
    EXPECT_TRUE(host.album.empty());
    list.Run();
    EXPECT_EQ(host.slideshows, 1);
    list.AddEntries({"/b"});
    list.Album();
    EXPECT_EQ(host.album, (Strings{"/a", "/b"}));
}

} // namespace
} // namespace lumora
