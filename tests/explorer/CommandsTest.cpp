/*
 * Drives the explorer's file commands through the shared fixture. Each test builds files under the
 * temporary pics folder, lists it with ChangeFolder, then turns names into store records with
 * Record before calling a command. Prompts are answered ahead of each call through the scripted
 * prompts object. Results are checked on disk, in the store and in the text that the recording
 * host and opener wrote down. The last test uses VisitedHistory on its own, in a temporary folder
 * of its own.
 */
#include "ExplorerFixture.h"

#include "explorer/FileCommands.h"
#include "explorer/FolderTree.h"
#include "explorer/VisitedHistory.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumora::test {
namespace {

using platform::Button;
using CommandsTest = ExplorerTestBase;

TEST_F(CommandsTest, RenameRefusesIllegalAndUsedNamesAndKeepsTheOld) {
    MakeFile(pics + "a.jpg", 10);
    MakeFile(pics + "b.jpg", 10);
    ASSERT_TRUE(ex.ChangeFolder(pics));
    const uint32_t a = Record("a.jpg");
    // Marked as having its thumbnail so the rename can be seen to reset it to tsPending.
    ex.Store().SetThumbState(a, tsDone);

    // The colon is one of the characters the prompt lists; after both refusals the file and its
    // record are checked to be untouched.
    EXPECT_FALSE(ex.RenameItem(a, "c:d.jpg"));
    EXPECT_EQ(prompts.Last().text, "Illegal characters.  Avoid these characters \\/:*?\"<>|");
    // A name already used in the folder is refused with a warning that names it.
    EXPECT_FALSE(ex.RenameItem(a, "b.jpg"));
    EXPECT_EQ(prompts.Last().text, "b.jpg\nalready used.");
    EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Warning);
    EXPECT_TRUE(FileExists(pics + "a.jpg"));
    EXPECT_EQ(ex.Store().Read(a).DisplayName, "a.jpg");

    ASSERT_TRUE(ex.RenameItem(a, "Holiday 001.jpg"));
    EXPECT_FALSE(FileExists(pics + "a.jpg"));
    EXPECT_TRUE(FileExists(pics + "Holiday 001.jpg"));
    EXPECT_EQ(ex.Store().Read(a).DisplayName, "Holiday 001.jpg");
    EXPECT_EQ(ex.Store().GetThumbState(a), tsPending); // the old picture is not its picture
}

TEST_F(CommandsTest, RenameOfThreeFilesOfOneTypeGoesToTheBatchRename) {
    for (const char* n : {"1.jpg", "2.JPG", "3.jpg", "4.png"})
        MakeFile(pics + n, 10);
    MakeFolder("sub");
    ASSERT_TRUE(ex.ChangeFolder(pics));
    std::vector<uint32_t> jpegs = {Record("1.jpg"), Record("2.JPG"), Record("3.jpg"),
                                   Record("sub")};
    // The three files share the jpg type whatever the case of the extension, and the folder is
    // left out of the path list, so the host gets exactly three paths and no in-place edit starts.
    EXPECT_EQ(ex.RenameCommand(jpegs), TExplorer::EditStart::HandedOver);
    EXPECT_EQ(host.calls.back(),
              "batch rename " + pics + "1.jpg " + pics + "2.JPG " + pics + "3.jpg");
    std::vector<uint32_t> mixed = {Record("1.jpg"), Record("2.JPG"), Record("4.png")};
    // Two types in the selection keep the rename in the list, while the add-extension command
    // still hands the mixed set to the host; a single file is edited in place.
    EXPECT_EQ(ex.RenameCommand(mixed), TExplorer::EditStart::EditFocused);
    EXPECT_EQ(ex.AddExtensionCommand(mixed), TExplorer::EditStart::HandedOver);
    EXPECT_EQ(host.calls.back().rfind("add extension ", 0), 0u);
    EXPECT_EQ(ex.AddExtensionCommand({Record("1.jpg")}), TExplorer::EditStart::EditFocused);
}

// With "New Folder" and "New Folder (2)" taken, the next number, 3, is free; the new record goes
// to the end of the list order rather than to its sorted place.
TEST_F(CommandsTest, NewFolderTakesTheFirstFreeName) {
    MakeFolder("New Folder");
    MakeFolder("New Folder (2)");
    ASSERT_TRUE(ex.ChangeFolder(pics));
    int64_t record = ex.NewFolder();
    ASSERT_GE(record, 0);
    EXPECT_EQ(ex.Store().Read(uint32_t(record)).DisplayName, "New Folder (3)");
    EXPECT_TRUE(FolderExistsAt(pics + "New Folder (3)"));
    EXPECT_EQ(ex.Order().back(), uint32_t(record));
}

