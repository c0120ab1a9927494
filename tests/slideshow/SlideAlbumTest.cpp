/*
 * Exercises the slide album code end to end: the fixed little-endian SlideRecord layout, CR LF
 * string tables, and LoadSsqAlbum and SaveSsqAlbum moving an album between script text and five
 * data files whose paths SsqDataPaths derives from the script path and a data folder. Loading asks
 * a facts callback about each slide's file and a missing callback when one is absent, so the tests
 * inject both. Saving takes a data folder, screen size, catalog flag and progress callback.
 * Catalogs keep their slides only in the data files and throw ELumoraError when those are missing
 * or unsound, while scripts fall back to their text.
 */
#include "slideshow/SlideAlbum.h"

#include "common/Stream.h"
#include "platform/AppFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumora {
namespace {

// Reads the file byte for byte with no line-end translation, so the comparisons below see CR LF
// exactly as written.
std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Assembles four bytes least significant first, e.g. bytes 06 05 04 03 give 0x03040506.
uint32_t U32At(const uint8_t* bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}
// Two bytes least significant first; bytes FE FF give 0xFFFE, which is how zoom -2 shows in the
// record.
uint16_t U16At(const uint8_t* bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// Gives every field a distinct value and checks it at its fixed byte offset, then checks that
// loading the bytes gives back the same record.
TEST(SlideRecord, EveryFieldSitsAtItsOffsetLittleEndian) {
    SlideRecord r;
    r.SetThumbName("thumb01");
    r.SetExtension(".jpg");
    r.flag = 1;
    r.iconIndex = 0x0102;
    r.nameIndex = 0x03040506;
    r.directoryIndex = 7;
    r.fileSize = 0xA0B0C0D0;
    r.dosDateTime = 0x11223344;
    r.timeOfDayMs = 86399000;
    r.sourceSequence = 42;
    r.crc = -1;
    r.commentIndex = 9;
    r.SetThumbFolderKey("KEY");
    r.userIndex = 100;
    r.extraIndex = -7;
    r.colour = 0x00FF8040;
    r.wait = 5;
    r.effect = 172;
    r.gamma = 150;
    r.zoom = -2;
    r.posX = -1;
    r.posY = 300;
    r.panelW = 640;
    r.panelH = 480;
    r.rotation = 270;
    r.width = 60000; // unsigned
    r.height = 2;
    uint8_t b[SlideRecordSize];
    // Filling with 0xEE makes any byte the store leaves unwritten show up as a mismatch.
    std::memset(b, 0xEE, sizeof b);
    StoreSlideRecord(r, b);
    // Counted string: byte 0 holds the length, 7 for "thumb01", and the text follows from byte 1.
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 1), 7), "thumb01");
    EXPECT_EQ(b[8], 0); // unused characters are zero, not left over
    // The extension's length byte sits at 25 and its text starts at 26.
    EXPECT_EQ(b[25], 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 26), 4), ".jpg");
    // Offset, expected value and width in bytes. Signed fields appear as two's complement: crc -1
    // is 0xFFFFFFFF, extraIndex -7 is 0xFFFFFFF9, posX -1 is 0xFFFF. Offsets 42, 52 and 134 must
    // read zero despite the 0xEE fill, so the store writes them too.
    const struct {
        size_t at;
        uint32_t value;
        int size;
    } fields[] = {
        {38, 1, 2},        {40, 0x0102, 2},      {42, 0, 2},          {44, 0x03040506, 4},
        {48, 7, 4},        {52, 0, 4},           {56, 0xA0B0C0D0, 4}, {60, 0x11223344, 4},
        {64, 86399000, 4}, {68, 42, 4},          {72, 0xFFFFFFFF, 4}, {76, 9, 4},
        {100, 100, 4},     {104, 0xFFFFFFF9, 4}, {108, 0xFF8040, 4},  {112, 5, 2},
        {114, 172, 2},     {116, 150, 2},        {118, 0xFFFE, 2},    {120, 0xFFFF, 2},
        {122, 300, 2},     {124, 640, 2},        {126, 480, 2},       {128, 270, 2},
        {130, 60000, 2},   {132, 2, 2},          {134, 0, 2},
    };
    // Picks the reader by width and labels any failure with its offset.
    for (const auto& f : fields)
        EXPECT_EQ(f.size == 4 ? U32At(b, f.at) : U16At(b, f.at), f.value) << "offset " << f.at;
    EXPECT_EQ(b[80], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 81), 3), "KEY");
    // The rest of the key field, up to userIndex at offset 100, is zero-filled.
    EXPECT_EQ(b[97] | b[98] | b[99], 0);
    EXPECT_EQ(LoadSlideRecord(b), r);

    // Counted strings: text is cut to the field, a length byte beyond it reads
    // as the whole field.
    r.SetExtension(".abcdefghijklmnop");
    // The extension text runs from 26 up to the flag at 38, so 12 characters are kept:
    // ".abcdefghijk".
    EXPECT_EQ(r.Extension(), ".abcdefghijk");
    // A length of 200 is clamped to the thumb name's field, bytes 1 to 24, which is 24 characters.
    b[0] = 200;
    EXPECT_EQ(LoadSlideRecord(b).ThumbName().size(), 24u);
}

