// lumora-cli ssq dump, run as a user would.
#include "cli/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace lumora;

namespace {

using test::ReadText;
using test::RunCli;
using test::RunResult;

// Writes the text as raw bytes, so CRLF line ends and embedded NUL bytes reach the file unchanged.
void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(SsqCli, DumpPrintsDecodedValuesWithDefaults) {
    test::TempDir dir;
    const std::string script = dir.File("show.ssq");
    // The script covers hex and decimal fields, a '?' in a name and a caption, a run of dashes as
    // a file name, a name without extension, and a malformed P pair.
    WriteText(script,
              "[Header]\r\nVer=11\r\nRUN=1\r\nN=4\r\n\r\n[Directory]\r\n0=C:\\PICS\\\r\n\r\n"
              "[1]\r\nF=a?b.jpg,0\r\nB=0080FF\r\nE=AC\r\nW=5\r\nG=96\r\nS=why?\r\n\r\n"
              "[2]\r\nF=------------------------------\r\nX=3\r\n\r\n"
              "[3]\r\nF=photo,1\r\nP=4,x\r\nU=10,20\r\nY=90\r\nZ=50\r\n\r\n");
    // The dump prints a count and run line, one line per folder, then one line per slide with
    // every field, including those the script left unset.
    const RunResult r = RunCli(dir, {"ssq", "dump", script});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // '?' in F and S reads back as ','. B=0080FF prints as FF8000, its bytes reversed. E=AC and
    // G=96 are hex, 172 and 150, while Z=50 and Y=90 stay as written. W=5 prints as 5000. A name
    // without extension gets .JPG. P=4,x falls back to -1,-1 as a whole. The dump also lists a
    // folder 1, c:\, which the script does not name.
    EXPECT_EQ(r.out, "count=3 run=1\n"
                     "dir=0 C:\\PICS\\\n"
                     "dir=1 c:\\\n"
                     "k=1 file=a,b.jpg folder=0 B=FF8000 E=172 X=0 W=5000 Z=100 G=150 Y=0 "
                     "P=-1,-1 U=0,0 S=why,\n"
                     "k=2 file=CD folder=0 B=- E=0 X=3 W=0 Z=100 G=100 Y=0 P=-1,-1 U=0,0 S=\n"
                     "k=3 file=photo.JPG folder=1 B=- E=0 X=0 W=0 Z=50 G=100 Y=90 P=-1,-1 "
                     "U=10,20 S=\n");
}

TEST(SsqCli, BadScriptsFailWithTheirMessage) {
    test::TempDir dir;
    // Each case must fail with the same message and print nothing. The cases are an empty file, a
    // script whose only section is [10] rather than [1], folder numbers jumping from 0 to 5, and
    // binary bytes including NUL.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty.ssq", ""},
        {"noslide.ssq", "[Header]\r\nN=3\r\n\r\n[10]\r\nF=a.jpg,0\r\n"},
        {"numbering.ssq", "[Header]\r\nN=2\r\n[Directory]\r\n0=/a/\r\n5=/b/\r\n[1]\r\nF=a,0\r\n"},
        {"binary.ssq", std::string("\0\xff[\x01]\n\x80", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir.File(c.name), c.text);
        const RunResult r = RunCli(dir, {"ssq", "dump", dir.File(c.name)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Bad SSQ file."), std::string::npos) << r.err;
    }
    // A count far beyond the sections in the file stops at the file's end.
    WriteText(dir.File("huge.ssq"), "[Header]\r\nN=2000000000\r\n[1]\r\nF=a.jpg,0\r\n");
    // N=2000000000 gives count=1999999999, one less than N as with N=4 above. The dump stops at
    // the file's end after its single section, still exits 0, and warns on stderr.
    const RunResult huge = RunCli(dir, {"ssq", "dump", dir.File("huge.ssq")});
    EXPECT_EQ(huge.exitCode, 0);
    EXPECT_EQ(huge.out, "count=1999999999 run=1\nk=1 file=a.jpg folder=0 B=- E=0 X=0 W=0 Z=100 "
                        "G=100 Y=0 P=-1,-1 U=0,0 S=\n");
    EXPECT_NE(huge.err.find("ends after 1 of its 1999999999 slides"), std::string::npos);

    // A missing script is a run failure (1). A missing argument or the unknown subcommand play is
    // misuse (2).
    EXPECT_EQ(RunCli(dir, {"ssq", "dump", dir.File("absent.ssq")}).exitCode, 1);
    EXPECT_EQ(RunCli(dir, {"ssq", "dump"}).exitCode, 2);
    EXPECT_EQ(RunCli(dir, {"ssq", "play", "x"}).exitCode, 2);
}

TEST(SsqCli, WriteEncodesAListThatDumpReadsBack) {
    test::TempDir dir;
    // The list mixes CRLF and LF ends and holds a blank line that yields no slide, so three names
    // give three sections.
    WriteText(dir.File("list.txt"), "/p/a,b.jpg\r\n/p/[x]/c.png\n\n/p/d.tif\n");
    const std::string script = dir.File("show.ssq");
    const RunResult w =
        RunCli(dir, {"ssq", "write", dir.File("list.txt"), script, "--test", "--screen=1280x1024"});
    ASSERT_EQ(w.exitCode, 0) << w.err;
    // A comma in a,b.jpg becomes '?' and [x] in a folder becomes <x>. /p/ appears once, as folder
    // 0, and serves slides 1 and 3. --test gives the fixed header with empty @ fields, --screen
    // sets ScreenW and ScreenH, and N=4 is again one past the three slides.
    EXPECT_EQ(ReadText(script),
              "[Header]\r\nVer=11\r\nScreenW=1280\r\nScreenH=1024\r\n@N=\r\n@V=\r\n@R=\r\n@D=\r\n"
              "@C=\r\nRUN=1\r\nTHMREC=\r\nN=4\r\n\r\n[Directory]\r\n0=/p/\r\n1=/p/<x>/\r\n\r\n"
              "[1]\r\nF=a?b.jpg,0\r\n\r\n[2]\r\nF=c.png,1\r\n\r\n[3]\r\nF=d.tif,0\r\n\r\n");
    const RunResult d = RunCli(dir, {"ssq", "dump", script});
    EXPECT_EQ(d.exitCode, 0);
    EXPECT_NE(d.out.find("dir=1 /p/[x]/\ndir=2 c:\\\nk=1 file=a,b.jpg folder=0"), std::string::npos)
        << d.out;

    // A list naming nothing leaves an existing script as it was.
    WriteText(dir.File("empty.txt"), "\n\n");
    // A list naming nothing fails with exit 1 and leaves the script from the first write in place,
    // so F=d.tif,0 is still found.
    const RunResult e = RunCli(dir, {"ssq", "write", dir.File("empty.txt"), script, "--test"});
    EXPECT_EQ(e.exitCode, 1);
    EXPECT_NE(e.err.find("names no files"), std::string::npos);
    EXPECT_NE(ReadText(script).find("F=d.tif,0"), std::string::npos);
}

// Albums with their linked data files: written by ssq write, read back by
// ssq album from the data files; a catalog holds no slide sections at all.
TEST(SsqCli, WriteKeepsTheAlbumInLinkedDataFilesThatAlbumReads) {
    // LUMORA_HOME points the program's data folder into the temp folder, where the linked data
    // files land under home/data.
    test::TempDir dir;
    ::setenv("LUMORA_HOME", dir.File("home").c_str(), 1);
    WriteText(dir.File("a.jpg"), "xx");
    // One listed picture exists and one does not. Both are recorded, since the album below counts
    // two entries.
    WriteText(dir.File("list.txt"), dir.File("a.jpg") + "\n" + dir.File("Gone.PNG") + "\n");
    // The same steps run for a script (.ssq) and a catalog (.bxc).
    for (const std::string name : {"show.ssq", "show.bxc"}) {
        SCOPED_TRACE(name);
        const RunResult w = RunCli(dir, {"ssq", "write", dir.File("list.txt"), dir.File(name)});
        ASSERT_EQ(w.exitCode, 0) << w.err;
        const std::string text = ReadText(dir.File(name));
        // The @D= line names the records file, whose path starts with home/data/, the script's
        // file name and a dot.
        const size_t at = text.find("@D=" + dir.File("home/data/" + name + "."));
        ASSERT_NE(at, std::string::npos) << text;
        // at + 3 skips "@D=", and the length runs to that line's CRLF, so records is the bare
        // path. For "@D=/h/x._d_\r\n", records is "/h/x._d_".
        const std::string records = text.substr(at + 3, text.find("\r\n", at) - at - 3);
        EXPECT_EQ(records.substr(records.size() - 4), "._d_");
        // Two entries, for the two listed files, of 136 bytes each.
        EXPECT_EQ(test::ReadFileBytes(records).size(), 2u * 136);
        // The catalog holds no slide sections, while the script still has [1].
        EXPECT_EQ(text.find("[1]") == std::string::npos, name == "show.bxc");

        const RunResult a = RunCli(dir, {"ssq", "album", dir.File(name)});
        EXPECT_EQ(a.exitCode, 0) << a.err;
        // Read from the data files, both pictures appear, even the missing one. P and U show
        // -2,-2, where a decoded script shows -1,-1 and 0,0.
        EXPECT_EQ(a.out, "count=2 source=data\ndir=0 " + dir.Path() +
                             "/\nk=1 file=a.jpg folder=0 B=- E=0 X=0 W=0 Z=100 G=100 Y=0 "
                             "P=-2,-2 U=-2,-2 S=\nk=2 file=Gone.PNG folder=0 B=- E=0 X=0 W=0 "
                             "Z=100 G=100 Y=0 P=-2,-2 U=-2,-2 S=\n");
    }
    // Without its data files the script is decoded, and the missing picture
    // is named and left out.
    for (const auto& e : std::filesystem::directory_iterator(dir.File("home/data")))
        if (e.path().string().find("show.ssq.") != std::string::npos &&
            e.path().string().ends_with("._v_"))
            std::filesystem::remove(e.path());
    // Without the ._v_ files the album decodes the script instead: count=1, with Gone.PNG left out
    // and named on stderr as slide 2.
    const RunResult a = RunCli(dir, {"ssq", "album", dir.File("show.ssq")});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out.substr(0, 21), "count=1 source=script");
    EXPECT_NE(a.err.find("slide 2 is missing (" + dir.File("Gone.PNG") + ")"), std::string::npos)
        << a.err;
    // The catalog has no slide sections to fall back on, so after its ._c_ files are removed,
    // reading it fails with exit 1.
    for (const auto& e : std::filesystem::directory_iterator(dir.File("home/data")))
        if (e.path().string().find("show.bxc.") != std::string::npos &&
            e.path().string().ends_with("._c_"))
            std::filesystem::remove(e.path());
    const RunResult c = RunCli(dir, {"ssq", "album", dir.File("show.bxc")});
    EXPECT_EQ(c.exitCode, 1);
    EXPECT_NE(c.err.find("Catalog data files are missing."), std::string::npos) << c.err;
    // A screen width of zero is misuse and exits 2.
    EXPECT_EQ(
        RunCli(dir, {"ssq", "write", dir.File("list.txt"), "x.ssq", "--screen", "0x5"}).exitCode,
        2);
    ::unsetenv("LUMORA_HOME");
}

} // namespace