TEST_F(CommandsTest, CopyAndMoveRefuseTheSameFolderAndRecordTheTarget) {
    MakeFile(pics + "a.jpg", 10);
    MakeFile(pics + "b.jpg", 10);
    MakeFolder("album");
    MakeFile(pics + "album/inside.jpg", 10);
    ::symlink("..", (pics + "album/up").c_str()); // copied as a link, never walked
    const std::string target = env.dir.Path() + "/target";
    ::mkdir(target.c_str(), 0700);
    ASSERT_TRUE(ex.ChangeFolder(pics));

    // Answering the folder dialog with the listed folder itself is refused with SameFolderText;
    // the first shown prompt is the folder request.
    prompts.AnswerFolder(pics);
    ex.CopyOrMove({Record("a.jpg")}, false);
    EXPECT_EQ(prompts.Last().text, SameFolderText);
    const auto& request = std::get<platform::FolderRequest>(prompts.Shown()[0].request);
    EXPECT_EQ(request.caption, "Copy selected item(s)");
    EXPECT_EQ(request.initialFolder, pics);

    prompts.AnswerFolder(target);
    // Folders are copied with their contents, and the symbolic link inside is copied as a link
    // (lstat sees a link), not followed, so the link to the parent does not make the copy recurse.
    ex.CopyOrMove({Record("a.jpg"), Record("album")}, false);
    EXPECT_TRUE(FileExists(target + "/a.jpg"));
    EXPECT_TRUE(FileExists(target + "/album/inside.jpg"));
    struct stat st {};
    ASSERT_EQ(::lstat((target + "/album/up").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A copy keeps the item in the list, and the target goes into the history without its trailing
    // slash.
    EXPECT_NE(ex.FindByName("a.jpg"), -1);
    EXPECT_EQ(ex.History().Entries().back(), target);

    prompts.AnswerFolder(target);
    ex.CopyOrMove({Record("b.jpg")}, true);
    // The second dialog opens at the last target, now with a trailing slash.
    EXPECT_EQ(std::get<platform::FolderRequest>(prompts.Last().request).initialFolder,
              target + "/");
    EXPECT_TRUE(FileExists(target + "/b.jpg"));
    // A move removes the item from the list.
    EXPECT_EQ(ex.FindByName("b.jpg"), -1);

    // An existing file is replaced only when the user says so.
    prompts.AnswerFolder(target).Answer(Button::No);
    // a.jpg already exists in the target from the copy above, so answering No to the replace
    // question leaves the source where it was.
    ex.CopyOrMove({Record("a.jpg")}, true);
    EXPECT_TRUE(FileExists(pics + "a.jpg"));

    std::string error;
    // Copying a folder into its own subfolder fails before anything is created there.
    EXPECT_FALSE(CopyFolderTree(pics + "album", pics + "album/deeper", error));
    EXPECT_FALSE(FolderExistsAt(pics + "album/deeper/album"));
}

TEST_F(CommandsTest, DeleteGoesToTheTrashOrAwayForGoodAfterAsking) {
    MakeFile(pics + "a.jpg", 10);
    MakeFile(pics + "b.jpg", 10);
    MakeFolder("sub");
    MakeFile(pics + "sub/x.jpg", 10);
    ASSERT_TRUE(ex.ChangeFolder(pics));

    // Without the permanent flag the file goes to the freedesktop trash under XDG_DATA_HOME, which
    // the fixture points into the temporary folder: the file under files and a .trashinfo record
    // under info.
    ex.Delete({Record("a.jpg")}, false);
    EXPECT_FALSE(FileExists(pics + "a.jpg"));
    const std::string trash = env.dir.Path() + "/xdg/Trash/";
    EXPECT_TRUE(FileExists(trash + "files/a.jpg"));
    EXPECT_TRUE(FileExists(trash + "info/a.jpg.trashinfo"));
    EXPECT_EQ(ex.FindByName("a.jpg"), -1);

    // Permanent deletion of a selection that holds a folder first shows FoldersForDeletionText;
    // Cancel there deletes nothing.
    prompts.Answer(Button::Cancel);
    ex.Delete({Record("b.jpg"), Record("sub")}, true);
    EXPECT_EQ(prompts.Last().text, FoldersForDeletionText);
    EXPECT_TRUE(FileExists(pics + "b.jpg"));

    // After Ok the second question decides; No keeps the folder and its contents.
    prompts.Answer(Button::Ok).Answer(Button::No);
    ex.Delete({Record("b.jpg"), Record("sub")}, true);
    EXPECT_TRUE(FileExists(pics + "sub/x.jpg"));

    // Ok then Yes deletes both the file and the non-empty folder, leaving the list empty.
    prompts.Answer(Button::Ok).Answer(Button::Yes);
    ex.Delete({Record("b.jpg"), Record("sub")}, true);
    EXPECT_FALSE(FileExists(pics + "b.jpg"));
    EXPECT_FALSE(FolderExistsAt(pics + "sub"));
    EXPECT_TRUE(ex.Order().empty());
}

TEST_F(CommandsTest, DeletingTheCurrentFolderFromTheTreeMovesToItsNeighbour) {
    MakeFolder("a");
    MakeFolder("b");
    // The current folder b is deleted from the tree after a Yes, and the explorer moves to its
    // sibling a.
    ASSERT_TRUE(ex.ChangeFolder(pics + "b"));
    prompts.Answer(Button::Yes);
    ex.DeleteFolder(pics + "b", true);
    EXPECT_FALSE(FolderExistsAt(pics + "b"));
    EXPECT_EQ(ex.Folder(), pics + "a/");
}

TEST_F(CommandsTest, OpenSelectionHandsEachTypeToItsPlace) {
    // h.zip is a second archive, used only by the multi-item case.
    for (const char* n : {"a.jpg", "b.png", "c.ssq", "d.zip", "e.txt", "f.mov", "g.bip", "h.zip"})
        MakeFile(pics + n, 10);
    MakeFolder("sub");
    ASSERT_TRUE(ex.ChangeFolder(pics));

    struct Case {
        std::string name;
        std::string call; // host call, or "url" for the associated program
    };
    // Each single item goes to one host call chosen by its type; "url" marks types the opener gets
    // as a file URL instead, with no host call.
    const Case single[] = {
        {"a.jpg", "viewer " + pics + "a.jpg"},
        {"c.ssq", "slides " + pics + "c.ssq"},
        {"g.bip", "batch " + pics + "g.bip"},
        {"d.zip", "viewer " + pics + "d.zip"},
        {"f.mov", "url"},
        {"e.txt", "url"},
    };
    for (const auto& c : single) {
        host.calls.clear();
        opener.opened.clear();
        ex.OpenSelection({Record(c.name)});
        if (c.call == "url") {
            EXPECT_EQ(opener.opened, std::vector<std::string>{"file://" + pics + c.name}) << c.name;
            EXPECT_TRUE(host.calls.empty()) << c.name;
        } else {
            EXPECT_EQ(host.calls, std::vector<std::string>{c.call}) << c.name;
        }
    }

    host.calls.clear();
    opener.opened.clear();
    // With bookmarks already present and several items selected, the host is expected to get a
    // clearing bookmarks call with no paths, the viewer for the first image, the first archive
    // opened and the next one added, then the remaining image in the bookmarks. The slide file and
    // the folder produce no call, and the text file goes to the opener.
    host.bookmarkCount = 5;
    ex.OpenSelection({Record("e.txt"), Record("a.jpg"), Record("c.ssq"), Record("b.png"),
                      Record("d.zip"), Record("h.zip"), Record("sub")});
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"bookmarks clear", "viewer " + pics + "a.jpg",
                                        "zip " + pics + "d.zip", "zip add " + pics + "h.zip",
                                        "bookmarks " + pics + "b.png"}));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"file://" + pics + "e.txt"});

    // With the viewer turned off the image goes to the opener, which now fails, so an error prompt
    // follows.
    opener.works = false;
    settings.UseViewer = false;
    ex.OpenSelection({Record("a.jpg")});
    EXPECT_EQ(prompts.Last().text, AssociatedNotFoundText);
    EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Error);

    host.calls.clear();
    // An empty selection only shows the viewer; selecting a folder changes into that folder.
    ex.OpenSelection({});
    EXPECT_EQ(host.calls, std::vector<std::string>{"show viewer"});
    ex.OpenSelection({Record("sub")});
    EXPECT_EQ(ex.Folder(), pics + "sub/");
}