// Traced: "a\r\nbb\n\rc\r\r\nlast" splits as a | bb (ended by LF) | empty (ended by CR) | c (ended
// by CR) | empty (ended by CR LF) | last. CR LF counts as one line end; LF CR counts as two.
TEST(StringTable, LinesSurviveEveryLineEndAndWriteBackAsCrLf) {
    const TStringTable t = TStringTable::FromText("a\r\nbb\n\rc\r\r\nlast");
    ASSERT_EQ(t.Size(), 6u);
    const char* expected[] = {"a", "bb", "", "c", "", "last"};
    for (size_t i = 0; i < t.Size(); ++i)
        EXPECT_EQ(t[i], expected[i]);
    // A trailing line end adds no empty line, and empty text holds no lines.
    EXPECT_EQ(TStringTable::FromText("x\r\n").Size(), 1u);
    EXPECT_EQ(TStringTable::FromText("").Size(), 0u);
    TStringTable added;
    // An embedded newline is written back as a space, and each line, empty ones included, ends
    // with CR LF.
    added.Add("one\ntwo");
    added.Add("");
    TMemoryStream out;
    added.WriteTo(out);
    EXPECT_EQ(std::string(out.Data().begin(), out.Data().end()), "one two\r\n\r\n");
}

// A script as another program saved it: drive folders, every key, a CD
// track, a caption with escapes, a name with commas, no extension.
const std::string Foreign =
    "[Header]\r\nVer=11\r\nScreenW=800\r\nScreenH=600\r\n@N=\r\n@V=\r\n@R=\r\n@D=\r\n@C=\r\n"
    "RUN=1\r\nTHMREC=\r\nN=6\r\n\r\n"
    "[Directory]\r\n0=C:\\MY PICS\\\r\n1=D:\\<X>\\\r\n\r\n"
    "[1]\r\nF=IMG_1.jpg,0\r\nB=0000FF\r\nE=AC\r\nW=5\r\nZ=50\r\nG=96\r\nY=90\r\nP=10,20\r\n"
    "U=640,480\r\nS=see <1> why?\r\n\r\n"
    "[2]\r\nF=------------------------------\r\nX=4\r\nW=3\r\n\r\n"
    "[3]\r\nF=a?b?c.Png,1\r\n\r\n"
    "[4]\r\nF=tune.mp3,1\r\nW=9\r\n\r\n"
    "[5]\r\nF=notes.txt,0\r\nB=102030\r\nZ=80\r\n\r\n";

// Reports every path as present with size 1234. When given a vector, it records each path asked
// about so tests can see how stored folders were mapped.
TAlbumLoadOptions AllPresent(std::vector<std::string>* asked = nullptr) {
    TAlbumLoadOptions options;
    options.facts = [asked](const std::string& path) {
        if (asked) asked->push_back(path);
        TSlideFileFacts f;
        f.present = true;
        f.size = 1234;
        f.modified = 1000000000; // 2001
        return f;
    };
    return options;
}

