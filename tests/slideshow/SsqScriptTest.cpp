#include "slideshow/SsqScript.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora {
namespace {

// A script as the editor saves it: CR LF lines, one folder, three slides.
const std::string Script = "[Header]\r\nVer=11\r\nScreenW=1024\r\nScreenH=768\r\n"
                           "@N=/d/t.ssq._n_\r\n@V=/d/t.ssq._v_\r\n@R=/d/t.ssq._r_\r\n"
                           "@D=/d/t.ssq._d_\r\n@C=/d/t.ssq._c_\r\nRUN=2\r\nTHMREC=\r\nN=4\r\n\r\n"
                           "[Directory]\r\n0=C:\\PICS\\A?B\\\r\n\r\n"
                           "[1]\r\nF=a?b?c.jpg,1\r\nB=0000FF\r\nE=AC\r\nW=5\r\nZ=50\r\nG=96\r\n"
                           "Y=90\r\nP=10,20\r\nU=640,480\r\nS=see <1> why?\r\n\r\n"
                           "[2]\r\nF=------------------------------\r\nX=4\r\nW=3\r\n\r\n"
                           "[3]\r\nF=photo,0\r\nX=9\r\n\r\n";

TEST(SsqScript, DecodesHeaderDirectoryAndEverySlideKey) {
    const SsqHeader h = DecodeSsqHeader(Script);
    EXPECT_EQ(h.count, 3);
    EXPECT_EQ(h.run, 2);
    EXPECT_EQ(h.dataFiles[0], "/d/t.ssq._n_");
    EXPECT_EQ(h.dataFiles[4], "/d/t.ssq._c_");
    ASSERT_TRUE(h.directoryValid);
    // The empty line closing the section is an entry too and stands for the root.
    ASSERT_EQ(h.directory.size(), 2u);
    EXPECT_EQ(h.directory[0], "C:\\PICS\\A,B\\");
    EXPECT_EQ(h.directory[1], "c:\\");

    int64_t cursor = FindFirstSsqSlide(Script);
    ASSERT_EQ(cursor, int64_t(Script.find("[1]")));
    const DecodedSlide s1 = DecodeSsqSlide(Script, cursor, 1);
    EXPECT_TRUE(s1.found && s1.hasFile && !s1.cd);
    EXPECT_EQ(s1.fileName, "a,b,c.jpg");
    EXPECT_EQ(s1.folder, 1);
    ASSERT_TRUE(s1.colour);
    EXPECT_EQ(*s1.colour, 0x0000FFu); // pure red in the stored blue-green-red order
    EXPECT_EQ(s1.effect, 172);
    EXPECT_EQ(s1.waitMs, 5000);
    EXPECT_EQ(s1.zoom, 50);
    EXPECT_EQ(s1.gamma, 150);
    EXPECT_EQ(s1.rotation, 90);
    EXPECT_EQ(s1.posX, 10);
    EXPECT_EQ(s1.posY, 20);
    EXPECT_EQ(s1.panelW, 640);
    EXPECT_EQ(s1.panelH, 480);
    EXPECT_EQ(s1.caption, "see [1] why,");
    EXPECT_EQ(cursor, int64_t(Script.find("[2]")));

    const DecodedSlide s2 = DecodeSsqSlide(Script, cursor, 2);
    EXPECT_TRUE(s2.cd);
    EXPECT_EQ(s2.legacyEffect, 4);
    EXPECT_EQ(s2.waitMs, 3000);
    EXPECT_FALSE(s2.colour);

    const DecodedSlide s3 = DecodeSsqSlide(Script, cursor, 3);
    EXPECT_EQ(s3.fileName, "photo.JPG");
    EXPECT_EQ(s3.legacyEffect, 9);
    EXPECT_EQ(s3.effect, 0);
    EXPECT_EQ(cursor, int64_t(Script.size()));
    // Past the end: nothing found, the cursor stays at the end.
    EXPECT_FALSE(DecodeSsqSlide(Script, cursor, 4).found);
    EXPECT_EQ(cursor, int64_t(Script.size()));
}

// One section body per case; the slide's values after decoding.
TEST(SsqScript, UnreadableValuesTakeTheirFailureValues) {
    struct Case {
        const char* body;
        int effect, legacy, zoom, gamma, rotation, posX, posY, panelW, panelH;
        int64_t waitMs;
        bool colour;
        int folder;
    } cases[] = {
        // Absent keys: the defaults.
        {"F=a.jpg,0\n", 0, 0, 100, 100, 0, -1, -1, 0, 0, 0, false, 0},
        // Text, overflow and missing halves.
        {"F=a.jpg,x\nE=ZZ\nX=q\nZ=1e3\nG=\nY=9999999999\nP=5\nU=3,\nW=abc\nB=GG0000\n", 0, 1, 100,
         100, 0, -1, -1, 0, 0, 0, false, 0},
        {"F=a.jpg,\nE=100000000\nW=99999999999\nZ=-\nG=FFFFFFFFF\nB=1000000\n", 0, 0, 100, 100, 0,
         -1, -1, 0, 0, 0, false, 0},
        // Lower-case hex, leading zeros, a later line of the same key wins.
        {"F=a.jpg,7\nE=0000ac\nG=064\nW=3\nW=7\nB=00ff00\nP=0,0\nU=-5,2\n", 172, 0, 100, 100, 0, 0,
         0, -5, 2, 7000, true, 7},
        // Lines of two characters or fewer and lines without "=" second are skipped.
        {"F=a.jpg,2\nW=\nWW=4\nZ\nq=1\n", 0, 0, 100, 100, 0, -1, -1, 0, 0, 0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string text = std::string("[1]\n") + c.body;
        int64_t cursor = FindFirstSsqSlide(text);
        const DecodedSlide s = DecodeSsqSlide(text, cursor, 1);
        EXPECT_TRUE(s.hasFile);
        EXPECT_EQ(s.effect, c.effect);
        EXPECT_EQ(s.legacyEffect, c.legacy);
        EXPECT_EQ(s.zoom, c.zoom);
        EXPECT_EQ(s.gamma, c.gamma);
        EXPECT_EQ(s.rotation, c.rotation);
        EXPECT_EQ(s.posX, c.posX);
        EXPECT_EQ(s.posY, c.posY);
        EXPECT_EQ(s.panelW, c.panelW);
        EXPECT_EQ(s.panelH, c.panelH);
        EXPECT_EQ(s.waitMs, c.waitMs);
        EXPECT_EQ(bool(s.colour), c.colour);
        EXPECT_EQ(s.folder, c.folder);
    }
}

TEST(SsqScript, SectionsWithoutTheirNumberOrBeyondTheLimitAreCut) {
    // "[2]" where slide 1 is expected: no file, but the cursor still moves on.
    const std::string wrong = "[1]\nF=a.jpg,0\n\n[5]\nF=b.jpg,0\n\n[3]\nF=c.jpg,0\n";
    int64_t cursor = FindFirstSsqSlide(wrong);
    EXPECT_TRUE(DecodeSsqSlide(wrong, cursor, 1).hasFile);
    const DecodedSlide missing = DecodeSsqSlide(wrong, cursor, 2);
    EXPECT_FALSE(missing.found);
    EXPECT_FALSE(missing.hasFile);
    EXPECT_EQ(DecodeSsqSlide(wrong, cursor, 3).fileName, "c.jpg");

    // Only the first 1024 bytes of a section count: a line beyond them is not read.
    const std::string longCaption =
        "[1]\r\nF=a.jpg,0\r\nS=" + std::string(1100, 'x') + "\r\nW=4\r\n";
    cursor = 0;
    const DecodedSlide cut = DecodeSsqSlide(longCaption, cursor, 1);
    EXPECT_EQ(cut.caption.size(), 1024u - std::string("[1]\r\nF=a.jpg,0\r\nS=").size());
    EXPECT_EQ(cut.waitMs, 0);
    EXPECT_EQ(cursor, int64_t(longCaption.size()));
}

TEST(SsqScript, FindAndSeekLookForTheExactMarker) {
    EXPECT_EQ(FindFirstSsqSlide(""), -1);
    EXPECT_EQ(FindFirstSsqSlide("[Header]\nN=2\n[10]\n"), -1);
    const std::string text = "[1]\nF=a,0\n[12]\nF=b,0\n[2]\nF=c,0\n[2]\n";
    const int64_t first = FindFirstSsqSlide(text);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(SeekSsqSlide(text, first, 2), int64_t(text.find("[2]")));
    EXPECT_EQ(SeekSsqSlide(text, first, 12), int64_t(text.find("[12]")));
    EXPECT_EQ(SeekSsqSlide(text, first, 3), -1);
    EXPECT_EQ(SeekSsqSlide(text, -1, 2), -1);
    EXPECT_EQ(SeekSsqSlide(text, int64_t(text.size()) + 5, 2), -1);
}

TEST(SsqScript, HeaderCountsAndDirectoryNumbering) {
    struct Case {
        const char* text;
        int count, run;
        bool numbered;
        size_t entries;
    } cases[] = {
        {"[Header]\nRUN=3\n[1]\n", -1, 3, true, 0},            // no N
        {"[header]\nn=1\nrun=x\n[1]\n", 0, 1, true, 0},        // keys ignore case
        {"[Header]\nN=99999999999999\n[1]\n", -1, 1, true, 0}, // overflow: like missing
        {"[Header]\nN=-7\n[1]\n", -1, 1, true, 0},             // never below −1
        {"[Header]\nN=2147483647\n[1]\n", 2147483646, 1, true,
         0}, // large is kept; slides bound the loop
        {"[Header]\nN=2\n\n[Directory]\n0=/a/\n1=/b/\n\n[1]\n", 1, 1, true, 3},
        {"[Header]\nN=2\n\n[Directory]\n0=/a/\n2=/b/\n\n[1]\n", 1, 1, false, 1},
        {"[Header]\nN=2\n\n[Directory]\n0=/a/\n+1=/b/\n[1]\n", 1, 1, false, 1},
        {"[Header]\nN=2\n\n[Directory]\n/a/\n1=/b/\n[1]\n", 1, 1, true, 2}, // no "=": whole line
        {"[Header]\nN=1\n[Directory]\nc:\\", 0, 1, true, 1},                // catalog form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SsqHeader h = DecodeSsqHeader(c.text);
        EXPECT_EQ(h.count, c.count);
        EXPECT_EQ(h.run, c.run);
        EXPECT_EQ(h.directoryValid, c.numbered);
        EXPECT_EQ(h.directory.size(), c.entries);
    }
}

TEST(SsqScript, HostileTextEndsWithinItsOwnLength) {
    // Binary garbage with many "[" and a huge N: decoding walks every section once.
    std::string garbage = "[Header]\nN=2000000000\n[1]";
    for (int i = 0; i < 20000; ++i)
        garbage += char((i * 131 + 7) % 256);
    garbage += std::string(4 << 20, '[');
    const SsqHeader h = DecodeSsqHeader(garbage);
    int64_t cursor = FindFirstSsqSlide(garbage);
    int sections = 0;
    for (int k = 1; k <= h.count && size_t(cursor) < garbage.size(); ++k, ++sections)
        DecodeSsqSlide(garbage, cursor, k);
    EXPECT_LE(sections, int(garbage.size()));
    EXPECT_EQ(cursor, int64_t(garbage.size()));

    // Folder lines beyond what an album can hold end the directory as invalid;
    // header lines of unknown keys are passed over.
    std::string folders = "[Header]\nN=2\n" + std::string(1 << 20, 'q') + "=1\n[Directory]\n";
    for (size_t i = 0; i <= MaxSsqFolders; ++i)
        folders += "/\n";
    const SsqHeader many = DecodeSsqHeader(folders);
    EXPECT_EQ(many.count, 1);
    EXPECT_FALSE(many.directoryValid);
    EXPECT_EQ(many.directory.size(), MaxSsqFolders);

    // A long single line without any section.
    const std::string line(16 << 20, 'x');
    EXPECT_EQ(FindFirstSsqSlide(line), -1);
    EXPECT_EQ(DecodeSsqHeader(line).count, -1);
}

TEST(SsqScript, EscapingAndFolderMapping) {
    EXPECT_EQ(SsqEscape("a,b[1]"), "a?b<1>");
    EXPECT_EQ(SsqUnescape("a?b<1>"), "a,b[1]");
    const struct {
        const char* stored;
        const char* local;
    } folders[] = {
        {"C:\\PICS\\2001\\", "/PICS/2001/"},    {"c:\\", "/"},    {"", "/"},
        {"/home/ann/pics/", "/home/ann/pics/"}, {"d:\\x", "/x/"},
    };
    for (const auto& f : folders)
        EXPECT_EQ(MapSsqFolder(f.stored), f.local) << f.stored;
}

// Decodes text as the editor loads a script without its data files and
// encodes the result again.
std::string ReEncode(const std::string& text, int screenW, int screenH) {
    const SsqHeader h = DecodeSsqHeader(text);
    SsqScriptText out;
    out.screenW = screenW;
    out.screenH = screenH;
    out.run = h.run;
    for (int i = 0; i < 5; ++i)
        out.dataFiles[i] = h.dataFiles[i];
    out.directory = h.directory;
    if (h.directoryClosed) out.directory.pop_back();
    int64_t cursor = FindFirstSsqSlide(text);
    for (int k = 1; k <= h.count; ++k)
        out.slides.push_back(SsqEntryFromSlide(DecodeSsqSlide(text, cursor, k)));
    return EncodeSsqScript(out);
}

TEST(SsqScript, EncoderWritesEachKeyUnderItsConditionAndRoundTrips) {
    SsqScriptText script;
    script.screenW = 1280;
    script.screenH = 1024;
    script.dataFiles[0] = "/d/t.ssq._n_";
    script.directory = {"/home/ann/Pics,1/", "/mnt/c/[old]/"};
    SsqSlideEntry picture;
    picture.fileName = "a,b,c.jpg";
    picture.folder = 1;
    picture.colour = 0x0000FF;
    picture.effect = 172;
    picture.waitSeconds = 5;
    picture.zoom = 50;
    picture.gamma = 150;
    picture.rotation = 90;
    picture.posX = 0;
    picture.posY = 7;
    picture.panelW = 640;
    picture.panelH = 480;
    picture.caption = "  see [1] why,";
    SsqSlideEntry cd;
    cd.cd = true;
    cd.track = 3;
    cd.waitSeconds = 2;
    cd.colour = cd.effect = cd.zoom = cd.gamma = cd.rotation = -1;
    SsqSlideEntry plain; // nothing set: only the file line
    plain.fileName = "x.png";
    plain.effect = 9;
    plain.gamma = 10; // one hex digit is padded to two
    SsqSlideEntry sound;
    sound.fileName = "tune.mp3";
    sound.colour = sound.effect = sound.zoom = sound.gamma = sound.rotation = -1;
    sound.posX = sound.posY = sound.panelW = sound.panelH = -1;
    script.slides = {picture, cd, plain, sound};

    const std::string text = EncodeSsqScript(script);
    EXPECT_EQ(text, "[Header]\r\nVer=11\r\nScreenW=1280\r\nScreenH=1024\r\n@N=/d/t.ssq._n_\r\n"
                    "@V=\r\n@R=\r\n@D=\r\n@C=\r\nRUN=1\r\nTHMREC=\r\nN=5\r\n\r\n"
                    "[Directory]\r\n0=/home/ann/Pics?1/\r\n1=/mnt/c/<old>/\r\n\r\n"
                    "[1]\r\nF=a?b?c.jpg,1\r\nB=0000FF\r\nE=AC\r\nW=5\r\nZ=50\r\nG=96\r\n"
                    "Y=90\r\nP=0,7\r\nU=640,480\r\nS=see <1> why?\r\n\r\n"
                    "[2]\r\nF=------------------------------\r\nX=3\r\nW=2\r\n\r\n"
                    "[3]\r\nF=x.png,0\r\nE=9\r\nG=0A\r\n\r\n"
                    "[4]\r\nF=tune.mp3,0\r\n\r\n");
    // Decoding gives the same slides back, and encoding those the same bytes.
    EXPECT_EQ(ReEncode(text, 1280, 1024), text);
    EXPECT_EQ(DecodeSsqHeader(text).directory[1], "/mnt/c/[old]/");

    SsqScriptText catalog;
    catalog.catalog = true;
    catalog.directory = {"/a/"};
    catalog.slides = {plain};
    const std::string bxc = EncodeSsqScript(catalog);
    EXPECT_EQ(bxc.substr(bxc.find("[Directory]")), "[Directory]\r\nc:\\\r\n");
}

TEST(SsqScript, AScriptFromElsewhereSavesAgainUnchangedButForTheScreenSize) {
    // Written by another program: drive folders, a legacy X on a picture, a
    // text slide with properties it cannot carry.
    const std::string text = "[Header]\r\nVer=11\r\nScreenW=800\r\nScreenH=600\r\n@N=\r\n@V=\r\n"
                             "@R=\r\n@D=\r\n@C=\r\nRUN=1\r\nTHMREC=\r\nN=3\r\n\r\n"
                             "[Directory]\r\n0=C:\\MY PICS\\\r\n\r\n"
                             "[1]\r\nF=IMG_1.JPG,0\r\nE=5\r\nW=4\r\nS=Beach\r\n\r\n"
                             "[2]\r\nF=notes.txt,0\r\nB=102030\r\nZ=80\r\nP=3,4\r\n\r\n";
    std::string expected = text;
    expected.replace(expected.find("800"), 3, "1920");
    expected.replace(expected.find("600"), 3, "1080");
    EXPECT_EQ(ReEncode(text, 1920, 1080), expected);
}

} // namespace
} // namespace lumora
