#include "platform/RunningMarker.h"

#include "PlatformTestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::platform;

namespace {

pid_t DeadPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace

TEST(RunningMarker, ExistsWhileItsOwnerLives) {
    test::PlatformTestEnv env;
    RunningMarker marker;
    EXPECT_EQ(marker.Path(), env.dir.Path() + "/run/lumora/SSQ running");
    EXPECT_FALSE(marker.Exists());
    marker.Create();
    EXPECT_TRUE(marker.Exists());
    EXPECT_TRUE(RunningMarker().Exists()); // seen by another instance
    EXPECT_EQ(marker.Owner(), getpid());
    EXPECT_TRUE(marker.Delete());
    EXPECT_FALSE(marker.Exists());
    EXPECT_FALSE(test::FileExists(marker.Path()));
}

TEST(RunningMarker, StaleOrDamagedMarkersDoNotCount) {
    test::PlatformTestEnv env;
    RunningMarker marker;
    marker.Create();
    std::string cases[] = {
        std::to_string(DeadPid()) + "\n",
        "",
        "garbage",
        "12x",
        "-1",
        "0",
        " 1",
        "1 ",
        "1\n\n",
        "99999999999999999999",
        std::string(4096, '7'),
    };
    for (const auto& text : cases) {
        WriteText(marker.Path(), text);
        EXPECT_FALSE(marker.Exists()) << text;
        EXPECT_TRUE(marker.Delete()) << text; // a stale marker may go
        EXPECT_FALSE(test::FileExists(marker.Path()));
    }
    // A pipe in the marker's place counts as no marker, at once.
    ASSERT_EQ(mkfifo(marker.Path().c_str(), 0600), 0);
    EXPECT_FALSE(marker.Exists());
}

TEST(RunningMarker, AnotherLiveOwnersMarkerCountsAndStays) {
    test::PlatformTestEnv env;
    RunningMarker marker;
    marker.Create();
    // Process 1 always lives; for another user's process kill() gives EPERM,
    // which counts as alive too.
    WriteText(marker.Path(), "1\n");
    EXPECT_TRUE(marker.Exists());
    EXPECT_FALSE(marker.Delete());
    EXPECT_TRUE(marker.Exists());
    marker.Create(); // taking it over is explicit
    EXPECT_EQ(marker.Owner(), getpid());
}
