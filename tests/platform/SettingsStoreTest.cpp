/*
 * Exercises FileSettingsStore, which keeps each key path in its own text file: a heading comment,
 * then one line per value of the form "type name=value" with str, bin (upper-case hex) or int
 * payloads and percent-escaped names and values. Reads skip damaged lines, take in only the first
 * MaxFileSize bytes, and give nullopt for anything missing or stored under another type. Writes
 * rebuild the whole file, replace it by rename, and throw ELumoraError rather than lose data or
 * produce a line that could not be read back. SettingsBatch holds writes in the store until the
 * outermost batch ends, and then each touched file is written once. Tests that touch the disk use
 * PlatformTestEnv: a default-constructed store puts its files under the env folder's
 * config/lumora, while the other constructor takes the folder itself.
 */
#include "platform/FileSettingsStore.h"

#include "PlatformTestEnv.h"
#include "common/Stream.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace lumora;
using namespace lumora::platform;
using lumora::test::PlatformTestEnv;

namespace {

// Backslash-separated key paths; FileOfKey turns each backslash into a dot to name the key's file.
const std::string ExplorerKey = "Software\\Tessaly\\Brix Explorer";
const std::string SaverKey = "Software\\Tessaly\\Brix Screen Saver";

// Reads the file as raw bytes, so NULs and CRs survive into the comparisons.
std::string ReadText(const std::string& path) {
    auto bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Lists the names in the folder other than . and .., giving an empty list when the folder cannot
// be opened; the tests use it to prove that no temporary files are left behind.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

TEST(FileSettingsStore, RoundTripsAwkwardNamesAndValuesThroughTheConfigFolder) {
    PlatformTestEnv env;
    // Each entry tests one escaping rule: '=' and '%' in names and values, line breaks, spaces at
    // the ends, a leading '#', non-ASCII UTF-8, an empty name and embedded NULs.
    struct Text {
        std::string name, value;
    } texts[] = {
        {"OpenDir", "/home/ann/Pictures/"},
        {"a=b", "x=y=z"},
        {"line\nbreak\r", "two\nlines\r\n"},
        {"50%", "%41 stays literal"},
        {"Grüße ✓", "Ünïcødé 写真"},
        {" lead and trail ", " "},
        {"#not a comment", ""},
        {"", "the unnamed value"},
        {std::string("nul\0inside", 10), std::string("a\0b\x7f\x01", 5)},
    };
    // All 256 byte values, so every hex digit pair is both encoded and decoded.
    std::vector<uint8_t> allBytes(256);
    for (int i = 0; i < 256; ++i)
        allBytes[size_t(i)] = uint8_t(i);
    {
        // This store goes out of scope before the reads, so the second store below must find the
        // values on disk, not in memory.
        FileSettingsStore store;
        for (const auto& t : texts)
            store.WriteString(ExplorerKey, t.name, t.value);
        store.WriteBinary(ExplorerKey, "VControls6014", allBytes);
        store.WriteBinary(ExplorerKey, "empty", {});
        store.WriteInteger(ExplorerKey, "min", INT32_MIN);
        store.WriteInteger(ExplorerKey, "max", INT32_MAX);
    }
    // The default store's folder lies under the env folder, and the file name is the key with dots
    // for backslashes.
    std::string file = env.dir.Path() + "/config/lumora/Software.Tessaly.Brix Explorer.conf";
    ASSERT_TRUE(test::FileExists(file));
    // One line per value plus the heading comment: nothing leaked a line break.
    std::string content = ReadText(file);
    // 9 string lines, 2 binary lines, 2 integer lines and the heading give 14; an unescaped
    // newline in any name or value would raise the count.
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 9 + 4 + 1);

    FileSettingsStore store;
    for (const auto& t : texts)
        EXPECT_EQ(store.ReadString(ExplorerKey, t.name), t.value) << t.name;
    EXPECT_EQ(store.ReadBinary(ExplorerKey, "VControls6014"), allBytes);
    EXPECT_EQ(store.ReadBinary(ExplorerKey, "empty"), std::vector<uint8_t>{});
    EXPECT_EQ(store.ReadInteger(ExplorerKey, "min"), INT32_MIN);
    EXPECT_EQ(store.ReadInteger(ExplorerKey, "max"), INT32_MAX);
}

// The screen saver reads and writes this file with code of its own, written
// from docs/settings-format.md: the bytes must stay as documented.
TEST(FileSettingsStore, WritesTheDocumentedFormat) {
    PlatformTestEnv env;
    FileSettingsStore store(env.dir.Path());
    store.WriteString(SaverKey, "SSQfile", "/home/ann/Shows/Best of 2003.ssq");
    store.WriteBinary(SaverKey, "rec", {0x00, 0x1F, 0xA0, 0xFF});
    store.WriteInteger(SaverKey, "n", -42);
    store.WriteString(SaverKey, "odd=name", "50%\n");
    store.WriteString(SaverKey, "SSQfile", "/new.ssq"); // replaced in place
    // The expected bytes show each rule: a heading naming the key, a lower-case type tag, two
    // upper-case hex digits per byte and decimal integers. In names and values '=' becomes %3D,
    // '%' becomes %25 and a newline becomes %0A. A rewritten value keeps the line it already had,
    // and other values follow in write order.
    EXPECT_EQ(ReadText(env.dir.Path() + "/Software.Tessaly.Brix Screen Saver.conf"),
              "# Lumora settings: Software\\Tessaly\\Brix Screen Saver\n"
              "str SSQfile=/new.ssq\n"
              "bin rec=001FA0FF\n"
              "int n=-42\n"
              "str odd%3Dname=50%25%0A\n");
}

TEST(FileSettingsStore, MissingValuesAndTypeMismatchesGiveDefaults) {
    PlatformTestEnv env;
    FileSettingsStore store;
    // Without a default argument a missing value gives nullopt; with one, the default comes back.
    EXPECT_EQ(store.ReadString(ExplorerKey, "ExploreDir"), std::nullopt);
    EXPECT_EQ(store.ReadString(ExplorerKey, "ExploreDir", "/home/"), "/home/");
    EXPECT_EQ(store.ReadBinary(ExplorerKey, "EControls6014"), std::nullopt);
    EXPECT_FALSE(store.DeleteValue(ExplorerKey, "nothing"));

    store.WriteString(ExplorerKey, "JPGwiz1", "text");
    // A value written as a string reads as neither binary nor integer.
    EXPECT_EQ(store.ReadBinary(ExplorerKey, "JPGwiz1"), std::nullopt);
    EXPECT_EQ(store.ReadInteger(ExplorerKey, "JPGwiz1"), std::nullopt);
    EXPECT_EQ(store.ReadString(ExplorerKey, "jpgwiz1"), std::nullopt); // names are exact

    // A record is copied only when the stored size matches exactly.
    uint8_t record[16];
    // The 0xEE fill lets the later check prove that a refused read leaves the buffer untouched.
    std::fill(std::begin(record), std::end(record), 0xEE);
    // 15 stored bytes against a 16-byte record is too short, so the read returns false; the 17
    // bytes below are too long.
    store.WriteBinary(ExplorerKey, "JPGwiz1", std::vector<uint8_t>(15, 1));
    EXPECT_FALSE(store.ReadRecord(ExplorerKey, "JPGwiz1", record, sizeof record));
    EXPECT_EQ(record[0], 0xEE);
    store.WriteBinary(ExplorerKey, "JPGwiz1", std::vector<uint8_t>(17, 1));
    EXPECT_FALSE(store.ReadRecord(ExplorerKey, "JPGwiz1", record, sizeof record));
    // Exactly 16 bytes matches sizeof record, so this read copies them.
    store.WriteRecord(ExplorerKey, "JPGwiz1", "0123456789ABCDEF", 16);
    EXPECT_TRUE(store.ReadRecord(ExplorerKey, "JPGwiz1", record, sizeof record));
    EXPECT_EQ(record[15], 'F');

    EXPECT_TRUE(store.DeleteValue(ExplorerKey, "JPGwiz1"));
    EXPECT_EQ(store.ReadBinary(ExplorerKey, "JPGwiz1"), std::nullopt);
}

TEST(FileSettingsStore, SkipsCorruptLinesAndDropsThemOnTheNextWrite) {
    PlatformTestEnv env;
    FileSettingsStore store(env.dir.Path());
    // FileOfKey only computes the path, so the test can plant content before the store reads it.
    std::string path = store.FileOfKey(ExplorerKey);
    // The Bad lines cover these cases: no space after the type, unknown or upper-case types,
    // odd-length or non-hex binary, integers one past the 32-bit range or with junk, an empty
    // integer, broken percent escapes, no '=', a NUL byte, a 70000-character line and non-text
    // bytes. The good lines check that CRLF ends, lower-case hex and a missing final newline are
    // accepted, and that a later duplicate wins.
    std::string content = "str Good1=first\n"
                          "str\n"
                          "garbage without anything\n"
                          "xyz Bad=value\n"
                          "STR Bad=upper-case type\n"
                          "bin Bad=ABC\n"
                          "bin Bad=GG\n"
                          "int Bad=2147483648\n"
                          "int Bad=-2147483649\n"
                          "int Bad=12a\n"
                          "int Bad=\n"
                          "str Bad%=trailing percent\n"
                          "str Bad%4=short escape\n"
                          "str Bad=%ZZ\n"
                          "strBad=no space\n"
                          "str Bad no equals\n" +
                          std::string("str Bad=nul\0byte\n", 17) +
                          "str Bad=" + std::string(70000, 'x') + "\n" +
                          "\xff\xfe\x01\n"
                          "int Good2=7\r\n"
                          "str Dup=old\n"
                          "str Dup=new\n"
                          "bin Good3=00ff\n"
                          "str Last=no line end";
    WriteText(path, content);

    EXPECT_EQ(store.ReadString(ExplorerKey, "Good1"), "first");
    EXPECT_EQ(store.ReadInteger(ExplorerKey, "Good2"), 7);
    EXPECT_EQ(store.ReadString(ExplorerKey, "Dup"), "new");
    EXPECT_EQ(store.ReadBinary(ExplorerKey, "Good3"), (std::vector<uint8_t>{0x00, 0xFF}));
    EXPECT_EQ(store.ReadString(ExplorerKey, "Last"), "no line end");
    // None of the Bad lines yields a value under any type, and the broken escape in "Bad%" is not
    // taken as a literal name.
    EXPECT_EQ(store.ReadString(ExplorerKey, "Bad"), std::nullopt);
    EXPECT_EQ(store.ReadBinary(ExplorerKey, "Bad"), std::nullopt);
    EXPECT_EQ(store.ReadInteger(ExplorerKey, "Bad"), std::nullopt);
    EXPECT_EQ(store.ReadString(ExplorerKey, "Bad%"), std::nullopt);

    // The rewrite keeps only what parsed: the heading is added, the duplicate collapses to its
    // last value, hex turns upper-case, the CR is dropped and the new value is appended.
    store.WriteString(ExplorerKey, "New", "value");
    EXPECT_EQ(ReadText(path), "# Lumora settings: Software\\Tessaly\\Brix Explorer\n"
                              "str Good1=first\n"
                              "int Good2=7\n"
                              "str Dup=new\n"
                              "bin Good3=00FF\n"
                              "str Last=no line end\n"
                              "str New=value\n");
}

TEST(FileSettingsStore, ReadsOnlyTheFirstMegabytesOfAHugeFile) {
    PlatformTestEnv env;
    FileSettingsStore store(env.dir.Path());
    std::string content = "str First=1\n";
    // Each filler line is a 1003-byte comment.
    std::string filler = "# " + std::string(1000, '-') + "\n";
    // The loop stops once content reaches MaxFileSize - 5, so the Cut line starts within 5 bytes
    // of the limit or past it and can never end inside it. A line cut by the limit is dropped
    // together with everything after it.
    while (content.size() < FileSettingsStore::MaxFileSize - 5)
        content += filler;
    content += "str Cut=this line crosses the limit\nstr After=2\n";
    WriteText(store.FileOfKey(ExplorerKey), content);
    EXPECT_EQ(store.ReadString(ExplorerKey, "First"), "1");
    EXPECT_EQ(store.ReadString(ExplorerKey, "Cut"), std::nullopt);
    EXPECT_EQ(store.ReadString(ExplorerKey, "After"), std::nullopt);
}

TEST(FileSettingsStore, NeverCutsAFileLargerThanItReads) {
    PlatformTestEnv env;
    FileSettingsStore store(env.dir.Path());
    const std::string file = store.FileOfKey(ExplorerKey);
    std::string content = "str OpenDir=/pictures\n";
    // The loop stops once content reaches MaxFileSize, so the Tail line lies wholly beyond what a
    // read takes in.
    for (int i = 0; content.size() < FileSettingsStore::MaxFileSize; ++i)
        content += "int Value" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    content += "str Tail=past the limit\n";
    WriteText(file, content);

    // Reading uses the first part; writing refuses rather than drop the tail.
    EXPECT_EQ(store.ReadString(ExplorerKey, "OpenDir"), "/pictures");
    // Rewriting from the truncated read would lose Tail and the later values, so both a write and
    // a delete throw and the file keeps every byte.
    EXPECT_THROW(store.WriteString(ExplorerKey, "OpenDir", "/other"), ELumoraError);
    EXPECT_THROW(store.DeleteValue(ExplorerKey, "Value1"), ELumoraError);
    EXPECT_EQ(ReadText(file), content);

    // Just under the limit: a write that would push the file past it is refused too.
    content = "# Lumora settings: " + ExplorerKey + "\n";
    // Fills to about 100 bytes short of the limit with binary lines of at most 2000 digits,
    // keeping each digit count even (& ~1) so the line parses. For example, with 50 bytes of room
    // and the head "bin F3=" (7 characters), digits = (50 - 7 - 1) & ~1 = 42, and the line fills
    // exactly the 50 bytes.
    for (int i = 0; content.size() < FileSettingsStore::MaxFileSize - 100; ++i) {
        const size_t room = FileSettingsStore::MaxFileSize - 100 - content.size();
        const std::string head = "bin F" + std::to_string(i) + "=";
        const size_t digits = room > head.size() + 1 ? (room - head.size() - 1) & ~size_t(1) : 0;
        content += head + std::string(std::min<size_t>(digits, 2000), 'A') + "\n";
    }
    WriteText(file, content);
    // 200 more characters would carry the file past MaxFileSize, so the write throws and the file
    // is left as it was.
    EXPECT_THROW(store.WriteString(ExplorerKey, "Long", std::string(200, 'x')), ELumoraError);
    EXPECT_EQ(ReadText(file), content);
    // The 12-byte line fits in the remaining room; the file already holds the heading and lines in
    // the form the store writes, so the rewrite is the old content plus this line.
    store.WriteString(ExplorerKey, "Short", "x");
    EXPECT_EQ(ReadText(file), content + "str Short=x\n");
}

TEST(FileSettingsStore, APipeOrFolderInPlaceOfTheFileGivesDefaultsAtOnce) {
    PlatformTestEnv env;
    FileSettingsStore store(env.dir.Path());
    // Opening a pipe that nobody writes to would wait for ever.
    ASSERT_EQ(mkfifo(store.FileOfKey(ExplorerKey).c_str(), 0600), 0);
    // The pipe is not a regular file, so reads give nullopt at once instead of opening it for
    // data.
    EXPECT_EQ(store.ReadString(ExplorerKey, "OpenDir"), std::nullopt);
    EXPECT_EQ(store.ReadInteger(ExplorerKey, "Counter"), std::nullopt);
    // Writing refuses instead of replacing the pipe; lstat then confirms that the node is still a
    // FIFO.
    EXPECT_THROW(store.WriteString(ExplorerKey, "OpenDir", "/x"), ELumoraError);
    struct stat st {};
    ASSERT_EQ(lstat(store.FileOfKey(ExplorerKey).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(FileSettingsStore, WritesAtomicallyAndRefusesWhatItCouldNotReadBack) {
    PlatformTestEnv env;
    // The nested folders do not exist yet; the first write creates them.
    FileSettingsStore store(env.dir.Path() + "/nested/settings");
    for (int i = 0; i < 5; ++i) {
        store.WriteInteger(ExplorerKey, "n" + std::to_string(i), i);
        store.WriteString(SaverKey, "SSQfile", "/s" + std::to_string(i));
    }
    store.DeleteValue(ExplorerKey, "n0");
    // Only the two key files remain after ten writes and a delete, so no write left a temporary or
    // backup file beside them.
    auto names = FolderEntries(store.Folder());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Software.Tessaly.Brix Explorer.conf",
                                               "Software.Tessaly.Brix Screen Saver.conf"}));

    std::string before = ReadText(store.FileOfKey(ExplorerKey));
    // 40000 bytes would become an 80000-character hex line, longer than the 70000-character line
    // that a read skips, so the store refuses the write and both the file and the folder listing
    // stay unchanged.
    EXPECT_THROW(store.WriteBinary(ExplorerKey, "huge", std::vector<uint8_t>(40000)), ELumoraError);
    EXPECT_EQ(ReadText(store.FileOfKey(ExplorerKey)), before);
    EXPECT_EQ(FolderEntries(store.Folder()).size(), 2u);
}

TEST(FileSettingsStore, KeyPathsBecomeReadableFileNames) {
    // FileOfKey only maps names, so a store on a folder that does not exist is enough here.
    FileSettingsStore store("/cfg");
    EXPECT_EQ(store.FileOfKey("Software\\Tessaly\\Brix Screen Saver"),
              "/cfg/Software.Tessaly.Brix Screen Saver.conf");
    EXPECT_EQ(store.FileOfKey("Single"), "/cfg/Single.conf");
    // Refused keys: an empty key, an empty segment, a leading or trailing backslash, '/', '..', a
    // dot inside a segment ("a.b" would name the same file as "a\b"), and a line break.
    for (const char* bad : {"", "a\\\\b", "\\a", "a\\", "a/b", "..", "a.b", "a\nb", "a\\..\\b"})
        EXPECT_THROW(store.FileOfKey(bad), std::invalid_argument) << bad;
}

TEST(FileSettingsStore, NeverRewritesAFileItCannotRead) {
    PlatformTestEnv env;
    FileSettingsStore store(env.dir.Path());
    // A folder where the file should be: it exists but cannot be read as one.
    ASSERT_EQ(mkdir(store.FileOfKey(ExplorerKey).c_str(), 0755), 0);
    EXPECT_EQ(store.ReadString(ExplorerKey, "OpenDir"), std::nullopt);
    // Writing throws rather than removing or replacing the folder.
    EXPECT_THROW(store.WriteString(ExplorerKey, "OpenDir", "/x"), ELumoraError);
}

TEST(FileSettingsStore, ABatchWritesEachFileOnceWhenItEnds) {
    PlatformTestEnv env;
    FileSettingsStore store(env.dir.Path());
    store.WriteString(ExplorerKey, "Old", "gone at the end");
    store.WriteString(ExplorerKey, "Kept", "as it was");
    const std::string explorerFile = store.FileOfKey(ExplorerKey);
    const std::string before = ReadText(explorerFile);
    struct stat was {};
    ASSERT_EQ(stat(explorerFile.c_str(), &was), 0);
    {
        // While a SettingsBatch is open, writes and deletes change only the store's pending copy
        // of each file; nothing reaches the disk until the outer batch ends.
        SettingsBatch outer(store);
        store.WriteString(ExplorerKey, "OpenDir", "/first");
        store.WriteString(ExplorerKey, "OpenDir", "/pictures");
        store.WriteInteger(ExplorerKey, "Walk", 1);
        store.WriteBinary(ExplorerKey, "Record", {1, 2, 255});
        // A delete inside a batch still reports whether the value existed.
        EXPECT_TRUE(store.DeleteValue(ExplorerKey, "Old"));
        // Checks still happen at the write; the rest of the batch is kept.
        EXPECT_THROW(store.WriteBinary(ExplorerKey, "huge", std::vector<uint8_t>(40000)),
                     ELumoraError);
        {
            // The inner batch ends at its closing brace without writing anything; only the outer
            // End flushes.
            SettingsBatch inner(store);
            store.WriteString(SaverKey, "SSQfile", "/show.ssq");
        }
        // Reads see the pending values; the disk has not changed yet.
        EXPECT_EQ(store.ReadString(ExplorerKey, "OpenDir"), "/pictures");
        EXPECT_EQ(store.ReadString(ExplorerKey, "Old"), std::nullopt);
        EXPECT_EQ(store.ReadString(SaverKey, "SSQfile"), "/show.ssq");
        EXPECT_EQ(ReadText(explorerFile), before);
        EXPECT_FALSE(test::FileExists(store.FileOfKey(SaverKey)));
        // End writes each touched file once (here both key files) and reports success.
        EXPECT_TRUE(outer.End());
    }
    // Old is gone, OpenDir holds its last value, the refused huge value is absent, and values keep
    // their first-write order.
    EXPECT_EQ(ReadText(explorerFile), "# Lumora settings: " + ExplorerKey +
                                          "\nstr Kept=as it was\nstr OpenDir=/pictures\n"
                                          "int Walk=1\nbin Record=0102FF\n");
    EXPECT_EQ(store.ReadString(SaverKey, "SSQfile"), "/show.ssq");
    struct stat now {};
    ASSERT_EQ(stat(explorerFile.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino); // replaced by a rename, not rewritten in place
    auto names = FolderEntries(store.Folder());
    // No temporary file is left beside the two key files.
    EXPECT_EQ(names.size(), 2u);
}

TEST(FileSettingsStore, ABatchThatCannotBeWrittenLeavesTheFileAsItWas) {
    PlatformTestEnv env;
    FileSettingsStore store(env.dir.Path());
    store.WriteString(ExplorerKey, "OpenDir", "/before");
    const std::string before = ReadText(store.FileOfKey(ExplorerKey));

    // The batch stays open so that both writes are still pending when End runs under the tight
    // file-size limit.
    SettingsBatch batch(store);
    store.WriteString(ExplorerKey, "OpenDir", "/after");
    store.WriteString(ExplorerKey, "SaveDir", std::string(200, 's'));
    // The disk takes no file larger than a few bytes while the batch ends.
    rlimit limit{}, small{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // A 16-byte soft limit makes writing the new file fail; the hard limit is kept so the old
    // limit can be restored.
    small = {16, limit.rlim_max};
    // With SIGXFSZ ignored, an oversized write fails with EFBIG instead of the signal ending the
    // test process.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = batch.End();
    // The limit and handler are restored before any assertion, so a failing check cannot leave the
    // process limited.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, oldHandler);

    // End reports failure, the old file stays intact, and its temporary copy has been removed.
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(store.FileOfKey(ExplorerKey)), before);
    EXPECT_EQ(FolderEntries(store.Folder()).size(), 1u); // no temporary file left
    // The store goes on as usual.
    store.WriteString(ExplorerKey, "OpenDir", "/later");
    EXPECT_EQ(store.ReadString(ExplorerKey, "OpenDir"), "/later");
    EXPECT_EQ(store.ReadString(ExplorerKey, "SaveDir"), std::nullopt);
}
