/*
 * Checks how ThumbCache names and lays out its files: the size-code table and bitmap file length,
 * configuration folder names from colour, size and display depth, checksum keys for items and
 * folders, packing of file stamps, per-file picture paths inside a prepared folder set, and the
 * size under which a picture counts as missing. Paths come from Configure and PrepareCache, which
 * must run before ThumbPath and FolderSet are used.
 */
#include "explorer/ThumbCache.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumora;
using lumora::test::TempDir;

namespace {

// Sets a file's modification time to seconds + ms milliseconds.
void SetModified(const std::string& path, time_t seconds, long ms) {
    // Access and modification times are both set with nanosecond fields, so the tests can move a
    // file's time by a single millisecond.
    timespec times[2] = {{seconds, ms * 1'000'000}, {seconds, ms * 1'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(ThumbCache, SizeTableAndBlankPictureBytes) {
    const struct {
        int code;
        ThumbSize size;
    } cases[] = {{1, {84, 63}},   {2, {84, 63}},   {3, {120, 90}},  {4, {144, 108}},
                 {5, {168, 126}}, {6, {188, 141}}, {7, {208, 156}}, {8, {224, 168}},
                 {0, {224, 168}}, {-5, {224, 168}}};
    // Codes 1 and 2 share the smallest size; codes outside 1..8, such as 0 or -5, give the
    // largest.
    for (const auto& c : cases)
        EXPECT_EQ(ThumbSizeFor(c.code), c.size) << c.code;
    // 54 header bytes plus rows padded to 4 bytes.
    EXPECT_EQ(PictureFileBytes(120, 90, 24), 32454u);
    EXPECT_EQ(PictureFileBytes(84, 63, 24), 54u + 63u * 252u);
    EXPECT_EQ(PictureFileBytes(188, 141, 24), 54u + 141u * 564u);
    // At 8 bits the 1024-byte palette (256 entries of 4 bytes) follows the header, and 120-byte
    // rows need no padding.
    EXPECT_EQ(PictureFileBytes(120, 90, 8), 54u + 1024u + 90u * 120u);
}

TEST(ThumbCache, ConfigurationFolderNamesFollowColourAndSize) {
    // Colours are 0x00BBGGRR; the name carries them as red-green-blue.
    EXPECT_EQ(ConfigFolderName(0x00FFFFFFu, 32454), "FVVVV0.VM6");
    EXPECT_EQ(ConfigFolderName(ThumbSystemColorWindow, 32454), "000400.VM6");
    EXPECT_EQ(ConfigFolderName(0x000000FFu, 32454), "FU0000.VM6"); // red
    EXPECT_EQ(ConfigFolderName(0x00FF0000u, 32454), "0007V0.VM6"); // blue
    ThumbSettings white;
    white.color = 0x00FFFFFF;
    EXPECT_EQ(ConfigFolderName(white), "FVVVV0.VM6");
    // Size and palette display each start their own set; switching back finds the old one.
    ThumbSettings bigger = white, palette = white;
    bigger.sizeCode = 4;
    palette.displayBits = 8;
    EXPECT_NE(ConfigFolderName(bigger), ConfigFolderName(white));
    EXPECT_NE(ConfigFolderName(palette), ConfigFolderName(white));
    // Code 3 gives 120 × 90, the default size, so the name matches the white default set again.
    bigger.sizeCode = 3;
    EXPECT_EQ(ConfigFolderName(bigger), "FVVVV0.VM6");
}

TEST(ThumbCache, KeysAreTheRawRegisterOverTheLines) {
    // The standard CRC-32 of "\r\n/A.JPG\r\n1\r\n2\r\n3\r\n" is 5B98953D; keys keep
    // its complement, and 19 bytes were checksummed ("00J" in base 32).
    EXPECT_EQ(ItemKey("", "/a.jpg", {1, 2, 3}), "A4676AC2.00J");
    // Folder keys ignore letter case and a trailing slash.
    EXPECT_EQ(FolderKey("label.0000ABCD", "/pics"), "D305177A");
    EXPECT_EQ(FolderKey("label.0000ABCD", "/PICS/"), "D305177A");
    // A path long enough for 32768 checksummed bytes: the count, then the checksum.
    const std::string longPath = "/" + std::string(33000, 'x') + ".jpg";
    const std::string key = ItemKey("", longPath, {});
    // Past the short form the key holds the byte count as 8 hex digits (33018 = 0x80FA) followed
    // by the 8-digit checksum, with no dot.
    ASSERT_EQ(key.size(), 16u);
    EXPECT_EQ(key.find('.'), std::string::npos);
    EXPECT_EQ(key.substr(0, 8), "000080FA"); // 2 + 33007 + 3 × 3 = 33018 bytes
}

// TZ is forced to UTC so the local-time packing gives fixed numbers, and it is restored
// afterwards.
TEST(ThumbCache, FileStampPacksLocalTime) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-13 07:41:22.345
    const ThumbFileStamp stamp = MakeFileStamp(0x1'2345'6789ull, 1797147682, 345'000'000);
    // The file size keeps only its low 32 bits: 0x123456789 becomes 0x23456789.
    EXPECT_EQ(stamp.fileSize, 0x23456789u);
    EXPECT_EQ(stamp.dosDateTime, 1569537323u);
    // 07:41:22.345 is (7 × 3600 + 41 × 60 + 22) × 1000 + 345 = 27682345 ms.
    EXPECT_EQ(stamp.timeOfDayMs, 27682345u);
    // Outside 1980..2099 the date-time is 0; the time of day stays.
    EXPECT_EQ(MakeFileStamp(0, 0, 0).dosDateTime, 0u);               // 1970
    EXPECT_EQ(MakeFileStamp(0, 4102444800 + 60, 0).dosDateTime, 0u); // 2100-01-01 00:01
    EXPECT_EQ(MakeFileStamp(0, 4102444800 + 60, 0).timeOfDayMs, 60000u);
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Reading the stamp twice gives the same path. Naming the file relative to the prepared folder or
// by its full path gives the same result, and the result lies inside the folder set.
TEST(ThumbCache, SameFileSameKeyTouchedOrRenamedFileNewKey) {
    TempDir dir;
    const std::string photo = dir.File("photo.jpg");
    lumora::test::WriteFileBytes(photo, {1, 2, 3});
    SetModified(photo, 1700000000, 250);
    ThumbCache cache(dir.File("cache"));
    ASSERT_TRUE(cache.PrepareCache(dir.Path()));
    ThumbFileStamp stamp;
    ASSERT_TRUE(ReadFileStamp(photo, stamp));
    const std::string first = cache.ThumbPath("photo.jpg", stamp);
    ASSERT_TRUE(ReadFileStamp(photo, stamp));
    EXPECT_EQ(cache.ThumbPath("photo.jpg", stamp), first);
    EXPECT_EQ(cache.ThumbPathOf(photo, stamp), first);
    EXPECT_EQ(first.rfind(cache.FolderSet(), 0), 0u);

    // One millisecond later is another picture.
    SetModified(photo, 1700000000, 251);
    ASSERT_TRUE(ReadFileStamp(photo, stamp));
    EXPECT_NE(cache.ThumbPath("photo.jpg", stamp), first);
    SetModified(photo, 1700000000, 250);
    ASSERT_TRUE(ReadFileStamp(photo, stamp));
    EXPECT_EQ(cache.ThumbPath("photo.jpg", stamp), first);
    EXPECT_NE(cache.ThumbPath("photo2.jpg", stamp), first);
    // The key compares paths in upper case, the way the names are shown sorted.
    EXPECT_EQ(cache.ThumbPath("PHOTO.JPG", stamp), first);
}

// In the layout, the configuration folder sits under "data" and the folder set is named from the
// volume and the folder's path with a trailing slash. Placeholders are numbered files in the
// configuration folder. Files that are not thumbnailed share one picture per upper-case extension,
// or "NO.EXT" when there is no extension or it is empty. The .exe file gets its own per-file path
// in the folder set.
TEST(ThumbCache, LayoutOfFoldersTypePicturesAndPlaceholders) {
    TempDir dir;
    ThumbSettings settings;
    settings.color = 0x00FFFFFF;
    ThumbCache cache(dir.File("data"));
    cache.Configure(settings);
    ASSERT_TRUE(cache.PrepareCache(dir.Path() + "/pics"));
    EXPECT_EQ(cache.ConfigFolder(), dir.File("data/FVVVV0.VM6/"));
    EXPECT_EQ(cache.FolderSet(),
              cache.ConfigFolder() + FolderKey(cache.Volume(), dir.Path() + "/pics/") + "/");
    struct stat st {};
    EXPECT_EQ(stat(cache.FolderSet().c_str(), &st), 0);
    EXPECT_EQ(cache.PlaceholderPath(tpTooLarge), cache.ConfigFolder() + "00000003");
    const ThumbFileStamp stamp{10, 20, 30};
    EXPECT_EQ(cache.ThumbPath("notes.txt", stamp), cache.ConfigFolder() + "TXT");
    EXPECT_EQ(cache.ThumbPath("song.Mp3", stamp), cache.ConfigFolder() + "MP3");
    EXPECT_EQ(cache.ThumbPath("README", stamp), cache.ConfigFolder() + "NO.EXT");
    EXPECT_EQ(cache.ThumbPath("odd.", stamp), cache.ConfigFolder() + "NO.EXT");
    EXPECT_EQ(cache.ThumbPath("tool.exe", stamp).rfind(cache.FolderSet(), 0), 0u);
    EXPECT_TRUE(IsThumbnailed("a.jpeg") && IsThumbnailed("b.PCD") && IsThumbnailed("c.cur"));
    EXPECT_FALSE(IsThumbnailed("a.tiff") || IsThumbnailed("b.gif") || IsThumbnailed("noext"));
}

// A missing file, a file of 256 bytes or fewer, and a directory all count as no picture.
TEST(ThumbCache, PicturesOf256BytesOrLessCountAsMissing) {
    TempDir dir;
    EXPECT_FALSE(PicturePresent(dir.File("none")));
    lumora::test::WriteFileBytes(dir.File("small"), std::vector<uint8_t>(256, 1));
    EXPECT_FALSE(PicturePresent(dir.File("small")));
    lumora::test::WriteFileBytes(dir.File("big"), std::vector<uint8_t>(257, 1));
    EXPECT_TRUE(PicturePresent(dir.File("big")));
    EXPECT_FALSE(PicturePresent(dir.Path())); // a folder is no picture
}
