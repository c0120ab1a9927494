/*
 * These tests cover batch renaming: the name builders, the in-folder sequence rename and the full
 * dialog run. Each fixture test gets its own temporary folder, scripted prompts and a log of host
 * calls. The files hold their own names, so the contents show where each file ended up.
 * RenameInSequence accepts a replacement move function, which lets a test make the file system
 * refuse moves. RunBatchRename is driven through the prompts and a scripted list chooser. Tests
 * then check the shown captions, texts and buttons, the resulting listing and the order of host
 * calls.
 */
#include "explorer/BatchRename.h"

#include "explorer/FileCommands.h"
#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace lumora::test {
namespace {

using platform::Button;
using platform::MessageKind;
using platform::ScriptedPrompts;
using Strings = std::vector<std::string>;

std::string Text(const std::string& path) {
    // Reads the whole file and returns its bytes as a string.
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void Write(const std::string& path, const std::string& text) {
    WriteFileBytes(path, {text.begin(), text.end()});
}

// Every file of the folder (names), sorted.
Strings Listing(const TempDir& dir) {
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own folder, prompt script and host-call log.
class BatchRenameTest : public ::testing::Test {
protected:
    // Files called names in the folder, each holding its own name.
    Strings Make(const Strings& names) {
        Strings paths;
        for (const auto& n : names) {
            Write(dir.File(n), n);
            paths.push_back(dir.File(n));
        }
        return paths;
    }
    // Each of the three callbacks appends its name to calls, in the order the run invokes them.
    BatchRenameHost Host() {
        return {[this] { calls.push_back("stop"); }, [this] { calls.push_back("clear"); },
                [this] { calls.push_back("refresh"); }};
    }
    // The chooser answers OK with every row selected.
    ScriptedListChooser AllRows() {
        ScriptedListChooser ui;
        ui.Then([](TListChooser& c) {
            c.SelectAll();
            return true;
        });
        return ui;
    }

    TempDir dir;
    ScriptedPrompts prompts;
    Strings calls;
};

TEST(BatchRenameNames, DigitsGrowWithTheCountAndModesBuildTheirNames) {
    // The width is the number of decimal digits in the count. For example, 9 needs 1 and 10 needs
    // 2.
    const std::pair<size_t, int> digits[] = {{1, 1},     {9, 1},    {10, 2},   {99, 2},
                                             {100, 3},   {999, 3},  {1000, 4}, {9999, 4},
                                             {10000, 5}, {99999, 5}};
    for (auto [count, width] : digits)
        EXPECT_EQ(SequenceDigits(count), width) << count;

    const Strings files = {"/a/x.jpg", "/b/noext", "/a/y.JPG"};
    // Each name keeps its folder and its own extension, including case. A file with no extension
    // gets none.
    const auto prefixed = PrefixSequenceNames(files, "pic");
    EXPECT_EQ(prefixed[0].to, "/a/pic1.jpg");
    EXPECT_EQ(prefixed[1].to, "/b/pic2");
    EXPECT_EQ(prefixed[2].to, "/a/pic3.JPG");
    // An extension given to the builder replaces each file's own extension.
    EXPECT_EQ(PrefixSequenceNames(files, "", ".png")[1].to, "/b/2.png");
    EXPECT_EQ(NumericPrefixNames(files)[2].to, "/a/3~y.JPG");
    EXPECT_EQ(AddedExtensionNames(files, ".jpg")[1].to, "/b/noext.jpg");
    EXPECT_EQ(WithLeadingDot("png"), ".png");
    EXPECT_EQ(WithLeadingDot(".png"), ".png");
}

// Twelve files need two digits, so names run pic01 to pic12 in the given order, and each keeps its
// .jpg or .png.
TEST_F(BatchRenameTest, TwelveFilesWithPrefixPicBecomePic01ToPic12) {
    Strings names;
    for (int i = 0; i < 12; ++i)
        names.push_back("img" + std::to_string(100 + i) + (i % 2 ? ".png" : ".jpg"));
    const Strings files = Make(names);
    prompts.AnswerText("pic");
    ScriptedListChooser ui = AllRows();
    const BatchRenameOutcome out = RunBatchRename({.files = files}, prompts, ui, Host());

    ASSERT_TRUE(out.ran);
    // In a run not started from the explorer, no row starts selected.
    EXPECT_TRUE(ui.ShownChoosers().at(0).selectedAtStart.empty());
    EXPECT_EQ(out.result.renamed, 12u);
    EXPECT_EQ(ui.ShownChoosers().at(0).title, "Batch Source Files to be Renamed");
    EXPECT_EQ(prompts.Shown().at(0).caption, "Enter filename prefix for image sequence.");
    EXPECT_EQ(prompts.Shown().at(0).text, "e.g., \"pic\" for pic00001 to pic99999");
    EXPECT_EQ(Text(dir.File("pic01.jpg")), "img100.jpg");
    EXPECT_EQ(Text(dir.File("pic02.png")), "img101.png");
    EXPECT_EQ(Text(dir.File("pic12.png")), "img111.png");
    EXPECT_EQ(Listing(dir).size(), 12u);
    EXPECT_EQ(calls, (Strings{"stop", "clear", "refresh"}));
}

TEST_F(BatchRenameTest, NamesHeldInsideTheGroupAreFreedAndOutsideFilesAreNeverReplaced) {
    // pic2 and pic1 trade names, pic3 keeps its own, and c.jpg would land on
    // pic4.jpg, which belongs to no file of the group.
    const Strings files = Make({"pic2.jpg", "pic1.jpg", "pic3.jpg", "c.jpg", "d.jpg"});
    Write(dir.File("pic4.jpg"), "outsider");
    // Targets run pic1 to pic5. c.jpg would become pic4.jpg, which is taken, so it fails and is
    // reported, and the run continues.
    BatchRenameResult r = RenameInSequence(PrefixSequenceNames(files, "pic"), prompts);

    EXPECT_EQ(Text(dir.File("pic1.jpg")), "pic2.jpg");
    EXPECT_EQ(Text(dir.File("pic2.jpg")), "pic1.jpg");
    EXPECT_EQ(Text(dir.File("pic3.jpg")), "pic3.jpg");
    EXPECT_EQ(Text(dir.File("pic4.jpg")), "outsider");
    EXPECT_EQ(Text(dir.File("c.jpg")), "c.jpg");
    EXPECT_EQ(Text(dir.File("pic5.jpg")), "d.jpg"); // the run went on
    // pic2 to pic1, pic1 to pic2 and d to pic5 are counted. pic3 already had its name and is not.
    EXPECT_EQ(r.renamed, 3u);
    EXPECT_EQ(r.failed, Strings{dir.File("c.jpg")});
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(prompts.MessageTexts(), Strings{"Could not rename " + dir.File("c.jpg")});
    EXPECT_EQ(Listing(dir),
              (Strings{"c.jpg", "pic1.jpg", "pic2.jpg", "pic3.jpg", "pic4.jpg", "pic5.jpg"}));
}

TEST_F(BatchRenameTest, AccessErrorStopsTheRunAndLosesNoFile) {
    // The file system refuses every move after the second.
    const Strings files = Make({"a.jpg", "pic1.jpg", "z.jpg"});
    int moves = 0;
    // Wraps the real move. From the third call on, it refuses with EACCES.
    auto place = [&](const std::string& from, const std::string& to) {
        if (++moves > 2) {
            errno = EACCES;
            return false;
        }
        return PlaceWithoutReplacing(from, to);
    };
    // Move 1 puts pic1.jpg aside, move 2 renames a.jpg to pic1.jpg, then the
    // stand-in cannot reach pic2.jpg and its old name is taken.
    BatchRenameResult r = RenameInSequence(PrefixSequenceNames(files, "pic"), prompts, place);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.renamed, 1u);
    EXPECT_EQ(prompts.MessageTexts(),
              Strings{"Cannot access drive/folder.\nCheck device or security settings.\n"
                      "Batch aborted."});
    EXPECT_EQ(Text(dir.File("pic1.jpg")), "a.jpg");
    EXPECT_EQ(Text(dir.File("z.jpg")), "z.jpg"); // never reached
    ASSERT_EQ(r.standIns.size(), 1u);
    // The file moved aside still holds pic1.jpg's content under its temporary name, so three files
    // remain.
    EXPECT_EQ(Text(r.standIns[0]), "pic1.jpg");
    EXPECT_EQ(Listing(dir).size(), 3u);

    // Without stand-ins the stop leaves the rest as it was.
    TempDir other;
    Write(other.File("x.jpg"), "x");
    Write(other.File("y.jpg"), "y");
    prompts.ClearRecords();
    // Only y.jpg, the first in the group, is refused. This uses EROFS instead of EACCES, and the
    // run still ends.
    auto refuseY = [&](const std::string& from, const std::string& to) {
        if (from == other.File("y.jpg")) {
            errno = EROFS;
            return false;
        }
        return PlaceWithoutReplacing(from, to);
    };
    r = RenameInSequence(PrefixSequenceNames({other.File("y.jpg"), other.File("x.jpg")}, "n"),
                         prompts, refuseY);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.renamed, 0u);
    EXPECT_TRUE(FileExists(other.File("x.jpg")));
    EXPECT_TRUE(FileExists(other.File("y.jpg")));
}

TEST_F(BatchRenameTest, ExplorerRenameMayChangeTheExtensionAfterAsking) {
    const Strings files = Make({"a.jpg", "b.jpg", "c.jpg"});
    // The scripted answers are: prefix shot_, extension png without a dot, and OK to the question
    // about the type change.
    prompts.AnswerText("shot_").AnswerText("png").Answer(Button::Ok);
    ScriptedListChooser ui = AllRows();
    const BatchRenameOutcome out =
        RunBatchRename({.files = files, .fromExplorer = true}, prompts, ui, Host());
    ASSERT_TRUE(out.ran);
    // The files chosen in the explorer start selected in the chooser.
    EXPECT_EQ(ui.ShownChoosers().at(0).selectedAtStart, (std::vector<size_t>{0, 1, 2}));
    const auto& shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].caption, "Enter new filename extension.");
    EXPECT_EQ(shown[1].text, "Default extension (type) is .jpg");
    EXPECT_EQ(std::get<platform::InputRequest>(shown[1].request).defaultText, ".jpg");
    EXPECT_EQ(shown[2].text, "Filetype will be changed from .jpg to .png");
    EXPECT_EQ(shown[2].buttons, (platform::ButtonSet{Button::Ok, Button::Cancel}));
    // The extension typed without a dot is still used as .png.
    EXPECT_EQ(Listing(dir), (Strings{"shot_1.png", "shot_2.png", "shot_3.png"}));
    EXPECT_EQ(calls, (Strings{"stop", "refresh"})); // the bookmark list stays

    // Cancel at the question changes nothing.
    const Strings more = Make({"d.gif", "e.gif"});
    // The same three questions are asked, but this time the answer to the type change is Cancel.
    prompts.AnswerText("x").AnswerText(".bmp").Answer(Button::Cancel);
    ScriptedListChooser ui2 = AllRows();
    EXPECT_FALSE(RunBatchRename({.files = more, .fromExplorer = true}, prompts, ui2, Host()).ran);
    EXPECT_TRUE(FileExists(dir.File("d.gif")));
}