TEST(SlideAlbum, ScriptToAlbumToDataFilesAndBackIsLossless) {
    test::TempDir dir;
    const std::string data = dir.File("data") + "/";
    std::vector<std::string> asked;
    // The second argument is false for scripts and true for catalogs throughout these tests.
    const TAlbumLoad decoded = LoadSsqAlbum(Foreign, false, AllPresent(&asked));
    ASSERT_EQ(decoded.status, TAlbumLoadStatus::Loaded);
    EXPECT_FALSE(decoded.fromDataFiles);
    const TSlideAlbum& album = decoded.album;
    ASSERT_EQ(album.records.size(), 5u);
    // Foreign folders are looked for as local folders; names keep their case.
    EXPECT_EQ(asked[0], "/MY PICS/IMG_1.jpg");
    // Slide 2 is a CD track and is not looked up, so the second path asked about is slide 3's. In
    // it "<X>" becomes "[X]" and each '?' becomes ','.
    EXPECT_EQ(asked[1], "/[X]/a,b,c.Png");
    const SlideRecord& first = album.records[0];
    EXPECT_EQ(album.FileName(first), "IMG_1.jpg");
    // B, E and G are hex: E=AC is 172 and G=96 is 150, while W is taken as it stands.
    EXPECT_EQ(first.colour, 0x0000FF);
    EXPECT_EQ(first.effect, 172);
    EXPECT_EQ(first.wait, 5);
    EXPECT_EQ(first.gamma, 150);
    // Size comes from the facts callback, not from the script.
    EXPECT_EQ(first.fileSize, 1234u);
    EXPECT_NE(first.dosDateTime, 0u);
    // The same escapes apply to captions: "see <1> why?" reads back as "see [1] why,".
    EXPECT_EQ(album.Caption(first), "see [1] why,");
    // The dashed name with X=4 becomes "CD Track 4.CDA" and effect 4; with no B key its colour
    // stays -1.
    const SlideRecord& cd = album.records[1];
    EXPECT_TRUE(cd.IsCd());
    EXPECT_EQ(album.FileName(cd), "CD Track 4.CDA");
    EXPECT_EQ(cd.effect, 4);
    EXPECT_EQ(cd.colour, -1);
    EXPECT_NE(cd.dosDateTime, 0u); // today, at no time of day
    // The low 16 bits of a DOS date-time are the time of day, so zero here means midnight.
    EXPECT_EQ(cd.dosDateTime & 0xFFFF, 0u);
    EXPECT_EQ(cd.timeOfDayMs, 0);
    EXPECT_EQ(album.records[3].zoom, -1);  // audio: no picture properties
    EXPECT_EQ(album.records[4].gamma, -1); // other: no gamma
    EXPECT_EQ(album.records[4].zoom, 80);
    EXPECT_EQ(album.directories.Size(), 2u); // the closing line is not a folder of its own
    // The first comment line is a single space, which puts the caption at comment index 1.
    EXPECT_EQ(album.comments[0], " ");

    // Saved with its data files ...
    const std::string script = dir.File("trip.ssq");
    // The saved header takes these screen sizes instead of the album's 800 by 600.
    TAlbumSaveOptions save;
    save.dataFolder = data;
    save.screenW = 1920;
    save.screenH = 1080;
    ASSERT_TRUE(SaveSsqAlbum(script, album, save));
    const std::string text = ReadText(script);
    std::string expected = Foreign;
    // 11 is the length of "ScreenW=800".
    expected.replace(expected.find("ScreenW=800"), 11, "ScreenW=1920");
    expected.replace(expected.find("ScreenH=600"), 11, "ScreenH=1080");
    // The five paths come in the order of the header keys @N, @V, @R, @D, @C, which is how each
    // key's value is built below.
    const TSsqDataPaths paths = SsqDataPaths(script, data);
    const char* keys[5] = {"@N=", "@V=", "@R=", "@D=", "@C="};
    for (int i = 0; i < 5; ++i) {
        // +3 steps past the three-character key so the path lands after '='.
        const size_t at = expected.find(keys[i]) + 3;
        expected.insert(at, paths[size_t(i)]);
    }
    // ... the text is the script as it came, but for the new header values.
    EXPECT_EQ(text, expected);
    // The records file holds exactly one fixed-size record per slide, five here.
    EXPECT_EQ(test::ReadFileBytes(paths[3]).size(), 5 * SlideRecordSize);
    // The folders file keeps the folders as the script stored them, with <X> escaped to [X], not
    // the local paths they were looked up under.
    EXPECT_EQ(ReadText(paths[2]), "C:\\MY PICS\\\r\nD:\\[X]\\\r\n");
    EXPECT_EQ(ReadText(paths[4]), " \r\nsee [1] why,\r\n");

    // Loaded again from the data files: the same album, and the same bytes
    // when saved once more.
    const TAlbumLoad linked = LoadSsqAlbum(text, false);
    ASSERT_TRUE(linked.fromDataFiles) << linked.dataFilesProblem;
    EXPECT_EQ(linked.album.records, album.records);
    EXPECT_EQ(linked.album.names, album.names);
    EXPECT_EQ(linked.album.comments, album.comments);
    std::map<std::string, std::vector<uint8_t>> before;
    for (const std::string& p : paths)
        before[p] = test::ReadFileBytes(p);
    // A second save of the reloaded album must reproduce the script and every data file byte for
    // byte.
    ASSERT_TRUE(SaveSsqAlbum(script, linked.album, save));
    EXPECT_EQ(ReadText(script), text);
    for (const std::string& p : paths)
        EXPECT_EQ(test::ReadFileBytes(p), before[p]) << p;
}

