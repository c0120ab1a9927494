/*
 * Exercises the explorer's folder listing through the ExplorerTestBase fixture: which directory
 * entries become records, how the column texts are built, how column clicks and sort commands
 * reorder the list, how a refresh reconciles existing records with the disk, and how monitoring
 * and the folder tree react when folders vanish. Each test drives the explorer `ex` with
 * ChangeFolder, ColumnClick, ValidateFilesChanged or the monitor, then reads back through Names(),
 * Record() and the store. Timed work runs only when the fake scheduler is advanced, so refreshes
 * and polls happen exactly at each AdvanceBy.
 */
#include "ExplorerFixture.h"

#include "explorer/FileCommands.h"
#include "explorer/FolderTree.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumora::test {
namespace {

using ListingTest = ExplorerTestBase;

// The expected listing puts the one visible folder first, then files by name. It leaves out the
// empty file, dot-prefixed files and folders, the file made just now, the fifo, the self-referring
// symlink and the dangling symlink. It keeps a symlink to a regular file and a name whose bytes
// are not valid text.
TEST_F(ListingTest, TakesOnlyVisibleFinishedFilesWithDataAndFoldersFirst) {
    MakeFile(pics + "b.jpg", 10);
    MakeFile(pics + "a.txt", 5);
    MakeFile(pics + "empty.jpg", 0);
    MakeFile(pics + ".hidden.jpg", 10);
    // Made with age 0, so it counts as still being written and is left out of the first listing.
    MakeFile(pics + "writing.jpg", 10, 0);
    MakeFile(pics + "future.jpg", 10, -3600); // camera clock ahead: still listed
    MakeFile(pics + "bad\xff\xfe name.jpg", 10);
    MakeFolder("zeta");
    MakeFolder(".cache");
    ::mkfifo((pics + "pipe").c_str(), 0600);
    ::symlink("loop", (pics + "loop").c_str());
    ::symlink("nowhere", (pics + "dangling.jpg").c_str());
    ::symlink("b.jpg", (pics + "link.jpg").c_str());

    ASSERT_TRUE(ex.ChangeFolder(pics));
    EXPECT_EQ(Names(), (std::vector<std::string>{"zeta", "a.txt", "b.jpg", "bad\xff\xfe name.jpg",
                                                 "future.jpg", "link.jpg"}));
    // Folders get a one-space SortPrefix and the tsFolder state. Files get an empty prefix, no
    // extension suffix, and start as tsPending until a thumbnail exists.
    FileEntry folder = ex.Store().Read(Record("zeta"));
    EXPECT_EQ(folder.SortPrefix, " ");
    EXPECT_EQ(folder.ThumbState, tsFolder);
    FileEntry file = ex.Store().Read(Record("b.jpg"));
    EXPECT_EQ(file.SortPrefix, "");
    EXPECT_EQ(file.ExtSuffix, "");
    EXPECT_EQ(file.ThumbState, tsPending);
    EXPECT_EQ(file.Size(), 10u);
    // A nonzero DOS date-time shows the file's date fell in the packable range (see the ThumbCache
    // stamp test).
    EXPECT_NE(file.DosDateTime, 0u);
    EXPECT_EQ(ex.PathOf(Record("b.jpg")), pics + "b.jpg");
    // History stores the folder without its trailing slash: `pics` ends in '/', and the entry is
    // `pics` minus its last character.
    EXPECT_EQ(ex.History().Entries().back(), pics.substr(0, pics.size() - 1));

    // The file being written shows up once it is two seconds old.
    SetAge(pics + "writing.jpg", 5);
    // After SetAge makes the file five seconds old, one refresh delay on the fake scheduler
    // re-lists the folder and picks it up.
    scheduler.AdvanceBy(RefreshDelayMs);
    EXPECT_NE(ex.FindByName("writing.jpg"), -1);
}

// Size text is padded on the left. A size wider than the field keeps only its rightmost 16 digits,
// so 12345678901234567 shows as 2345678901234567.
TEST_F(ListingTest, TextsOfTheColumns) {
    FileEntry e;
    e.SetSize(50);
    EXPECT_EQ(SizeText(e), "             50");
    e.SetSize(1234567);
    EXPECT_EQ(SizeText(e), "         1234567");
    e.SetSize(12345678901234567ull);
    EXPECT_EQ(SizeText(e), std::string("12345678901234567").substr(1));
    e.DosDateTime = PackDosDateTime(2024, 3, 5, 7, 8, 10);
    // DOS times hold only even seconds, so 07:08:10 is packed while the exact time of day,
    // 07:08:09.250, supplies the seconds shown.
    e.TimeOfDayMs = (7 * 3600 + 8 * 60 + 9) * 1000 + 250;
    EXPECT_EQ(DateText(e), "2024-03-05 07:08:09");
    e.DosDateTime = 0;
    EXPECT_EQ(DateText(e), "");
    // Folders show no size and "DIR" in the dimensions column.
    e.ThumbState = tsFolder;
    EXPECT_EQ(SizeText(e), "");
    EXPECT_EQ(DimensionsText(pics, e), "DIR");
    FileEntry text;
    text.DisplayName = "notes.txt";
    EXPECT_EQ(DimensionsText(pics, text), "TXT");
    MakeFile(pics + "broken.bmp", 20);
    FileEntry broken;
    broken.DisplayName = "broken.bmp";
    // A file that is not an image, or an image that cannot be read (a 20-byte .bmp), shows its
    // upper-case extension instead of dimensions.
    EXPECT_EQ(DimensionsText(pics, broken), "BMP");
}

// Checks the order produced by each column click, the family and type commands, and that a new
// listing forgets the sort directions.
TEST_F(ListingTest, SortKeysAndDirections) {
    MakeFile(pics + "Trip 001.jpg", 300, 400);
    MakeFile(pics + "Party 002.jpg", 100, 100);
    MakeFile(pics + "Beach 001.jpg", 200, 300);
    MakeFile(pics + "notes.txt", 50, 200);
    MakeFolder("album");
    ASSERT_TRUE(ex.ChangeFolder(pics));
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(), (V{"album", "Beach 001.jpg", "Party 002.jpg", "Trip 001.jpg", "notes.txt"}));

