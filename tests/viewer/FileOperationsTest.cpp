/*
 * Tests for the file operations and for the percent-encoding used to write Trash records. Each
 * fixture test gets a fresh temporary folder with a source and a destination folder inside it, and
 * XDG_DATA_HOME points into that folder, so the Trash is made at data/Trash under it. The prompts
 * object is scripted: a test queues the button answers it expects to need before each call, then
 * checks the texts and buttons that were shown. Every case runs the operation through
 * TFileOperations and then checks the folders directly on disk.
 */
#include "viewer/FileOperations.h"

#include "platform/PlatformTestEnv.h"
#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace lumora {
namespace {

using platform::Button;
using platform::ScriptedPrompts;
using test::FileExists;
namespace fs = std::filesystem;

// Binary mode writes the bytes exactly as given; the temporary stream closes at the end of the
// statement, so the file is complete before the next line reads it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file as raw bytes, so the content can be compared without any newline
// translation.
std::string ReadText(const std::string& path) {
    auto bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Names in folder, temporary files included.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to make the listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

struct FileOpsTest : ::testing::Test {
    test::TempDir dir;
    // The Trash path below follows from this variable, so every recycled file stays inside the
    // temporary folder.
    test::ScopedEnv dataHome{"XDG_DATA_HOME", dir.Path() + "/data"};
    ScriptedPrompts prompts{ScriptedPrompts::EmptyQueue::Fail};
    // Members are built in declaration order, so prompts exists before ops takes it.
    TFileOperations ops{prompts};
    std::string src = dir.Path() + "/src/";
    std::string dst = dir.Path() + "/dst/";
    std::string trash = dir.Path() + "/data/Trash/";

    // Only src and dst are made here; the Trash folders are not.
    void SetUp() override {
        fs::create_directories(src);
        fs::create_directories(dst);
    }
};

// Letters, digits, '-', '_', '.', '~' and '/' stay as they are; every other byte becomes '%' and
// two upper-case hex digits, so the two UTF-8 bytes of an accented letter give two escapes and '%'
// itself becomes %25.
TEST(PercentEncodePathTest, KeepsUnreservedAndSlashesEncodesTheRest) {
    struct Case {
        std::string path, encoded;
    } cases[] = {
        {"/home/u/a-b_c.d~e.jpg", "/home/u/a-b_c.d~e.jpg"},
        {"/a b/100%.jpg", "/a%20b/100%25.jpg"},
        {"/x/caf\xC3\xA9#1?.png", "/x/caf%C3%A9%231%3F.png"},
        {"/x/\n", "/x/%0A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncodePath(c.path), c.encoded) << c.path;
}

// The file lands in files/ under its own name, and a matching .trashinfo record is written in
// info/.
TEST_F(FileOpsTest, RecycleMovesToTrashWithRecordAndUniqueNames) {
    const std::string name = "my photo.jpg";
    WriteText(src + name, "first");
    ASSERT_EQ(ops.Recycle(src + name), FileOpResult::Done);
    EXPECT_FALSE(FileExists(src + name));
    EXPECT_EQ(ReadText(trash + "files/" + name), "first");
    EXPECT_EQ(ops.LastTrashedAs(), trash + "files/" + name);

    std::string info = ReadText(trash + "info/" + name + ".trashinfo");
    const std::string head = "[Trash Info]\nPath=";
    const size_t dateAt = info.find("\nDeletionDate=");
    ASSERT_TRUE(info.rfind(head, 0) == 0 && dateAt != std::string::npos) << info;
    const std::string path = info.substr(head.size(), dateAt - head.size());
    // The offset 14 is the length of "\nDeletionDate=", so date holds only the value and the line
    // end.
    std::string date = info.substr(dateAt + 14);
    // Every digit is turned into '9', so the layout is checked without depending on the clock.
    for (char& ch : date)
        if (ch >= '0' && ch <= '9') ch = '9';
    EXPECT_EQ(date, "9999-99-99T99:99:99\n") << info;
    // The record holds the full original path, percent-encoded, so the space in the name appears
    // as %20.
    EXPECT_EQ(path, PercentEncodePath(src + name));
    EXPECT_NE(path.find("my%20photo.jpg"), std::string::npos);

    // A second file of the same name gets a name of its own; nothing is replaced.
    WriteText(src + name, "second");
    ASSERT_EQ(ops.Recycle(src + name), FileOpResult::Done);
    // The number goes before the extension, so "my photo.jpg" becomes "my photo.2.jpg" and the
    // first copy is kept.
    EXPECT_EQ(ReadText(trash + "files/my photo.2.jpg"), "second");
    EXPECT_EQ(ReadText(trash + "files/" + name), "first");
    EXPECT_TRUE(FileExists(trash + "info/my photo.2.jpg.trashinfo"));
    // A successful recycle shows no prompt at all.
    EXPECT_TRUE(prompts.Shown().empty());
}

// The source does not exist; the single Ok dismisses the error, and no record is left behind for
// the move that failed.
TEST_F(FileOpsTest, RecycleFailureShowsErrorAndLeavesNoRecord) {
    prompts.Answer(Button::Ok);
    ASSERT_EQ(ops.Recycle(src + "gone.jpg"), FileOpResult::Failed);
    ASSERT_EQ(prompts.MessageTexts().size(), 1u);
    EXPECT_EQ(prompts.MessageTexts()[0].rfind("Cannot move \"gone.jpg\" to the Trash.\n", 0), 0u);
    EXPECT_FALSE(FileExists(trash + "info/gone.jpg.trashinfo"));
}

// Progress is reported before each of the 4 paths and once more at the end, so done runs from 0 to
// 4 with the same total each time.
TEST_F(FileOpsTest, RecycleBatchReportsFailuresOnceAndStopsWhenProgressSaysSo) {
    WriteText(src + "a", "a");
    WriteText(src + "b", "b");
    WriteText(src + "c", "c");
    std::vector<size_t> seen;
    ops.SetProgress([&](size_t done, size_t total, const std::string&) {
        seen.push_back(done);
        EXPECT_EQ(total, 4u);
        return true;
    });
    // One Ok is enough, because the failures of a batch are gathered into a single summary
    // message.
    prompts.Answer(Button::Ok);
    EXPECT_EQ(ops.Recycle({src + "a", src + "missing", src + "b", src + "c"}),
              FileOpResult::Failed);
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(prompts.MessageTexts().size(), 1u);
    EXPECT_EQ(prompts.MessageTexts()[0].rfind("1 of 4 files could not be moved to the Trash.\n", 0),
              0u);
    // The missing path does not stop the batch: a, b and c are all recycled.
    EXPECT_TRUE(Listing(src).empty());

    WriteText(src + "d", "d");
    WriteText(src + "e", "e");
    // The callback returns true for done = 0 and false for done = 1, so d is recycled, the batch
    // stops before e, and the result is Aborted.
    ops.SetProgress([](size_t done, size_t, const std::string&) { return done < 1; });
    EXPECT_EQ(ops.Recycle({src + "d", src + "e"}), FileOpResult::Aborted);
    EXPECT_EQ(Listing(src), std::vector<std::string>{"e"});
}

// No leaves the file where it is; Yes removes it without putting it in the Trash.
TEST_F(FileOpsTest, DeletePermanentlyAsksFirst) {
    WriteText(src + "x.jpg", "x");
    prompts.Answer(Button::No);
    EXPECT_EQ(ops.DeletePermanently(src + "x.jpg"), FileOpResult::Aborted);
    EXPECT_TRUE(FileExists(src + "x.jpg"));
    prompts.Answer(Button::Yes);
    EXPECT_EQ(ops.DeletePermanently(src + "x.jpg"), FileOpResult::Done);
    EXPECT_FALSE(FileExists(src + "x.jpg"));
    EXPECT_FALSE(FileExists(trash + "files/x.jpg"));

    // Yes confirms the delete and Ok dismisses the error that follows, because the file is already
    // gone; Last is therefore that error.
    prompts.Answer(Button::Yes).Answer(Button::Ok);
    EXPECT_EQ(ops.DeletePermanently(src + "x.jpg"), FileOpResult::Failed);
    EXPECT_EQ(prompts.Last().text.rfind("Cannot delete \"x.jpg\".\n", 0), 0u);
}

TEST_F(FileOpsTest, CopyKeepsSourceAndModeAndAsksBeforeReplacing) {
    WriteText(src + "p.jpg", "new");
    ::chmod((src + "p.jpg").c_str(), 0640);
    ASSERT_EQ(ops.Copy(src + "p.jpg", dst), FileOpResult::Done);
    EXPECT_EQ(ReadText(dst + "p.jpg"), "new");
    EXPECT_EQ(ReadText(src + "p.jpg"), "new");
    struct stat st {};
    ::stat((dst + "p.jpg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // An existing target makes Copy ask with Yes and No only; No keeps the old content and returns
    // Aborted.
    WriteText(dst + "p.jpg", "old");
    prompts.Answer(Button::No);
    EXPECT_EQ(ops.Copy(src + "p.jpg", dst), FileOpResult::Aborted);
    EXPECT_EQ(ReadText(dst + "p.jpg"), "old");
    EXPECT_EQ(prompts.Last().text, "\"p.jpg\" already exists in " + dst + ".\nReplace it?");
    EXPECT_EQ(prompts.Last().buttons, (platform::ButtonSet{Button::Yes, Button::No}));

    prompts.Answer(Button::Yes);
    EXPECT_EQ(ops.Copy(src + "p.jpg", dst), FileOpResult::Done);
    EXPECT_EQ(ReadText(dst + "p.jpg"), "new");
    EXPECT_EQ(Listing(dst), std::vector<std::string>{"p.jpg"}); // no temporary left behind
}

// Each case must fail with exactly one message and leave both the source file and the destination
// folder unchanged.
TEST_F(FileOpsTest, FailuresLeaveBothSidesAsTheyWere) {
    WriteText(src + "p.jpg", "data");
    struct Case {
        const char* what;
        std::function<FileOpResult()> run;
        std::string messageStart;
    } cases[] = {
        {"copy onto itself", [&] { return ops.Copy(src + "p.jpg", src); },
         "\"p.jpg\" cannot be copied onto itself."},
        {"move onto itself", [&] { return ops.Move(src + "p.jpg", src); },
         "\"p.jpg\" cannot be moved onto itself."},
        {"missing source", [&] { return ops.Move(src + "q.jpg", dst); },
         "Cannot move \"q.jpg\" to " + dst + ".\n"},
        {"missing folder", [&] { return ops.Copy(src + "p.jpg", dst + "nowhere/"); },
         "Cannot copy \"p.jpg\" to " + dst + "nowhere/.\n"},
        {"copy of a folder", [&] { return ops.Copy(dir.Path() + "/src", dst); },
         "Cannot copy \"src\" to " + dst + ".\n"},
    };
    for (auto& c : cases) {
        // Records are cleared so MessageTexts holds only this case's message.
        prompts.ClearRecords();
        prompts.Answer(Button::Ok);
        EXPECT_EQ(c.run(), FileOpResult::Failed) << c.what;
        ASSERT_EQ(prompts.MessageTexts().size(), 1u) << c.what;
        EXPECT_EQ(prompts.MessageTexts()[0].rfind(c.messageStart, 0), 0u)
            << c.what << ": " << prompts.MessageTexts()[0];
        EXPECT_EQ(ReadText(src + "p.jpg"), "data") << c.what;
        EXPECT_TRUE(Listing(dst).empty()) << c.what;
    }
}

// Each clash with an existing target asks Yes, No or Cancel: No skips that file, and Cancel ends
// the batch at once.
TEST_F(FileOpsTest, BatchMoveAsksPerExistingTargetWithCancel) {
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        WriteText(src + n, std::string("src-") + n);
    WriteText(dst + "b.jpg", "old-b");
    WriteText(dst + "c.jpg", "old-c");

    // b: No keeps both; c: Cancel stops before d.
    prompts.Answer(Button::No).Answer(Button::Cancel);
    EXPECT_EQ(ops.Move({src + "a.jpg", src + "b.jpg", src + "c.jpg", src + "d.jpg"}, dst),
              FileOpResult::Aborted);
    EXPECT_EQ(prompts.Last().buttons,
              (platform::ButtonSet{Button::Yes, Button::No, Button::Cancel}));
    // Only a has moved: b was skipped, c was cancelled, and d was never reached.
    EXPECT_EQ(Listing(src), (std::vector<std::string>{"b.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(ReadText(dst + "a.jpg"), "src-a.jpg");
    EXPECT_EQ(ReadText(dst + "b.jpg"), "old-b");
    EXPECT_EQ(ReadText(dst + "c.jpg"), "old-c");

    // The second run replaces b and c; d has no clash, so it moves without a question.
    prompts.Answer(Button::Yes).Answer(Button::Yes);
    EXPECT_EQ(ops.Move({src + "b.jpg", src + "c.jpg", src + "d.jpg"}, dst), FileOpResult::Done);
    EXPECT_TRUE(Listing(src).empty());
    EXPECT_EQ(ReadText(dst + "b.jpg"), "src-b.jpg");
    EXPECT_EQ(Listing(dst), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
}

} // namespace
} // namespace lumora