TEST_F(CommandsTest, HeaderScanAsksAbove300ItemsAndFillsTheColumn) {
    // The 301 files plus the sub folder make the 302 items the question counts, which is above the
    // 300 limit.
    for (int i = 0; i < 301; ++i)
        MakeFile(pics + "f" + std::to_string(i) + ".txt", 1);
    MakeFolder("sub");
    ASSERT_TRUE(ex.ChangeFolder(pics));
    // Cancel leaves the column empty; after Ok each item gets its type text, with DIR for a
    // folder.
    prompts.Answer(Button::Cancel);
    ex.ColumnClick(ListColumn::Dimensions);
    EXPECT_EQ(prompts.Last().text,
              "This folder contains 302 files.\nIt may take a few seconds or several minutes to\n"
              "scan and validate header information for all files.\n\nContinue ?");
    EXPECT_EQ(prompts.Last().buttons, (platform::ButtonSet{Button::Ok, Button::Cancel}));
    EXPECT_EQ(ex.Dimensions(Record("f7.txt")), "");
    prompts.Answer(Button::Ok);
    ex.ColumnClick(ListColumn::Dimensions);
    EXPECT_EQ(ex.Dimensions(Record("f7.txt")), "TXT");
    EXPECT_EQ(ex.Dimensions(Record("sub")), "DIR");
}