    // One click per case: each expected list is the order after that click, applied on top of the
    // order left by the cases before it.
    struct Case {
        ListColumn column;
        V expected;
    };
    // Each column's first click sorts ascending, the second descending.
    const Case cases[] = {
        {ListColumn::Name,
         {"album", "Beach 001.jpg", "Party 002.jpg", "Trip 001.jpg", "notes.txt"}},
        {ListColumn::Name,
         {"notes.txt", "Trip 001.jpg", "Party 002.jpg", "Beach 001.jpg", "album"}},
        {ListColumn::Size,
         {"album", "notes.txt", "Party 002.jpg", "Beach 001.jpg", "Trip 001.jpg"}},
        {ListColumn::Size,
         {"Trip 001.jpg", "Beach 001.jpg", "Party 002.jpg", "notes.txt", "album"}},
        {ListColumn::Date,
         {"Trip 001.jpg", "Beach 001.jpg", "notes.txt", "Party 002.jpg", "album"}},
        {ListColumn::Date,
         {"album", "Party 002.jpg", "notes.txt", "Beach 001.jpg", "Trip 001.jpg"}},
    };
    // With the last MakeFile argument as age, Trip (400) is oldest and the folder just made is
    // newest. Ascending date therefore runs oldest first, and the folder moves with the reversal
    // like any entry.
    for (const auto& c : cases) {
        ex.ColumnClick(c.column);
        EXPECT_EQ(Names(), c.expected);
    }
    // FamilyCommand puts the two names ending in 001 ahead of the one ending in 002.
    ex.FamilyCommand();
    EXPECT_EQ(Names()[0], "Beach 001.jpg");
    EXPECT_EQ(Names()[1], "Trip 001.jpg");
    EXPECT_EQ(Names()[2], "Party 002.jpg");
    // TypeCommand orders by extension. The first press puts the .txt file after the .jpg files,
    // and a second press reverses that.
    ex.TypeCommand();
    EXPECT_EQ(Names().back(), "notes.txt");
    ex.TypeCommand();
    EXPECT_EQ(Names().front(), "notes.txt");

    // A new listing resets the directions: the next click is ascending again.
    ex.ColumnClick(ListColumn::Size);
    // UpdateFiles(true) lists the folder again. The Size click that follows is ascending, so the
    // 300-byte file ends the list.
    ex.UpdateFiles(true);
    ex.ColumnClick(ListColumn::Size);
    EXPECT_EQ(Names().back(), "Trip 001.jpg");
}

// A refresh must keep the record numbers and thumbnail states of untouched files, mark deleted
// files, reset rewritten ones, and report a new subfolder to the tree.
TEST_F(ListingTest, RefreshKeepsRecordsOfUnchangedFilesAndFollowsChanges) {
    MakeFile(pics + "stay.jpg", 10);
    MakeFile(pics + "go.jpg", 10);
    MakeFile(pics + "edit.jpg", 10);
    ASSERT_TRUE(ex.ChangeFolder(pics));
    const uint32_t stay = Record("stay.jpg");
    const uint32_t goneRecord = Record("go.jpg");
    // Both records are marked done so the refresh can be seen keeping one state and resetting the
    // other.
    ex.Store().SetThumbState(stay, tsDone);
    ex.Store().SetThumbState(Record("edit.jpg"), tsDone);

    ::unlink((pics + "go.jpg").c_str());
    MakeFile(pics + "new.jpg", 10);
    // Rewritten with a new size: its record goes back to tsPending and shows 20 bytes.
    MakeFile(pics + "edit.jpg", 20); // rewritten under the same name
    MakeFile(pics + ".partial", 10);
    MakeFolder("sub");
    std::string treeChanged;
    // A new subfolder makes the refresh call onTreeChanged with the listed folder.
    ex.onTreeChanged = [&](const std::string& f) { treeChanged = f; };
    ex.ValidateFilesChanged();

    EXPECT_EQ(Names(), (std::vector<std::string>{"sub", "edit.jpg", "new.jpg", "stay.jpg"}));
    EXPECT_EQ(Record("stay.jpg"), stay);
    EXPECT_EQ(ex.Store().GetThumbState(stay), tsDone);
    // A deleted file's record is not reused by the refresh; it stays in the store marked with
    // GoneMark -1.
    EXPECT_EQ(ex.Store().Read(goneRecord).GoneMark, -1);
    FileEntry edited = ex.Store().Read(Record("edit.jpg"));
    EXPECT_EQ(edited.ThumbState, tsPending);
    EXPECT_EQ(edited.Size(), 20u);
    EXPECT_EQ(treeChanged, pics);
}