// A catalog's text ends after its header and a one-line folder table; the records, names and
// comments exist only in the data files.
TEST(SlideAlbum, CatalogsKeepTheirSlidesOnlyInTheDataFiles) {
    test::TempDir dir;
    const std::string data = dir.File("data") + "/";
    const TSlideAlbum album = LoadSsqAlbum(Foreign, false, AllPresent()).album;
    const std::string catalog = dir.File("big.BXC");
    // The catalog test accepts the extension in upper case.
    ASSERT_TRUE(IsSlideCatalogPath(catalog));
    TAlbumSaveOptions save;
    save.catalog = true;
    save.dataFolder = data;
    ASSERT_TRUE(SaveSsqAlbum(catalog, album, save));
    const std::string text = ReadText(catalog);
    // N keeps the script's 6, and no slide sections follow the folder table.
    EXPECT_EQ(text.substr(text.find("\r\nN=")), "\r\nN=6\r\n\r\n[Directory]\r\nc:\\\r\n");
    const TAlbumLoad load = LoadSsqAlbum(text, true);
    EXPECT_TRUE(load.fromDataFiles);
    EXPECT_EQ(load.album.records, album.records);
    EXPECT_EQ(load.album.directories, album.directories);

    // Without its data files a catalog cannot be opened; the message names them.
    const TSsqDataPaths paths = SsqDataPaths(catalog, data);
    // Removing only the second file is enough to refuse the load, yet the message lists all five
    // paths, one per line.
    std::filesystem::remove(paths[1]);
    try {
        LoadSsqAlbum(text, true);
        FAIL() << "a catalog without its data files opened";
    } catch (const ELumoraError& e) {
        EXPECT_EQ(std::string(e.what()), "Catalog data files are missing.\n" + paths[0] + "\n" +
                                             paths[1] + "\n" + paths[2] + "\n" + paths[3] + "\n" +
                                             paths[4]);
    }
}

