/*
 * Drives the CLI's thumbs command in two modes. With --key it prints the cache key fields for one
 * file; given a folder it fills the thumbnail cache and prints one line per entry plus a totals
 * line. ProgramFolders points LUMORA_HOME and XDG_CONFIG_HOME into the test's temp folder for the
 * life of one test, so every run inside it shares one cache and its settings. Field and LineOf
 * pick values out of the printed text. The tests check that keys follow the file's time and the
 * settings, that a second run reuses the cache, and which misuse exits 2 rather than 1.
 */
#include "cli/CliRunner.h"
#include "image/BmpGraphic.h"
#include "image/CodecFiles.h"
#include "image/JpegImage.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumora;
using lumora::test::RunCli;
using lumora::test::TempDir;

namespace {

// Points the program's folders into dir for the runs of one test.
class ProgramFolders {
public:
    // Must be constructed before the first RunCli, so that every run in the test sees the changed
    // variables.
    explicit ProgramFolders(const TempDir& dir) {
        Save("LUMORA_HOME", dir.File("home"));
        Save("XDG_CONFIG_HOME", dir.File("config"));
    }
    // A variable that was unset and one that was set to the empty string are both saved as "", so
    // both end unset here.
    ~ProgramFolders() {
        for (const auto& [name, value] : saved_)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // Records the old value before overwriting it, with "" standing for unset.
    void Save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? old : "");
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Every pixel gets the bytes 0, 0, 255 at quality 100, so the later colour test, p[2] > 200 and
// p[1] < 60, can find the photo inside its thumbnail.
void WriteSolidJpeg(const std::string& path, int width, int height) {
    TDibGraphic image;
    image.NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
        }
    TJpegImage jpeg;
    jpeg.SetQuality(100);
    jpeg.CompressToFile(image, path);
}

// The value of "name=" in a line of key=value words.
std::string Field(const std::string& line, const std::string& name) {
    // Finds the first "name=" anywhere in the line. The value runs to the next space or newline,
    // and when neither follows, npos makes substr take the rest. For example, Field("a=1 b=22\n",
    // "b") is "22", and a missing name gives "".
    const size_t at = line.find(name + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 1;
    return line.substr(start, line.find_first_of(" \n", start) - start);
}

// Returns the text from the first match of start up to, but not including, its newline. Callers
// end start with a space, so "album " matches only that entry's line.
std::string LineOf(const std::string& out, const std::string& start) {
    size_t at = out.find(start);
    if (at == std::string::npos) return {};
    return out.substr(at, out.find('\n', at) - at);
}

} // namespace

TEST(ThumbCli, KeysFollowTheFileAndTheSettings) {
    TempDir dir;
    ProgramFolders folders(dir);
    const std::string photo = dir.File("photo.jpg");
    WriteSolidJpeg(photo, 64, 48);
    const auto first = RunCli(dir, {"thumbs", "--key", photo, "--color", "FFFFFF"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The config part depends only on the settings, so every later run with white at the default
    // size expects the same value.
    EXPECT_EQ(Field(first.out, "config"), "FVVVV0.VM6");
    const std::string item = Field(first.out, "item");
    EXPECT_EQ(Field(first.out, "path"),
              dir.File("home/data/FVVVV0.VM6/" + Field(first.out, "folder") + "/" + item));
    // Untouched: the same key.
    EXPECT_EQ(RunCli(dir, {"thumbs", "--key", photo, "--color=FFFFFF"}).out, first.out);
    // Touched: a new one.
    timespec later[2] = {{UTIME_OMIT, 0}, {1700000000, 5'000'000}};
    // UTIME_OMIT leaves the access time alone, so only the modification time changes.
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), later, 0), 0);
    const auto touched = RunCli(dir, {"thumbs", "--key", photo, "--color", "FFFFFF"});
    // A new modification time gives a new item name but keeps the folder part.
    EXPECT_NE(Field(touched.out, "item"), item);
    EXPECT_EQ(Field(touched.out, "folder"), Field(first.out, "folder"));
    // Without options the explorer's settings apply: the window-background colour at 120 x 90.
    EXPECT_EQ(Field(RunCli(dir, {"thumbs", "--key", photo}).out, "config"), "000400.VM6");
    // A different thumbnail size changes the config part.
    EXPECT_NE(Field(RunCli(dir, {"thumbs", "--key", photo, "--size", "4"}).out, "config"),
              "000400.VM6");
}