// A path that does not exist and a path to a regular file both fail the same way: one warning with
// CannotAccessText, and the explorer falls back to the home folder.
TEST_F(ListingTest, UnreadableFolderWarnsAndGoesHome) {
    MakeFile(pics + "file.jpg", 10);
    const std::vector<std::string> bad = {pics + "missing", pics + "file.jpg"};
    for (const auto& path : bad) {
        // Cleared on each pass, so each path's messages are checked on their own.
        prompts.ClearRecords();
        EXPECT_FALSE(ex.ChangeFolder(path));
        ASSERT_EQ(prompts.MessageTexts(), std::vector<std::string>{CannotAccessText});
        EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Warning);
        EXPECT_EQ(ex.Folder(), home);
    }
}

TEST_F(ListingTest, MonitorRefreshesAfterAChangeAndLeavesAVanishedFolder) {
    MakeFolder("a");
    MakeFolder("b");
    MakeFolder("c");
    ASSERT_TRUE(ex.ChangeFolder(pics + "c"));
    // The monitor watches the folder path with a trailing slash.
    EXPECT_EQ(watch.watched, pics + "c/");
    MakeFile(pics + "c/new.jpg", 10);
    scheduler.AdvanceBy(2 * TFolderMonitor::PollMs);
    EXPECT_EQ(Names(), std::vector<std::string>{}); // no change reported: nothing done

    ex.Monitor().Changed();
    // While suspended, a reported change does not refresh the list at the next poll.
    ex.Monitor().Suspend();
    scheduler.AdvanceBy(TFolderMonitor::PollMs);
    EXPECT_EQ(Names(), std::vector<std::string>{});
    ex.Monitor().Resume(); // our own command refreshes by itself
    ex.Monitor().Changed();
    scheduler.AdvanceBy(TFolderMonitor::PollMs);
    EXPECT_EQ(Names(), std::vector<std::string>{"new.jpg"});

    std::string error;
    ASSERT_TRUE(RemoveTree(pics + "c", error));
    ex.Monitor().Changed();
    scheduler.AdvanceBy(TFolderMonitor::PollMs);
    // When the watched folder disappears, the next poll moves to the nearest earlier sibling: b
    // comes before the removed c.
    EXPECT_EQ(ex.Folder(), pics + "b/"); // the previous sibling
    ASSERT_TRUE(RemoveTree(pics + "a", error));
    ASSERT_TRUE(RemoveTree(pics + "b", error));
    ex.Monitor().Changed();
    scheduler.AdvanceBy(TFolderMonitor::PollMs);
    EXPECT_EQ(ex.Folder(), pics); // no sibling left: the parent

    // With AutoRefresh off, changing folder leaves the monitor inactive.
    settings.AutoRefresh = false;
    ex.ChangeFolder(pics);
    EXPECT_FALSE(ex.Monitor().Active());
}

// ListSubFolders returns only the three visible real folders, by name. The hidden folder, the
// plain file and the symlink to a folder are skipped.
TEST(FolderTreeTest, SubFoldersAndNeighbours) {
    TempDir dir;
    const std::string root = dir.Path() + "/";
    for (const char* f : {"b", "a", "a/inner", ".hidden", "c"})
        ::mkdir((root + f).c_str(), 0700);
    WriteFileBytes(root + "file", {1});
    ::symlink("a", (root + "link").c_str());
    std::vector<SubFolder> subs;
    ASSERT_TRUE(ListSubFolders(root, subs));
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0].name, "a");
    // hasChildren is true for "a" only because of "a/inner".
    EXPECT_TRUE(subs[0].hasChildren);
    EXPECT_EQ(subs[1].name, "b");
    EXPECT_FALSE(subs[1].hasChildren);
    EXPECT_FALSE(ListSubFolders(root + "missing", subs));

    auto exists = [](const std::string& p) { return FolderExistsAt(p); };
    // For the missing "bb" the nearest earlier existing sibling "b/" is chosen. For "a/gone" there
    // is none ("inner" sorts after "gone"), so the parent "a/" is chosen. When neither a sibling
    // nor the parent exists, the home argument is returned.
    EXPECT_EQ(NeighbourFolder(root + "bb", "/home/", exists), root + "b/");
    EXPECT_EQ(NeighbourFolder(root + "a/gone", "/home/", exists), root + "a/");
    EXPECT_EQ(NeighbourFolder(root + "x/y/z", "/home/", exists), "/home/");
}

} // namespace
} // namespace lumora::test