TEST_F(BatchRenameTest, NumericPrefixAndAddExtensionModes) {
    const Strings files = Make({"beach.jpg", "party.jpg", "zoo.jpg"});
    prompts.Answer(Button::Ok);
    ScriptedListChooser ui = AllRows();
    // Numeric-prefix mode asks only a yes/no question. Names become index~name, without padding
    // for three files.
    ASSERT_TRUE(RunBatchRename({.files = files, .numericPrefix = true}, prompts, ui, Host()).ran);
    EXPECT_EQ(prompts.Last().text,
              "Rename filenames with numeric prefix? (e.g., 01~pic to 99~pic)");
    EXPECT_EQ(Listing(dir), (Strings{"1~beach.jpg", "2~party.jpg", "3~zoo.jpg"}));

    const Strings renamed = {dir.File("1~beach.jpg"), dir.File("2~party.jpg")};
    prompts.AnswerText("tif");
    ScriptedListChooser ui2 = AllRows();
    calls.clear();
    // In add-extension mode, the extension is appended after the existing one. Only the two files
    // passed in are changed, so 3~zoo.jpg keeps its name.
    ASSERT_TRUE(RunBatchRename({.files = renamed, .fromExplorer = true, .addExtension = true},
                               prompts, ui2, Host())
                    .ran);
    EXPECT_EQ(prompts.Last().caption, "Enter filename extension to add.");
    EXPECT_EQ(prompts.Last().text, "Registered types may have hidden extensions.");
    EXPECT_EQ(std::get<platform::InputRequest>(prompts.Last().request).defaultText, ".jpg");
    EXPECT_EQ(Listing(dir), (Strings{"1~beach.jpg.tif", "2~party.jpg.tif", "3~zoo.jpg"}));
    EXPECT_EQ(calls, (Strings{"stop", "refresh"}));
}