TEST_F(CommandsTest, StatusPanelsAndTitle) {
    MakeFile(pics + "small.txt", 500);
    MakeFile(pics + "big.txt", 5000);
    ASSERT_TRUE(ex.ChangeFolder(pics));
    // The first panel counts the listed items when nothing is selected and the selected ones
    // otherwise.
    EXPECT_EQ(ex.Status({})[0], "2 object(s)");
    EXPECT_EQ(ex.Status({Record("small.txt"), Record("big.txt")})[0], "2 object(s) selected");
    const std::string date = DateText(ex.Store().Read(Record("small.txt")));
    StatusPanels one = ex.Status({Record("small.txt")});
    // One item shows its type, its size with the date, and its name. 500 bytes give 0.4 Kb and
    // 5000 give 4 Kb, so the size is divided by 1024 and cut rather than rounded: to one decimal
    // below 1 Kb and to whole units above.
    EXPECT_EQ(one, (StatusPanels{"item selected", "TXT", "0.4 Kb, " + date, "small.txt"}));
    EXPECT_EQ(ex.Status({Record("big.txt")})[2].substr(0, 8), "4 Kb, 20");
    // The title is the given caption, two dots and the last part of the current folder.
    EXPECT_EQ(ex.Title("Lumora"), "Lumora .. pics");
}

TEST(VisitedHistoryTest, KeepsTheNewest256WithoutRepeatsAndSurvivesAFile) {
    TempDir dir;
    VisitedHistory history;
    // A trailing slash is dropped, so "/a" right after "/a/" is a repeat and skipped; a repeat not
    // next to its match is kept, and a path with a newline is refused.
    history.Add("/a/");
    history.Add("/a");
    history.Add("/b");
    history.Add("/a");
    history.Add("/x\ny");
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"/a", "/b", "/a"}));
    // The 3 entries plus 257 make 260, so the oldest 4 go and "/Folder 1" comes first.
    for (int i = 0; i < 257; ++i)
        history.Add("/Folder " + std::to_string(i));
    ASSERT_EQ(history.Entries().size(), 256u);
    EXPECT_EQ(history.Entries().front(), "/Folder 1");
    EXPECT_EQ(history.Entries().back(), "/Folder 256");

    const std::string file = dir.File(VisitedHistory::FileName);
    ASSERT_TRUE(history.Save(file));
    VisitedHistory back;
    back.Load(file);
    EXPECT_EQ(back.Entries(), history.Entries());
    // Saving what the file holds leaves it alone; any change replaces it.
    struct stat saved {
    }, again{};
    // Saving the loaded, unchanged list keeps the inode, so the file is left alone; after Add the
    // inode changes, so the file is replaced by a new one.
    ASSERT_EQ(stat(file.c_str(), &saved), 0);
    ASSERT_TRUE(back.Save(file));
    ASSERT_EQ(stat(file.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, saved.st_ino);
    back.Add("/c");
    ASSERT_TRUE(back.Save(file));
    ASSERT_EQ(stat(file.c_str(), &again), 0);
    EXPECT_NE(again.st_ino, saved.st_ino);
    VisitedHistory changed;
    changed.Load(file);
    EXPECT_EQ(changed.Entries().back(), "/c");
    EXPECT_EQ(changed.Entries().size(), 256u);

    // The blank line and the 5000-character line are dropped and CRLF endings are accepted: of the
    // 300 paths the newest 256 stay, so "/L44" leads.
    std::string text = "\r\n" + std::string(5000, 'q') + "\n";
    for (int i = 0; i < 300; ++i)
        text += "/L" + std::to_string(i) + "\r\n";
    WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
    back.Load(file);
    ASSERT_EQ(back.Entries().size(), 256u);
    EXPECT_EQ(back.Entries().front(), "/L44");
    // Loading a missing file clears what was loaded before.
    back.Load(dir.File("missing"));
    EXPECT_TRUE(back.Entries().empty());
}

} // namespace
} // namespace lumora::test
