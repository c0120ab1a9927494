/*
 * Exercises ThumbPass over a ThumbCache, using a temporary folder whose items are a sub-folder, a
 * few photos and a text file. The pass is driven three ways: by idle steps on a ManualScheduler,
 * by worker threads, and synchronously through Local_DoThumbnails. Results come back through the
 * callback given to Start, and the tests check them along with progress text and the files left on
 * disk. Each test calls Start before StartIdle, StartThreads, RunAll or Prioritize, and the cache
 * is configured and prepared before any pass.
 */
#include "explorer/ThumbPass.h"

#include "image/CodecRegistry.h"
#include "platform/ManualScheduler.h"
#include "support/TestSupport.h"

#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;
using lumora::test::TempDir;

namespace {

// Every pixel depends on x, y and shade, so no two photos share their bytes; the uint8_t casts
// wrap at 256, so shade 20 at x = 240 gives 4.
void WritePhoto(const std::string& path, int width, int height, uint8_t shade) {
    TDibGraphic image;
    image.NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x + shade);
            p[1] = uint8_t(y * 3);
            p[2] = shade;
        }
    SaveImageFile(image, path);
}

// A folder of photos, one text file and a sub-folder, listed as items.
struct PhotoFolder {
    TempDir dir;
    std::string pics;
    std::vector<ThumbWorkItem> items;

    // Items are listed in the order pushed and each index equals its position: 0 is the folder,
    // 1..photos are the photos, and the last is readme.txt.
    explicit PhotoFolder(int photos) {
        pics = dir.Path() + "/pics/";
        mkdir(pics.c_str(), 0777);
        mkdir((pics + "sub").c_str(), 0777);
        lumora::test::WriteFileBytes(pics + "readme.txt", {'x'});
        items.push_back(Item(0, "sub", tsFolder));
        for (int i = 0; i < photos; ++i) {
            // Photos 0, 3, 6 are PNG and the rest JPEG; widths 200 + 10 × i make the photo at
            // position 1 200 × 150.
            const std::string name = "p" + std::to_string(i) + (i % 3 == 0 ? ".png" : ".jpg");
            WritePhoto(pics + name, 200 + 10 * i, 150, uint8_t(20 * i));
            items.push_back(Item(int(items.size()), name, tsPending));
        }
        items.push_back(Item(int(items.size()), "readme.txt", tsPending));
    }
    ThumbWorkItem Item(int index, const std::string& name, ThumbState state) {
        ThumbWorkItem item{index, pics + name, {}, state};
        // The stamp is read once here, so it matches the file as written; later changes to the
        // file would make it stale.
        ReadFileStamp(item.sourcePath, item.stamp);
        return item;
    }
};

// Every file under folder with its content, by path relative to it.
std::map<std::string, std::vector<uint8_t>> Tree(const std::string& folder) {
    // Keys drop the folder prefix so that trees under two different cache bases compare equal.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string().substr(folder.size())] =
                lumora::test::ReadFileBytes(entry.path().string());
    return files;
}

ThumbCache PreparedCache(const std::string& base, const std::string& folder) {
    ThumbCache cache(base);
    ThumbSettings settings;
    settings.color = 0x00FFFFFF;
    cache.Configure(settings);
    // Settings are applied before PrepareCache, so the prepared folders follow them.
    cache.PrepareCache(folder);
    return cache;
}

} // namespace