TEST(ThumbCli, FillsTheCacheForAFolder) {
    TempDir dir;
    ProgramFolders folders(dir);
    const std::string pics = dir.File("pics");
    mkdir(pics.c_str(), 0777);
    mkdir((pics + "/album").c_str(), 0777);
    WriteSolidJpeg(pics + "/small.jpg", 40, 30);
    // The run below reports this file as 6000x6000, over the 5120 limit its reason names.
    lumora::test::WriteFileBytes(pics + "/huge.png",
                                 lumora::test::MakePngRgba(1, 1, {1, 2, 3, 255}, 6000, 6000));
    lumora::test::WriteFileBytes(pics + "/notes.txt", {'h', 'i'});

    // Two jobs run at once, yet the output must still hold one line per entry.
    const auto run = RunCli(dir, {"thumbs", pics, "--color", "FFFFFF", "--jobs", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string config = dir.File("home/data/FVVVV0.VM6/");
    // The folder and the too-large picture get numbered paths in the config folder, while the text
    // file gets a path ending in TXT.
    EXPECT_EQ(LineOf(run.out, "album "), "album state=tsFolder path=" + config + "00000001");
    EXPECT_EQ(LineOf(run.out, "huge.png "),
              "huge.png state=tsTooLarge path=" + config +
                  "00000003 dims=6000x6000(24) reason=larger than 5120 "
                  "pixels in both sides");
    EXPECT_EQ(LineOf(run.out, "notes.txt "), "notes.txt state=tsDone path=" + config + "TXT");
    const std::string small = LineOf(run.out, "small.jpg ");
    EXPECT_EQ(Field(small, "state"), "tsDone");
    EXPECT_EQ(Field(small, "dims"), "40x30(24)");
    // The four entries are counted as one folder, two done, one too large and none failed.
    EXPECT_EQ(LineOf(run.out, "items="), "items=4 folders=1 done=2 made=2 too-large=1 failed=0");

    // The 40 x 30 photo fills 117 x 88 of the white 120 x 90 picture.
    const std::string picture = Field(small, "path");
    // At 24 bits, a 120-pixel row is 360 bytes, already a multiple of 4. So 360 × 90 = 32400 bytes
    // of pixels plus the 54 bytes of BMP headers make 32454.
    EXPECT_EQ(lumora::test::ReadFileBytes(picture).size(), 32454u);
    TBmpGraphic bmp;
    bmp.LoadFromFile(picture);
    // Bounding box of the pixels that match the photo's colour; the start values lie outside the
    // picture, so the first match sets all four.
    int left = 120, right = -1, top = 90, bottom = -1;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint8_t* p = bmp.ScanLine(y) + 3 * x;
            if (p[2] > 200 && p[1] < 60) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    EXPECT_EQ(right - left + 1, 117);
    EXPECT_EQ(bottom - top + 1, 88);

    // A second run finds every picture and makes none.
    const auto again = RunCli(dir, {"thumbs", pics, "--color", "FFFFFF"});
    // made=0 shows the second run found every picture already cached, and small.jpg keeps the same
    // path.
    EXPECT_EQ(LineOf(again.out, "items="), "items=4 folders=1 done=2 made=0 too-large=1 failed=0");
    EXPECT_EQ(LineOf(again.out, "small.jpg "), "small.jpg state=tsDone path=" + picture);
}

TEST(ThumbCli, MisuseAndMissingFolders) {
    TempDir dir;
    ProgramFolders folders(dir);
    // Each misuse case must exit 2 and each missing path 1, and every case must print a reason on
    // stderr. --key with --jobs counts as misuse.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"thumbs"}, 2},
        {{"thumbs", dir.Path(), "--size", "0"}, 2},
        {{"thumbs", dir.Path(), "--color", "white"}, 2},
        {{"thumbs", dir.Path(), "--jobs", "0"}, 2},
        {{"thumbs", dir.Path(), "--bogus"}, 2},
        {{"thumbs", "--key", dir.File("x.jpg"), "--jobs", "2"}, 2},
        {{"thumbs", dir.File("missing")}, 1},
        {{"thumbs", "--key", dir.File("missing.jpg")}, 1},
    };
    for (const auto& c : cases) {
        const auto run = RunCli(dir, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << ": " << run.err;
        EXPECT_FALSE(run.err.empty()) << c.args.back();
    }
}