TEST(SlideAlbum, AlbumsOfOneNameInTwoFoldersKeepTheirOwnDataFiles) {
    test::TempDir dir;
    const std::string data = dir.File("data") + "/";
    std::filesystem::create_directories(dir.File("a"));
    std::filesystem::create_directories(dir.File("b"));
    TSlideAlbum first = LoadSsqAlbum(Foreign, false, AllPresent()).album;
    TSlideAlbum second = first;
    // Dropping one record makes the two albums differ, so reading the other folder's data files
    // would fail the checks below.
    second.records.pop_back();
    TAlbumSaveOptions save;
    save.catalog = true;
    save.dataFolder = data;
    ASSERT_TRUE(SaveSsqAlbum(dir.File("a/album.bxc"), first, save));
    ASSERT_TRUE(SaveSsqAlbum(dir.File("b/album.bxc"), second, save));
    EXPECT_EQ(LoadSsqAlbum(ReadText(dir.File("a/album.bxc")), true).album.records, first.records);
    EXPECT_EQ(LoadSsqAlbum(ReadText(dir.File("b/album.bxc")), true).album.records, second.records);
    const std::string name = SsqDataPaths(dir.File("a/album.bxc"), data)[3];
    // The data file names begin with the catalog's file name and a dot, and the records file ends
    // with "._d_".
    EXPECT_EQ(name.substr(0, data.size() + 10), data + "album.bxc.");
    EXPECT_EQ(name.substr(name.size() - 4), "._d_");
}

TEST(SlideAlbum, UnsoundDataFilesAreRefusedWithoutCostingMemory) {
    test::TempDir dir;
    const std::string data = dir.File("data") + "/";
    const TSlideAlbum album = LoadSsqAlbum(Foreign, false, AllPresent()).album;
    const std::string script = dir.File("s.ssq");
    const std::string catalog = dir.File("s.bxc");
    TAlbumSaveOptions save;
    save.dataFolder = data;
    ASSERT_TRUE(SaveSsqAlbum(script, album, save));
    save.catalog = true;
    ASSERT_TRUE(SaveSsqAlbum(catalog, album, save));

    // Each case damages one file of a fresh copy of the catalog's set.
    auto patchRecord = [](size_t slide, size_t at, int32_t value) {
        return [=](const TSsqDataPaths& p) {
            auto bytes = test::ReadFileBytes(p[3]);
            for (int i = 0; i < 4; ++i)
                bytes[slide * SlideRecordSize + at + size_t(i)] =
                    uint8_t(uint32_t(value) >> (8 * i));
            test::WriteFileBytes(p[3], bytes);
        };
    };
    const struct {
        const char* what;
        std::function<void(const TSsqDataPaths&)> damage;
    } cases[] = {
        {"records not whole",
         [](const TSsqDataPaths& p) {
             auto bytes = test::ReadFileBytes(p[3]);
             // One extra byte leaves the file length no longer a multiple of SlideRecordSize.
             bytes.push_back(0);
             test::WriteFileBytes(p[3], bytes);
         }},
        {"one record less than the script's count",
         [](const TSsqDataPaths& p) {
             const auto bytes = test::ReadFileBytes(p[3]);
             test::WriteFileBytes(
                 p[3], std::vector<uint8_t>(bytes.begin() + SlideRecordSize, bytes.end()));
         }},
        {"name index past the table", patchRecord(0, 44, 5)},
        {"negative name index", patchRecord(2, 44, -1)},
        {"folder index past the table", patchRecord(0, 48, 2)},
        {"comment index past the table", patchRecord(4, 76, 2)},
        {"names table short",
         [](const TSsqDataPaths& p) { WriteText(p[0], "IMG_1\r\nCD Track 4\r\n"); }},
        // Not files at all: as if they were missing (and a pipe is never read).
        {"records file is a folder",
         [](const TSsqDataPaths& p) {
             std::filesystem::remove(p[3]);
             std::filesystem::create_directory(p[3]);
         }},
        {"comments file is a pipe",
         [](const TSsqDataPaths& p) {
             std::filesystem::remove(p[4]);
             // A FIFO stands in place of the comments file and is never opened for reading here,
             // so no read can block.
             ASSERT_EQ(::mkfifo(p[4].c_str(), 0600), 0);
         }},
    };
    // Each case first restores all five files from this snapshot. remove_all also clears the
    // folder left by the folder case.
    const TSsqDataPaths paths = SsqDataPaths(catalog, data);
    std::map<std::string, std::vector<uint8_t>> good;
    for (const std::string& p : paths)
        good[p] = test::ReadFileBytes(p);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& p : paths) {
            std::filesystem::remove_all(p);
            test::WriteFileBytes(p, good[p]);
        }
        // The restored set must load, so any later failure comes from the damage alone.
        ASSERT_TRUE(LoadSsqAlbum(ReadText(catalog), true).fromDataFiles);
        c.damage(paths);
        try {
            LoadSsqAlbum(ReadText(catalog), true);
            ADD_FAILURE() << "damaged catalog opened";
        } catch (const ELumoraError& e) {
            // Labels containing " is a " expect the missing-files message, whose length is 31. The
            // others take up to 100 characters of the message, which must then equal "Bad SSQ
            // file." exactly.
            const bool notAFile = std::string(c.what).find(" is a ") != std::string::npos;
            EXPECT_EQ(std::string(e.what()).substr(0, notAFile ? 31 : 100),
                      notAFile ? "Catalog data files are missing." : "Bad SSQ file.");
        }
    }

    // A script whose data files are damaged is read from its text instead.
    const TSsqDataPaths scriptPaths = SsqDataPaths(script, data);
    // One byte short of five records, which a script treats as unsound data files.
    test::WriteFileBytes(scriptPaths[3], std::vector<uint8_t>(SlideRecordSize * 5 - 1));
    // The script is parsed from its own text instead, and the reason is kept in dataFilesProblem.
    const TAlbumLoad fallback = LoadSsqAlbum(ReadText(script), false, AllPresent());
    EXPECT_FALSE(fallback.fromDataFiles);
    EXPECT_EQ(fallback.dataFilesProblem, "Bad SSQ file.");
    EXPECT_EQ(fallback.album.records.size(), 5u);

    // A huge count in a header cannot make the loader reserve for it.
    std::string huge = Foreign;
    // The header claims two billion slides, yet only five sections follow. The capacity check
    // shows the claimed count is not used to reserve memory.
    huge.replace(huge.find("N=6"), 3, "N=2000000000");
    const TAlbumLoad hugeLoad = LoadSsqAlbum(huge, false, AllPresent());
    EXPECT_EQ(hugeLoad.album.records.size(), 5u);
    EXPECT_LT(hugeLoad.album.records.capacity(), 100000u);
}

