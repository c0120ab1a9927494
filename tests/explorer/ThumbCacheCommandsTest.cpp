/*
 * Tests the redo, kill and info commands of the thumbnail cache. A fixture prepares the cache for
 * two source folders, so each command can be shown to touch only the current folder's set while a
 * user file beside the cache stays. ScriptedPrompts records every message shown and hands out
 * queued button answers in order.
 */
#include "explorer/ThumbCacheCommands.h"

#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumora;
using lumora::test::TempDir;

namespace {

// PrepareCache for "pics" runs last, so "pics" is the cache's current folder set, and the "b"
// picture belongs to another set. A ThumbPath with an empty stamp for "a.txt" is the shared type
// picture in the configuration folder.
struct CacheWithTwoFolders {
    TempDir dir;
    ThumbCache cache{dir.File("data")};
    std::string pictureA, pictureB, typePicture;

    CacheWithTwoFolders() {
        // 500 bytes is over the 256-byte threshold for a present picture, and it is the byte count
        // the info test expects.
        const std::vector<uint8_t> picture(500, 7);
        cache.PrepareCache(dir.File("b"));
        pictureB = cache.ThumbPath("b.jpg", {1, 2, 3});
        lumora::test::WriteFileBytes(pictureB, picture);
        cache.PrepareCache(dir.File("pics"));
        pictureA = cache.ThumbPath("a.jpg", {1, 2, 3});
        typePicture = cache.ThumbPath("a.txt", {});
        lumora::test::WriteFileBytes(pictureA, picture);
        lumora::test::WriteFileBytes(typePicture, picture);
        // Something of the user's beside the cache must survive every command.
        lumora::test::WriteFileBytes(dir.File("data/keep.txt"), {1});
    }
};

} // namespace

TEST(ThumbCacheCommands, RedoDeletesTheSelectedPicturesOrAsksForASelection) {
    CacheWithTwoFolders c;
    platform::ScriptedPrompts prompts;
    // With an empty selection nothing is deleted: the command returns false after a single
    // warning.
    EXPECT_FALSE(RedoThumbs(prompts, c.cache, {}));
    EXPECT_EQ(prompts.MessageTexts(),
              (std::vector<std::string>{"Please make a selection to redo thumbnails."}));
    EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Warning);

    // Redo deletes only the selected file's own picture. The shared type picture stays, and no
    // further message is shown.
    const ThumbWorkItem a{0, c.dir.File("pics/a.jpg"), {1, 2, 3}, tsDone};
    EXPECT_TRUE(RedoThumbs(prompts, c.cache, {a}));
    EXPECT_FALSE(lumora::test::FileExists(c.pictureA));
    EXPECT_TRUE(lumora::test::FileExists(c.typePicture));
    EXPECT_EQ(prompts.Shown().size(), 1u); // silently
}

TEST(ThumbCacheCommands, KillAsksThenRemovesOneFolderSetOrTheWholeConfiguration) {
    // The question names the folder by its last component in upper case, with or without a
    // trailing slash.
    EXPECT_EQ(KillQuestion("/home/me/Pics/", false), "Delete thumbnail cache of PICS?");
    EXPECT_EQ(KillQuestion("/home/me/Pics", false), "Delete thumbnail cache of PICS?");
    EXPECT_EQ(KillQuestion("/home/me/Pics/", true),
              "Delete thumbnail cache of all visited folders?");

    CacheWithTwoFolders c;
    platform::ScriptedPrompts prompts;
    // Answers are used in order: the first confirmation gets Cancel, the second Ok.
    prompts.Answer(platform::Button::Cancel).Answer(platform::Button::Ok);
    EXPECT_FALSE(ConfirmKill(prompts, c.cache.Folder(), false));
    EXPECT_TRUE(ConfirmKill(prompts, c.cache.Folder(), false));
    EXPECT_EQ(prompts.Last().buttons,
              (platform::ButtonSet{platform::Button::Ok, platform::Button::Cancel}));

    // Killing one folder removes the current folder set, including its directory, and leaves the
    // other folder's set intact.
    KillReport report = KillThumbnailCache(c.cache, false);
    EXPECT_TRUE(report.ok) << report.error;
    EXPECT_FALSE(lumora::test::FileExists(c.pictureA));
    EXPECT_FALSE(std::filesystem::exists(c.cache.FolderSet()));
    EXPECT_TRUE(lumora::test::FileExists(c.pictureB));

    // Killing everything empties the configuration folder, which lies inside "data", while
    // keep.txt directly in "data" remains.
    report = KillThumbnailCache(c.cache, true);
    EXPECT_TRUE(report.ok) << report.error;
    EXPECT_TRUE(std::filesystem::is_empty(c.cache.ConfigFolder()));
    EXPECT_TRUE(lumora::test::FileExists(c.dir.File("data/keep.txt")));
    // A cache that is already gone is nothing to fail on.
    std::filesystem::remove_all(c.cache.ConfigFolder());
    EXPECT_TRUE(KillThumbnailCache(c.cache, true).ok);
}

TEST(ThumbCacheCommands, InfoCountsThePicturesOfTheFolderSet) {
    CacheWithTwoFolders c;
    // Only pictureA is counted. The type picture lives in the configuration folder, not in the
    // folder set.
    const ThumbCacheInfo info = FolderSetInfo(c.cache);
    EXPECT_EQ(info.pictures, 1);
    EXPECT_EQ(info.bytes, 500);
    EXPECT_EQ(CacheInfoText(c.cache, info), "Thumbnail cache of " + c.dir.File("pics/") + "\n" +
                                                c.cache.FolderSet() + "\n1 picture, 1 KB");
}
