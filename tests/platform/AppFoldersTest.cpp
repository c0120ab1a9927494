/*
 * Checks how the per-user folders come from environment variables, how missing folder chains are
 * created, and how temporary files are named and owned. Every test changes the environment only
 * through ScopedEnv guards, which restore the old values when they go out of scope. TempFile tests
 * create real files in a TempDir and check whether they still exist once each owning object is
 * gone.
 */
#include "platform/AppFolders.h"
#include "platform/TempFile.h"

#include "PlatformTestEnv.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

using namespace lumora;
using namespace lumora::platform;
using lumora::test::ScopedEnv;
using Env = std::optional<std::string>;

TEST(AppFolders, FollowTheEnvironment) {
    struct Case {
        Env lumoraHome, dataHome, configHome, runtime, tmp;
        std::string app, config, run, temp;
    } cases[] = {
        {"/lh", "/xd", "/xc", "/xr", "/t", "/lh/", "/xc/lumora/", "/xr/lumora/", "/t/"},
        {"/lh/", Env{}, Env{}, Env{}, Env{}, "/lh/", "/h/.config/lumora/",
         "/tmp/lumora-" + std::to_string(getuid()) + "/", "/tmp/"},
        {Env{}, "/xd/", "/xc/", "/xr/", "/t/", "/xd/lumora/", "/xc/lumora/", "/xr/lumora/", "/t/"},
        // XDG variables must hold absolute paths; empty ones count as unset.
        {"", "rel", "rel", "rel", "", "/h/.local/share/lumora/", "/h/.config/lumora/",
         "/tmp/lumora-" + std::to_string(getuid()) + "/", "/tmp/"},
    };
    // HOME is pinned to /h so that every fallback path in the table is predictable.
    ScopedEnv home("HOME", "/h");
    for (const auto& c : cases) {
        // Each guard restores or unsets its variable when the loop body ends, so no case leaks
        // into the next one.
        ScopedEnv a("LUMORA_HOME", c.lumoraHome), b("XDG_DATA_HOME", c.dataHome),
            d("XDG_CONFIG_HOME", c.configHome), e("XDG_RUNTIME_DIR", c.runtime), f("TMPDIR", c.tmp);
        EXPECT_EQ(AppFolders::ApplicationFolder(), c.app);
        // The data folder is always the application folder plus "data/", whichever variable
        // decided the application folder.
        EXPECT_EQ(AppFolders::DataFolder(), c.app + "data/");
        EXPECT_EQ(AppFolders::ConfigFolder(), c.config);
        EXPECT_EQ(AppFolders::RuntimeFolder(), c.run);
        EXPECT_EQ(AppFolders::TempFolder(), c.temp);
    }
}

TEST(AppFolders, EnsureFolderMakesMissingParents) {
    test::TempDir dir;
    std::string deep = dir.Path() + "/a/b/c/";
    // Creates a/b/c in one call; calling it again on an existing folder still reports success.
    EXPECT_TRUE(AppFolders::EnsureFolder(deep));
    EXPECT_TRUE(AppFolders::EnsureFolder(deep)); // already there
    EXPECT_TRUE(test::FileExists(deep));
    test::WriteFileBytes(dir.File("file"), {1});
    // A path that is a regular file, or that lies below one, cannot become a folder, and the
    // result is false.
    EXPECT_FALSE(AppFolders::EnsureFolder(dir.File("file")));
    EXPECT_FALSE(AppFolders::EnsureFolder(dir.File("file") + "/below"));
}

TEST(TempFile, NamesComeFromThePrefixAndTheProcessId) {
    test::TempDir dir;
    ScopedEnv tmp("TMPDIR", dir.Path());
    // Prefix text is eight uppercase hex digits, zero-padded: 0xABCDEF → "00ABCDEF".
    EXPECT_EQ(TempPrefix(0xABCDEF).Text(), "00ABCDEF");
    char pid[16];
    std::snprintf(pid, sizeof pid, "%08X", unsigned(getpid()));
    // The name joins the temp folder (TMPDIR plus "/"), the prefix, the process id as eight hex
    // digits, and the suffix.
    EXPECT_EQ(TempFileName(TempPrefix(0x0FFFFFFE), "brix_undo.pcx"),
              dir.Path() + "/0FFFFFFE" + pid + "brix_undo.pcx");
    for (int i = 0; i < 20; ++i) {
        std::string text = TempPrefix::Random().Text();
        ASSERT_EQ(text.size(), 8u);
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // 268435454 is 0x0FFFFFFE, the same prefix value used above, so random prefixes never go
        // past it.
        EXPECT_LE(std::stoul(text, nullptr, 16), 268435454ul);
    }
}

TEST(TempFile, RemovesItsFileOnEveryPath) {
    test::TempDir dir;
    auto make = [&](const std::string& name) {
        test::WriteFileBytes(dir.File(name), {1, 2, 3});
        return dir.File(name);
    };
    try {
        // The file is removed while the stack unwinds from the exception.
        TempFile file(make("thrown"));
        throw std::runtime_error("failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(test::FileExists(dir.File("thrown")));

    TempFile outer;
    {
        TempFile inner(make("moved"));
        // Moving hands over ownership, so inner's destructor leaves the file alone.
        outer = std::move(inner);
    }
    EXPECT_TRUE(test::FileExists(dir.File("moved")));
    // Assigning over an owning TempFile deletes the file it held before.
    outer = TempFile(make("replacing")); // the old file goes when replaced
    EXPECT_FALSE(test::FileExists(dir.File("moved")));

    std::string kept;
    {
        TempFile file(make("kept"));
        // Release gives up ownership and returns the path, so the destructor keeps the file.
        kept = file.Release();
    }
    EXPECT_EQ(kept, dir.File("kept"));
    EXPECT_TRUE(test::FileExists(kept));

    { TempFile never(dir.File("never-written")); } // a missing file is fine
}
