// Somnia's own settings reader and writer, checked against the file rules and
// against Lumora's settings store, which must read what Somnia writes and the
// other way round.
#include "screensaver/ScriptSetting.h"
#include "platform/FileSettingsStore.h"
#include "platform/PlatformTestEnv.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using lumora::test::TempDir;
using somnia::ScriptSetting;

namespace {

// Returns the file's bytes unchanged as a string, with no newline handling.
std::string ReadText(const std::string& path) {
    const auto bytes = lumora::test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    lumora::test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Counts the folder's entries, which shows that a write leaves nothing behind beside the settings
// file.
int FilesIn(const std::string& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

// An absolute XDG_CONFIG_HOME is the base for the settings folder. A relative one is ignored, and
// HOME plus ".config" is used instead.
TEST(ScriptSetting, FileNameAndFolderFollowTheEnvironment) {
    TempDir dir;
    {
        lumora::test::ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
        EXPECT_EQ(ScriptSetting().FilePath(),
                  dir.Path() + "/lumora/Software.Tessaly.Brix Screen Saver.conf");
    }
    lumora::test::ScopedEnv config("XDG_CONFIG_HOME", "relative/config"); // not absolute
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(ScriptSetting().FilePath(),
              home + "/.config/lumora/Software.Tessaly.Brix Screen Saver.conf");
}

// Each path, whether it has spaces, '%' and '=', a newline and a tab, non-ASCII letters, a
// trailing space, or is empty, must come back byte for byte from both readers. A value written by
// the settings store must also be read by ScriptSetting.
TEST(ScriptSetting, PathsSurviveBothProgramsUnchanged) {
    TempDir dir;
    const std::string folder = dir.File("deep/er/lumora"); // made on the first write
    ScriptSetting setting(folder);
    lumora::platform::FileSettingsStore store(folder);
    for (const std::string path : {"/home/ann/Shows/summer 2024.ssq", "/odd/100%=sure\n\t.ssq",
                                   "/фото/ünïcode.ssq", "/trail ", ""}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(setting.Write(path), "");
        EXPECT_EQ(setting.Read(), path);
        EXPECT_EQ(store.ReadString(ScriptSetting::Key, "SSQfile"), path);
        // Writing through the store in between proves both sides use one file name, one group key
        // and one value name.
        store.WriteString(ScriptSetting::Key, "SSQfile", path + "x");
        EXPECT_EQ(setting.Read(), path + "x");
    }
    EXPECT_EQ(FilesIn(folder), 1) << "no temporary file is left behind";
}

// Only "str" lines named SSQfile count, and a later valid line replaces an earlier one. Lines with
// a broken escape, a raw control character or a malformed integer are skipped. A later valid line
// of another type makes the value count as missing, and a name is matched exactly, including
// spaces and case.
TEST(ScriptSetting, ReadingTakesTheLastValidLineOfTextType) {
    TempDir dir;
    ScriptSetting setting(dir.Path());
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"# comment\nstr SSQfile=/a.ssq\n", "/a.ssq"},
        {"str SSQfile=/a.ssq\r\nstr SSQfile=/b.ssq\r\n", "/b.ssq"},
        {"str SSQfile=/a.ssq\nstr SSQfile=/bad%4\n", "/a.ssq"},    // broken escape
        {"str SSQfile=/a.ssq\nstr SSQfile=/raw\ttab\n", "/a.ssq"}, // raw control character
        {"str SSQfile=/a.ssq\nbin SSQfile=0A\n", ""},              // other type counts as missing
        {"str SSQfile=/a.ssq\nint SSQfile=+4\n", "/a.ssq"},        // broken integer: skipped
        {"str SSQfile=/a.ssq\nstr  SSQfile=/b.ssq\n", "/a.ssq"},   // name " SSQfile"
        {"str ssqfile=/a.ssq\n", ""},                              // names keep their case
        {"text SSQfile=/a.ssq\nstr SSQfile", ""},                  // unknown type, no '='
        {"str SSQ%66ile=/%25.ssq", "/%.ssq"},                      // escaped name, no last LF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        WriteText(setting.FilePath(), c.content);
        EXPECT_EQ(setting.Read(), c.expected);
    }
    // A line over 64 KiB is skipped, not cut.
    WriteText(setting.FilePath(),
              "str SSQfile=/a.ssq\nstr SSQfile=/" + std::string(70000, 'x') + "\n");
    EXPECT_EQ(setting.Read(), "/a.ssq");
}

// The rewrite keeps well-formed lines of other names in their order. It drops comments, CRLF
// endings, garbage, broken escapes and any SSQfile line of another type, writes its own header
// first and puts the new SSQfile line last. The 0640 mode set beforehand must survive.
TEST(ScriptSetting, WritingKeepsOtherValuesAndDropsBrokenLines) {
    TempDir dir;
    ScriptSetting setting(dir.Path());
    WriteText(setting.FilePath(), "# old comment\n"
                                  "int Counter=-42\r\n"
                                  "str SSQfile=/old.ssq\n"
                                  "garbage line\n"
                                  "bin Record=00FFab\n"
                                  "int SSQfile=3\n"
                                  "str Other name=a%3Db\n"
                                  "str Broken=%zz\n");
    ::chmod(setting.FilePath().c_str(), 0640);
    ASSERT_EQ(setting.Write("/new.ssq"), "");
    EXPECT_EQ(ReadText(setting.FilePath()),
              "# Somnia settings: Software\\Tessaly\\Brix Screen Saver\n"
              "int Counter=-42\n"
              "bin Record=00FFab\n"
              "str Other name=a%3Db\n"
              "str SSQfile=/new.ssq\n");
    struct stat st {};
    ASSERT_EQ(::stat(setting.FilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
}

// The settings file is a relative symbolic link into another folder. Writing must update the
// target, so the link stays a link and the target's other values remain.
TEST(ScriptSetting, ASymbolicLinkStaysALink) {
    TempDir dir;
    ScriptSetting setting(dir.File("config"));
    ::mkdir(dir.File("config").c_str(), 0700);
    ::mkdir(dir.File("real").c_str(), 0700);
    WriteText(dir.File("real/settings.conf"), "int Keep=1\n");
    ASSERT_EQ(::symlink("../real/settings.conf", setting.FilePath().c_str()), 0);
    ASSERT_EQ(setting.Write("/a.ssq"), "");
    struct stat st {};
    ASSERT_EQ(::lstat(setting.FilePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(setting.Read(), "/a.ssq");
    EXPECT_NE(ReadText(dir.File("real/settings.conf")).find("int Keep=1\n"), std::string::npos);
}

// A file over MaxFileSize is read only in part, so Read finds the first value and Write returns an
// error without changing a byte.
TEST(ScriptSetting, FilesThatCannotBeRewrittenSafelyAreLeftAlone) {
    TempDir dir;
    ScriptSetting setting(dir.Path());
    // Over 4 MiB: a reader sees the first 4 MiB only, so a rewrite would lose the rest.
    std::string big = "str SSQfile=/first.ssq\n";
    // Filler lines are appended until the size passes MaxFileSize, so the second SSQfile line lies
    // beyond what a reader sees.
    while (big.size() <= ScriptSetting::MaxFileSize)
        big += "int Filler=1234567\n";
    big += "str SSQfile=/beyond.ssq\n";
    WriteText(setting.FilePath(), big);
    EXPECT_EQ(setting.Read(), "/first.ssq");
    EXPECT_NE(setting.Write("/new.ssq"), "");
    EXPECT_EQ(ReadText(setting.FilePath()), big);

    // A folder in the file's place holds no values and is never replaced.
    std::filesystem::remove(setting.FilePath());
    ::mkdir(setting.FilePath().c_str(), 0700);
    EXPECT_EQ(setting.Read(), "");
    EXPECT_NE(setting.Write("/new.ssq"), "");
    EXPECT_TRUE(std::filesystem::is_directory(setting.FilePath()));

    // A path too long for one line is refused rather than written unreadable.
    ::rmdir(setting.FilePath().c_str());
    // A slash plus MaxLineLength letters makes the line too long. The write is refused and no file
    // is created.
    EXPECT_NE(setting.Write("/" + std::string(ScriptSetting::MaxLineLength, 'a')), "");
    EXPECT_FALSE(lumora::test::FileExists(setting.FilePath()));
}

// Only the folder loses write access, so a write that needs a new entry there fails. The error
// carries the system's reason, the old value stays, and no extra file remains.
TEST(ScriptSetting, AFolderWithoutWriteAccessGivesAReason) {
    // Root ignores mode bits, so the failure could not be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    TempDir dir;
    ScriptSetting setting(dir.Path());
    WriteText(setting.FilePath(), "str SSQfile=/old.ssq\n");
    ::chmod(dir.Path().c_str(), 0500);
    const std::string error = setting.Write("/new.ssq");
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(setting.Read(), "/old.ssq");
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}
