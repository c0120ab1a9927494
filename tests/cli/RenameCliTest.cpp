/*
 * Runs the rename command and checks its report, its exit codes and which file ends up where.
 * Files are renamed in argument order; one whose new name already belongs to a file outside the
 * group fails alone, the others are still renamed, and misused options exit 2.
 */
#include "cli/CliRunner.h"

#include <gtest/gtest.h>

using lumora::test::FileExists;
using lumora::test::ReadText;
using lumora::test::RunCli;
using lumora::test::TempDir;
using lumora::test::WriteFileBytes;

namespace {

// Each fixture holds its own name, so reading a file back shows which original it was.
void Write(const std::string& path, const std::string& text) {
    WriteFileBytes(path, {text.begin(), text.end()});
}

TEST(RenameCli, GivesSequenceNamesAndNeverReplacesAFileOutsideTheGroup) {
    TempDir dir;
    for (const char* n : {"a.jpg", "b.png", "c.jpg"})
        Write(dir.File(n), n);
    // pic3.jpg is the name c.jpg would get, and it is not part of the group being renamed.
    Write(dir.File("pic3.jpg"), "outsider");
    auto r = RunCli(dir, {"rename", dir.File("a.jpg"), dir.File("b.png"), dir.File("c.jpg"),
                          "--prefix", "pic"});
    EXPECT_EQ(r.exitCode, 1);
    // stdout lists each rename done as "old -> new", keeping each file's extension, and ends with
    // the counts.
    EXPECT_EQ(r.out, dir.File("a.jpg") + " -> " + dir.File("pic1.jpg") + "\n" + dir.File("b.png") +
                         " -> " + dir.File("pic2.png") + "\nrenamed=2 failed=1\n");
    EXPECT_NE(r.err.find(dir.File("c.jpg") + ": Could not rename"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(dir.File("pic3.jpg")), "outsider");
    EXPECT_EQ(ReadText(dir.File("c.jpg")), "c.jpg");

    // --add-ext appends the extension to the whole name.
    r = RunCli(dir, {"rename", dir.File("pic1.jpg"), dir.File("pic2.png"), "--add-ext", "bak"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(FileExists(dir.File("pic1.jpg.bak")));
    EXPECT_TRUE(FileExists(dir.File("pic2.png.bak")));

    for (const std::vector<std::string>& misuse :
         {std::vector<std::string>{"rename", dir.File("c.jpg"), dir.File("pic3.jpg"), "--numeric",
                                   "--prefix", "x"},
          std::vector<std::string>{"rename", dir.File("c.jpg"), dir.File("pic3.jpg"), "--prefix",
                                   "a/b"},
          std::vector<std::string>{"rename", dir.File("c.jpg"), "--numeric"}})
        EXPECT_EQ(RunCli(dir, misuse).exitCode, 2) << misuse.back();
    // c.jpg still exists, so no misuse renamed anything.
    EXPECT_TRUE(FileExists(dir.File("c.jpg")));
}

} // namespace