// Sorted entry names let a test compare a folder's contents before and after a save, such as a
// leftover temporary file.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SlideAlbum, AFailedOrCancelledSaveLeavesTheEarlierFilesIntact) {
    test::TempDir dir;
    const std::string data = dir.File("data") + "/";
    const std::string script = dir.File("trip.ssq");
    const TSlideAlbum album = LoadSsqAlbum(Foreign, false, AllPresent()).album;
    TAlbumSaveOptions save;
    save.dataFolder = data;
    ASSERT_TRUE(SaveSsqAlbum(script, album, save));
    const TSsqDataPaths paths = SsqDataPaths(script, data);
    std::map<std::string, std::vector<uint8_t>> before;
    for (const std::string& p : paths)
        before[p] = test::ReadFileBytes(p);
    before[script] = test::ReadFileBytes(script);
    const auto dataEntries = FolderEntries(data);
    const auto scriptEntries = FolderEntries(dir.Path());

    // Every change must be visible after a successful save: one record fewer, a new wait, and a
    // caption pointing at the newly added third comment line.
    TSlideAlbum changed = album;
    changed.records.pop_back();
    changed.records[0].wait = 30;
    changed.comments.Add("new caption");
    changed.records[0].commentIndex = 2;

    // Cancelled while encoding: nothing is written.
    int calls = 0;
    // Returning false cancels the save; this callback stops once done reaches half of count. The
    // later check of calls shows the callback was called more than once before that.
    save.progress = [&calls](int64_t done, int64_t count) {
        ++calls;
        return done * 2 < count;
    };
    EXPECT_FALSE(SaveSsqAlbum(script, changed, save));
    EXPECT_GT(calls, 1);
    save.progress = nullptr;

    // An album whose records name lines it does not hold is not written.
    TSlideAlbum unsound = changed;
    // An index equal to the table size is one past its last line, and the save throws instead of
    // returning false.
    unsound.records[2].nameIndex = int32_t(unsound.names.Size());
    EXPECT_THROW(SaveSsqAlbum(script, unsound, save), ELumoraError);

    // The comments file cannot be replaced: the records and names written
    // before it and the script after it stay as they were too.
    ::chmod(paths[4].c_str(), 0444);
    EXPECT_THROW(SaveSsqAlbum(script, changed, save), EFOpenError);
    ::chmod(paths[4].c_str(), 0644);
    // Even a save that fails partway leaves the script and every data file with their earlier
    // bytes.
    for (const auto& [path, bytes] : before)
        EXPECT_EQ(test::ReadFileBytes(path), bytes) << path;
    EXPECT_EQ(FolderEntries(data), dataEntries); // no temporary file is left
    EXPECT_EQ(FolderEntries(dir.Path()), scriptEntries);

    // Once permissions are restored, the same album saves and reloads from the data files.
    ASSERT_TRUE(SaveSsqAlbum(script, changed, save));
    const TAlbumLoad load = LoadSsqAlbum(ReadText(script), false);
    ASSERT_TRUE(load.fromDataFiles);
    EXPECT_EQ(load.album.records.size(), 4u);
    EXPECT_EQ(load.album.Caption(load.album.records[0]), "new caption");
}