TEST_F(BatchRenameTest, LimitsChooserAndBadAnswersEndBeforeAnythingIsRenamed) {
    const Strings files = Make({"a.jpg", "b.jpg", "c.jpg"});
    Strings many(BatchRenameMaxFiles + 1);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = "/none/" + std::to_string(i);
    ScriptedListChooser unused;
    // One file more than BatchRenameMaxFiles is refused before anything is shown.
    EXPECT_FALSE(RunBatchRename({.files = many}, prompts, unused, Host()).ran);
    EXPECT_EQ(prompts.Last().text, "Only 99999 items can be renamed.");
    many.resize(BatchVerifyThreshold + 1);
    // Above BatchVerifyThreshold, the run asks whether to check the files first. Cancel ends it
    // before the chooser appears.
    prompts.Answer(Button::Cancel);
    EXPECT_FALSE(RunBatchRename({.files = many}, prompts, unused, Host()).ran);
    EXPECT_EQ(prompts.Last().text,
              "16001 items will be verified before processing?\nThis may take some time.");
    EXPECT_TRUE(unused.ShownChoosers().empty());

    // One file chosen is not enough; a prefix holding "/" would move files
    // out of their folder and is refused.
    ScriptedListChooser one;
    // Only one row is chosen, which is too few to rename as a group.
    one.ChooseRows({1});
    EXPECT_FALSE(RunBatchRename({.files = files}, prompts, one, Host()).ran);
    prompts.AnswerText("../x");
    ScriptedListChooser all = AllRows();
    EXPECT_FALSE(RunBatchRename({.files = files}, prompts, all, Host()).ran);
    EXPECT_EQ(prompts.Last().text, "Illegal characters.  Avoid these characters \\/:*?\"<>|");
    EXPECT_EQ(Listing(dir), (Strings{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(calls, Strings{"stop"}); // only the run that reached the modes stopped the explorer
}

} // namespace
} // namespace lumora::test