TEST(ThumbPass, IdleStepsMakeOnePicturePerMomentWithProgress) {
    PhotoFolder folder(4);
    ThumbCache cache = PreparedCache(folder.dir.File("data"), folder.pics);
    platform::ManualScheduler scheduler;
    ThumbPass pass(cache);
    std::vector<ThumbWorkResult> results;
    // With 4 photos the list has 6 items, but the folder never produces a result, so 5 results are
    // expected.
    ASSERT_TRUE(pass.Start(folder.items, [&](const ThumbWorkResult& r) { results.push_back(r); }));
    // Starting writes the placeholders.
    for (int n = tpFolder; n <= tpFailed; ++n)
        EXPECT_TRUE(PicturePresent(cache.PlaceholderPath(n)));

    bool busy = true;
    std::vector<std::string> shown;
    pass.StartIdle(
        scheduler, [&] { return busy; }, [&](int p) { shown.push_back(ThumbProgressText(p)); });
    EXPECT_TRUE(pass.Active());
    // While the listing is busy, idle moments do nothing.
    scheduler.RunIdle();
    EXPECT_TRUE(results.empty());
    busy = false;
    // The folder item uses up an idle moment without calling the result callback.
    scheduler.RunIdle(); // the folder: passed over
    scheduler.RunIdle(); // the first photo
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].index, 1);
    EXPECT_EQ(results[0].state, tsDone);
    EXPECT_TRUE(results[0].made);
    // Position 1 holds photo 0, which is 200 × 150 and 24-bit.
    EXPECT_EQ(results[0].dimensions, "200x150(24)");

    EXPECT_FALSE(scheduler.RunIdleUntilDone());
    EXPECT_TRUE(pass.Complete());
    EXPECT_FALSE(pass.Active());
    ASSERT_EQ(results.size(), 5u);
    // readme.txt gets no thumbnail of its own, only the shared picture for its type, kept in the
    // configuration folder.
    EXPECT_EQ(results.back().picturePath, cache.ConfigFolder() + "TXT");
    // Six texts: one at 0% and one after each of the five worked items, 100 / 5 = 20% apart.
    EXPECT_EQ(shown, (std::vector<std::string>{"Thumbs:0%", "Thumbs:20%", "Thumbs:40%",
                                               "Thumbs:60%", "Thumbs:80%", "Thumbs:100%"}));
    for (const auto& item : pass.Items())
        EXPECT_NE(item.state, tsPending) << item.sourcePath;

    // Listing the folder again finds every picture without making one.
    results.clear();
    // The same stamps find the pictures made above, so every item is done and none is made.
    ASSERT_TRUE(pass.Start(folder.items, [&](const ThumbWorkResult& r) { results.push_back(r); }));
    EXPECT_TRUE(pass.RunAll());
    ASSERT_EQ(results.size(), 5u);
    for (const auto& r : results) {
        EXPECT_EQ(r.state, tsDone);
        EXPECT_FALSE(r.made);
    }
}

TEST(ThumbPass, WorkerThreadsWriteTheSameCacheAsIdleSteps) {
    PhotoFolder folder(9);
    ThumbCache idleCache = PreparedCache(folder.dir.File("idle"), folder.pics);
    ThumbCache threadCache = PreparedCache(folder.dir.File("threads"), folder.pics);
    {
        platform::ManualScheduler scheduler;
        ThumbPass pass(idleCache);
        pass.Start(folder.items, {});
        pass.StartIdle(scheduler);
        scheduler.RunIdleUntilDone();
        ASSERT_TRUE(pass.Complete());
    }
    std::vector<int> delivered;
    ThumbPass pass(threadCache);
    pass.Start(folder.items, [&](const ThumbWorkResult& r) { delivered.push_back(r.index); });
    pass.StartThreads(3);
    pass.Wait();
    EXPECT_TRUE(pass.Complete());
    // Nine photos and the text file; the folder item delivers nothing.
    EXPECT_EQ(delivered.size(), 10u);
    const auto idleFiles = Tree(folder.dir.File("idle"));
    // 4 + 1 + 9 = 14 files: the placeholders from tpFolder to tpFailed, the TXT type picture, and
    // one picture per photo.
    EXPECT_EQ(idleFiles.size(), 4u + 1u + 9u); // placeholders, TXT, one picture per photo
    // Equal maps mean the threaded pass wrote the same names with the same bytes as the idle one.
    EXPECT_EQ(Tree(folder.dir.File("threads")), idleFiles);
}

TEST(ThumbPass, VisibleItemsComeFirst) {
    PhotoFolder folder(8);
    ThumbCache cache = PreparedCache(folder.dir.File("data"), folder.pics);
    // Record numbers differ from list positions, as in a sorted list.
    for (auto& item : folder.items)
        item.index = 100 + 2 * item.index;
    std::vector<int> order;
    ThumbPass pass(cache);
    pass.Start(folder.items, [&](const ThumbWorkResult& r) { order.push_back(r.index); });
    // The bounds count as positions and both are included; after them the pass returns to position
    // 1, reported as 102.
    pass.Prioritize(6, 8); // positions, as the view's rows
    pass.StartThreads(1);
    pass.Wait();
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 3),
              (std::vector<int>{112, 114, 116}));
    EXPECT_EQ(order[3], 102);
    EXPECT_EQ(pass.Items()[7].state, tsDone);
    EXPECT_EQ(pass.Items()[0].state, tsFolder);
}

TEST(ThumbPass, StopKeepsWhatWasMadeAndResumeFinishes) {
    PhotoFolder folder(5);
    ThumbCache cache = PreparedCache(folder.dir.File("data"), folder.pics);
    int made = 0;
    platform::ManualScheduler scheduler;
    ThumbPass pass(cache);
    pass.Start(folder.items, [&](const ThumbWorkResult& r) { made += r.made; });
    pass.StartIdle(scheduler);
    // The three idle moments cover the folder and two photos, hence made == 2 after Stop.
    scheduler.RunIdle();
    scheduler.RunIdle();
    scheduler.RunIdle();
    pass.Stop();
    EXPECT_FALSE(pass.Active());
    EXPECT_FALSE(pass.Complete());
    // Stop removes the idle handler from the scheduler; Resume registers it again.
    EXPECT_EQ(scheduler.IdleCount(), 0u);
    EXPECT_EQ(made, 2);
    pass.Resume();
    EXPECT_TRUE(pass.Active());
    scheduler.RunIdleUntilDone();
    EXPECT_TRUE(pass.Complete());
    EXPECT_EQ(made, 6); // five photos and the text file's type picture, each once
}