TEST(SlideAlbum, MissingFilesAreAskedAboutOnceAndLeftOut) {
    const auto options = [](std::vector<int64_t>& asked, bool answer) {
        TAlbumLoadOptions o;
        // Only the picture named IMG_1 reports as present; every other path is missing with size
        // 0.
        o.facts = [](const std::string& path) {
            TSlideFileFacts f;
            f.present = path.find("IMG_1") != std::string::npos; // the others are missing
            f.size = f.present ? 10 : 0;
            return f;
        };
        o.missing = [&asked, answer](int64_t k, const std::string&) {
            asked.push_back(k);
            return answer;
        };
        return o;
    };
    std::vector<int64_t> asked;
    const TAlbumLoad kept = LoadSsqAlbum(Foreign, false, options(asked, true));
    // Slides 3, 4 and 5 are all missing, but the question comes once, for slide 3. Answering true
    // leaves all three out.
    EXPECT_EQ(asked, std::vector<int64_t>{3});
    ASSERT_EQ(kept.album.records.size(), 2u); // the picture and the CD track
    EXPECT_TRUE(kept.album.records[1].IsCd());
    // The CD record keeps its sequence number 1 from the script.
    EXPECT_EQ(kept.album.records[1].sourceSequence, 1);

    asked.clear();
    // Answering false abandons the whole load, with no records kept.
    const TAlbumLoad abandoned = LoadSsqAlbum(Foreign, false, options(asked, false));
    EXPECT_EQ(abandoned.status, TAlbumLoadStatus::Abandoned);
    EXPECT_TRUE(abandoned.album.records.empty());

    // A slide naming the directory's closing line gets the root folder entry.
    const std::string rooted = "[Header]\r\nN=2\r\n\r\n[Directory]\r\n0=/a/\r\n\r\n"
                               "[1]\r\nF=x.jpg,1\r\n\r\n";
    std::vector<std::string> paths;
    const TSlideAlbum root = LoadSsqAlbum(rooted, false, AllPresent(&paths)).album;
    EXPECT_EQ(paths, std::vector<std::string>{"/x.jpg"});
    ASSERT_EQ(root.directories.Size(), 2u);
    EXPECT_EQ(root.directories[1], "c:\\");
    EXPECT_EQ(root.records[0].directoryIndex, 1);
}

