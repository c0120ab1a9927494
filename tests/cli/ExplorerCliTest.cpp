/*
 * Checks the ls subcommand against a folder built with known sizes and ages. Each listing is split
 * into lines and compared by its first tab-separated field, which is the shown name. Age backdates
 * a file, MakeFile writes and then ages it, and Lines and FirstFields parse the captured stdout.
 * The cases cover sorting by name, size, date, family and type, with or without --desc, then the
 * --dimensions fields. Misuse exits with 2 and prints the usage text, while a missing folder exits
 * with 1.
 */
#include "CliRunner.h"

#include "image/CodecRegistry.h"
#include "image/DibGraphic.h"
#include "platform/PlatformTestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>

namespace lumora::test {
namespace {

// Sets both the access and the modification time to now minus the given seconds; the result of
// utimensat is not checked.
void Age(const std::string& path, int seconds) {
    timespec t[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

void MakeFile(const std::string& path, size_t size, int ageSeconds) {
    WriteFileBytes(path, std::vector<uint8_t>(size, 'x'));
    Age(path, ageSeconds);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Takes each line up to its first tab; a line without a tab is kept whole, because find returns
// npos.
std::vector<std::string> FirstFields(const std::string& text) {
    std::vector<std::string> names;
    for (const auto& line : Lines(text))
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

TEST(ExplorerCliTest, LsListsAndSortsAsTheExplorer) {
    TempDir dir;
    ScopedEnv collation{"LC_ALL", "C"}; // byte order, whatever the user's language
    const std::string folder = dir.File("pics");
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/sub").c_str(), 0700);
    MakeFile(folder + "/Trip 001.jpg", 300, 400);
    MakeFile(folder + "/Party 002.jpg", 100, 100);
    MakeFile(folder + "/tab\there.txt", 50, 200);
    MakeFile(folder + "/.hidden", 10, 200);
    MakeFile(folder + "/empty.txt", 0, 200);
    TDibGraphic picture;
    picture.NewImage(40, 30, ifRGB24);
    SaveImageFile(picture, folder + "/Beach 001.bmp");
    Age(folder + "/Beach 001.bmp", 300);

    using V = std::vector<std::string>;
    struct Case {
        V args;
        V names;
    };
    // .hidden and the empty file never appear, and the tab in a name is shown as the text "\t". By
    // date with --desc the order is Party (100 s old), tab (200), Beach (300), Trip (400), with
    // sub leading. Beach holds a 40×30 picture, so it is larger than the 300-byte Trip file and
    // sorts last by size.
    const Case cases[] = {
        {{}, {"sub", "Beach 001.bmp", "Party 002.jpg", "Trip 001.jpg", "tab\\there.txt"}},
        {{"--desc"}, {"tab\\there.txt", "Trip 001.jpg", "Party 002.jpg", "Beach 001.bmp", "sub"}},
        {{"--sort", "size"},
         {"sub", "tab\\there.txt", "Party 002.jpg", "Trip 001.jpg", "Beach 001.bmp"}},
        {{"--sort=date", "--desc"},
         {"sub", "Party 002.jpg", "tab\\there.txt", "Beach 001.bmp", "Trip 001.jpg"}},
        {{"--sort", "family", "--desc"},
         {"Beach 001.bmp", "Trip 001.jpg", "Party 002.jpg", "sub", "tab\\there.txt"}},
        {{"--sort", "type"},
         {"sub", "Beach 001.bmp", "Party 002.jpg", "Trip 001.jpg", "tab\\there.txt"}},
    };
    for (const auto& c : cases) {
        V args = {"ls", folder};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunCli(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(FirstFields(r.out), c.names) << args.back();
    }

    RunResult r = RunCli(dir, {"ls", folder, "--dimensions"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    V lines = Lines(r.out);
    // --dimensions ends each line with DIR for the folder, WIDTHxHEIGHT(bits) for a readable
    // picture, or the upper-case extension when a file holds no picture. Trip's line is 17
    // characters of name and size, then the 19-character date, then "\tJPG".
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 8), "sub\tDIR\t");
    EXPECT_EQ(lines[0].substr(lines[0].rfind('\t')), "\tDIR");
    EXPECT_EQ(lines[1].substr(0, 14), "Beach 001.bmp\t");
    EXPECT_EQ(lines[1].substr(lines[1].rfind('\t')), "\t40x30(24)");
    EXPECT_EQ(lines[3].substr(0, 17), "Trip 001.jpg\t300\t");
    EXPECT_EQ(lines[3].substr(lines[3].rfind('\t')), "\tJPG"); // no picture inside
    EXPECT_EQ(lines[3].size(), 17u + 19u + 4u);                // the date is "YYYY-MM-DD HH:MM:SS"
}

TEST(ExplorerCliTest, LsReportsMissingFoldersAndMisuse) {
    TempDir dir;
    // A missing folder prints one stderr line and nothing on stdout.
    RunResult missing = RunCli(dir, {"ls", dir.File("missing")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, dir.File("missing") + ": No such file or directory\n");
    EXPECT_EQ(missing.out, "");
    // Each of these is misuse: no folder, an unknown or missing sort key, two folders, or an
    // unknown option.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"ls"},
                                               {"ls", dir.Path(), "--sort", "colour"},
                                               {"ls", dir.Path(), "--sort"},
                                               {"ls", dir.Path(), dir.Path()},
                                               {"ls", dir.Path(), "--reverse"}}) {
        RunResult r = RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_NE(r.err.find("ls DIR [--sort"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace lumora::test
