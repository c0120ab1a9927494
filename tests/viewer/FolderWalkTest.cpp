/*
 * Tests the natural name ordering and the picture folder walk. NaturalLess is checked on name
 * pairs where runs of digits compare by value, case is ignored until the names tie, and a final
 * byte comparison makes the order total. FolderPictures is built with a filter that keeps names
 * ending in ".jpg". It must list only matching regular files, or links to them, in natural order,
 * follow changes to the folder, and step forwards or backwards with wrap-round, starting from any
 * name, listed or not.
 */
#include "viewer/FolderWalk.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lumora {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(FolderWalkTest, NaturalOrderComparesNumbersByValueAndIgnoresCase) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Each case gives two names and whether the first should sort before the second.
    const Case cases[] = {
        {"photo2.jpg", "photo10.jpg", true},
        {"photo10.jpg", "photo2.jpg", false},
        {"Photo2.jpg", "photo10.jpg", true},
        {"apple.jpg", "Banana.jpg", true},
        {"img7.jpg", "img007.jpg", true}, // same value: fewer leading zeros first
        {"img007.jpg", "img7.jpg", false},
        {"img007.jpg", "img8.jpg", true},
        {"x9y.jpg", "x10.jpg", true},
        {"", "a", true},
        {"a", "", false},
        // digit runs far beyond 64 bits still compare by value
        {"a99999999999999999999999.jpg", "a100000000000000000000000.jpg", true},
        // equal but for case: byte order decides, so the order is total
        {"A.jpg", "a.jpg", true},
        {"a.jpg", "A.jpg", false},
        {"a.jpg", "a.jpg", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

struct FolderPicturesTest : ::testing::Test {
    test::TempDir dir;
    std::string folder = dir.Path() + "/";
    // The size check keeps compare within the string for short paths.
    FolderPictures pictures{[](const std::string& p) {
        return p.size() > 4 && p.compare(p.size() - 4, 4, ".jpg") == 0;
    }};

    // Writes a one-byte file and returns its full path.
    std::string Make(const std::string& name) {
        std::ofstream(folder + name) << "x";
        return folder + name;
    }
};

TEST_F(FolderPicturesTest, ListsPicturesOnlyInNaturalOrderAndSeesChanges) {
    // The text file fails the filter and the dot-file is hidden, so neither should appear in the
    // listing.
    for (const char* name : {"photo10.jpg", "photo2.jpg", "photo1.jpg", "notes.txt", ".hidden.jpg"})
        Make(name);
    fs::create_directory(folder + "folder.jpg");
    // The link to a file is listed like a file; the directory named .jpg and the dangling link are
    // not.
    fs::create_symlink(folder + "photo1.jpg", folder + "link3.jpg");
    fs::create_symlink(folder + "nowhere.jpg", folder + "dangling.jpg");
    // link3.jpg sorts before photo1.jpg because 'l' comes before 'p'.
    EXPECT_EQ(pictures.List(folder), (Strings{folder + "link3.jpg", folder + "photo1.jpg",
                                              folder + "photo2.jpg", folder + "photo10.jpg"}));
    // A new file changes the folder's time, and the listing follows.
    fs::remove(folder + "link3.jpg");
    Make("photo3.jpg");
    EXPECT_EQ(pictures.List(folder), (Strings{folder + "photo1.jpg", folder + "photo2.jpg",
                                              folder + "photo3.jpg", folder + "photo10.jpg"}));
    // A folder that does not exist gives an empty listing.
    EXPECT_TRUE(pictures.List(folder + "missing/").empty());
}

TEST_F(FolderPicturesTest, StepsWrapRoundAndStartFromFilesThatAreNotListed) {
    for (int i = 1; i <= 10; ++i)
        Make("photo" + std::to_string(i) + ".jpg");
    auto step = [&](const std::string& name, int by) {
        // The folder prefix is stripped so the checks read as bare names.
        return pictures.Step(folder + name, by).value_or("none").substr(folder.size());
    };
    EXPECT_EQ(step("photo2.jpg", 1), "photo3.jpg");
    EXPECT_EQ(step("photo9.jpg", 1), "photo10.jpg");
    // Stepping past either end wraps round to the other end.
    EXPECT_EQ(step("photo10.jpg", 1), "photo1.jpg");
    EXPECT_EQ(step("photo1.jpg", -1), "photo10.jpg");
    EXPECT_EQ(step("photo10.jpg", -1), "photo9.jpg");
    // A file the walk does not list (another type, or gone) has its place in the order.
    EXPECT_EQ(step("photo5b.png", 1), "photo6.jpg");
    EXPECT_EQ(step("photo5b.png", -1), "photo5.jpg");
    // zzz.png sorts after every listed name, so the next step wraps to the first.
    EXPECT_EQ(step("zzz.png", 1), "photo1.jpg");

    test::TempDir lonely;
    std::ofstream(lonely.File("only.jpg")) << "x";
    // With only one picture there is nowhere to step from it, so Step gives no value; from an
    // unlisted name, that one picture is the answer.
    EXPECT_FALSE(pictures.Step(lonely.File("only.jpg"), 1));
    EXPECT_EQ(pictures.Step(lonely.File("gone.jpg"), -1), lonely.File("only.jpg"));
}

} // namespace
} // namespace lumora