TEST(ThumbPass, CancelledSynchronousPassLeavesTheRestPending) {
    PhotoFolder folder(5);
    ThumbCache cache = PreparedCache(folder.dir.File("data"), folder.pics);
    ThumbPass pass(cache);
    platform::ManualScheduler scheduler;
    // The user's Cancel arrives as posted work while the pass runs.
    bool cancelled = false;
    std::vector<int> seen;
    EXPECT_FALSE(Local_DoThumbnails(
        pass, folder.items,
        [&](int percent) {
            seen.push_back(percent);
            // The flag changes only when the posted work runs, so the call at 28 still returns
            // true and the pass stops at the next callback.
            if (percent >= 28) scheduler.Post([&] { cancelled = true; });
            return !cancelled;
        },
        &scheduler));
    // These match 100 × n / 7 rounded down for the first three of the seven items, the folder
    // included; the pass stops after position 2, leaving position 3 pending.
    EXPECT_EQ(seen, (std::vector<int>{14, 28, 42}));
    EXPECT_FALSE(pass.Complete());
    EXPECT_EQ(pass.Items()[2].state, tsDone);
    EXPECT_EQ(pass.Items()[3].state, tsPending);
    // Uncancelled, it runs to the end.
    EXPECT_TRUE(Local_DoThumbnails(pass, folder.items, {}, &scheduler));
    EXPECT_TRUE(pass.Complete());
}

TEST(ThumbPass, CacheRemovedOrUnwritableDuringAPass) {
    PhotoFolder folder(3);
    ThumbCache cache = PreparedCache(folder.dir.File("data"), folder.pics);
    std::vector<ThumbWorkResult> results;
    platform::ManualScheduler scheduler;
    ThumbPass pass(cache);
    pass.Start(folder.items, [&](const ThumbWorkResult& r) { results.push_back(r); });
    pass.StartIdle(scheduler);
    scheduler.RunIdle();
    scheduler.RunIdle();
    // Someone deletes the whole cache: the next pictures are made in new folders.
    std::filesystem::remove_all(folder.dir.File("data"));
    // The pass recreates the removed folders and rewrites the placeholders before making the next
    // picture.
    scheduler.RunIdle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].state, tsDone) << results[1].reason;
    EXPECT_TRUE(PicturePresent(results[1].picturePath));
    EXPECT_TRUE(PicturePresent(cache.PlaceholderPath(tpFailed)));

    // A folder set that cannot be made again (a file took its name, as a
    // read-only cache would refuse it): the item fails, the pass goes on.
    std::filesystem::remove_all(cache.FolderSet());
    // A file with the folder set's name minus its trailing slash blocks the directory from being
    // created.
    lumora::test::WriteFileBytes(cache.FolderSet().substr(0, cache.FolderSet().size() - 1), {1});
    scheduler.RunIdleUntilDone();
    EXPECT_TRUE(pass.Complete());
    ASSERT_EQ(results.size(), 4u);
    // Only the photo fails; the text file's type picture is still written, outside the folder set.
    EXPECT_EQ(results[2].state, tsFailed);
    EXPECT_FALSE(results[2].reason.empty());
    EXPECT_EQ(results[3].state, tsDone); // the type picture lives in the configuration folder
}

TEST(ThumbPass, TinyPictureFilesAreMadeAgain) {
    PhotoFolder folder(1);
    ThumbCache cache = PreparedCache(folder.dir.File("data"), folder.pics);
    const std::string path = cache.ThumbPathOf(folder.items[1].sourcePath, folder.items[1].stamp);
    // A 200-byte file at the thumbnail's path is too short to count as a picture, so Work replaces
    // it.
    lumora::test::WriteFileBytes(path, std::vector<uint8_t>(200, 0));
    ThumbPass pass(cache);
    ThumbMaker maker(cache.Settings());
    // Work can be called on a single item with its own ThumbMaker, without Start.
    const ThumbWorkResult result = pass.Work(folder.items[1], maker);
    EXPECT_TRUE(result.made);
    // The size checked is that of a full stored picture.
    EXPECT_EQ(lumora::test::ReadFileBytes(path).size(), 32454u);
    // Folders and finished items are not worked on.
    EXPECT_FALSE(pass.Work(folder.items[0], maker).made);
    EXPECT_EQ(pass.Work(folder.items[0], maker).state, tsFolder);
}