TEST(SlideAlbum, TestScriptsStartWhereAskedAndHaveNoDataFiles) {
    const TSlideAlbum album = LoadSsqAlbum(Foreign, false, AllPresent()).album;
    // The test script is Foreign with the given screen size and RUN=3. Its @ keys stay empty
    // because no data files are written for it.
    const std::string path = WriteSsqTestScript(album, 3, 1024, 768);
    EXPECT_EQ(path, platform::AppFolders::ApplicationFolder() + "Lumora 6.71_Test.SSQ");
    std::string expected = Foreign;
    // The first "800" and "600" in Foreign are the ScreenW and ScreenH values.
    expected.replace(expected.find("800"), 3, "1024");
    expected.replace(expected.find("600"), 3, "768");
    expected.replace(expected.find("RUN=1"), 5, "RUN=3");
    EXPECT_EQ(ReadText(path), expected);
    const std::string data = platform::AppFolders::DataFolder();
    EXPECT_TRUE(test::ReadFileBytes(data + "Lumora 6.71.tmp").empty());
    for (const std::string& name : FolderEntries(data))
        EXPECT_EQ(name.find("_Test.SSQ"), std::string::npos) << name;
}

TEST(SlideAlbum, EditorTextsCarryTheirNumbers) {
    EXPECT_EQ(SsqMissingFileQuestion(3, "/p/a.jpg"),
              "Slideshow source file 3 is missing.\n\n/p/a.jpg\n\nIf source file is on removable "
              "media (e.g. CDROM),\ninsert appropriate media then try loading again.\nTry to "
              "load remaining SSQ script?");
    EXPECT_EQ(SsqDecodingTitle(40000), "Decoding SSQ file with 40000 slides ... ");
    EXPECT_EQ(SsqEncodingTitle(7), "Encoding SSQ file with 7 slides ... ");
    // No rate before 1.2 s; then k × 100 / (ms / 600) in whole numbers.
    EXPECT_EQ(SsqRestoredStatus(50, 200, 1199), "50 slide(s) restored. (25%)  ... ");
    EXPECT_EQ(SsqRestoredStatus(50, 200, 1799),
              "50 slide(s) restored. (25%)  ... Slides/min: 2500");
    // 3 × 100 / 7 is 42 after truncation.
    EXPECT_EQ(SsqAddedStatus(3, 7), "3 files added. (42%)");
    EXPECT_EQ(SsqSaveNameProblem("/home/ann/trip.ssq"), "");
    // A comma or either bracket anywhere in the path, folder part included, gets the same refusal.
    for (const char* bad : {"/p/a,b.ssq", "/p/[x]/t.bxc", "/p/t].ssq"})
        EXPECT_EQ(SsqSaveNameProblem(bad), "Filename must NOT contain \", [ ] \" characters.")
            << bad;
    const std::string many = SsqManySlidesQuestion(40001);
    EXPECT_EQ(many.substr(0, 23), "You have 40001 slides.\n");
    // 44 is the length of the closing "[Ignore]" hint with its two leading newlines.
    EXPECT_EQ(many.substr(many.size() - 44), "\n\n[Ignore] avoids this dialog (for experts).");
}

// LocateSsqFolder maps a stored folder, possibly written by another system, to a local folder
// ending in '/'. It looks under the script's folder when the stored one is not found as it stands.
TEST(SsqFolders, MovedPicturesAreFoundBesideTheScript) {
    test::TempDir dir;
    const std::string base = dir.Path() + "/";
    std::filesystem::create_directories(base + "show/My Pics/2001");
    std::filesystem::create_directories(base + "show/pics");
    const struct {
        std::string stored, found;
    } cases[] = {
        // Where it was stored, as it is.
        {base + "show/My Pics/", base + "show/My Pics/"},
        // Upper-cased by another system, moved beside the script.
        {"C:\\MY PICS\\2001\\", base + "show/My Pics/2001/"},
        {"E:\\OLD\\MY PICS\\", base + "show/My Pics/"},
        // A folder of a script written here, moved with it to another home.
        {"/home/nobody-here/shows/pics/", base + "show/pics/"},
        // Nothing matching: the script's own folder.
        {"D:\\NOWHERE\\", base + "show/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocateSsqFolder(c.stored, base + "show"), c.found) << c.stored;
    // With no script folder there is nothing to fall back to, and the result is empty.
    EXPECT_EQ(LocateSsqFolder("D:\\NOWHERE\\", ""), "");
}

} // namespace
} // namespace lumora
