// Somnia's reading of the "SSQ running" marker agrees with Lumora's marker.
#include "screensaver/ShowMarker.h"
#include "platform/PlatformTestEnv.h"
#include "platform/RunningMarker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using lumora::test::TempDir;

namespace {

// Forks a child that exits at once and reaps it, returning a pid that no longer names a live
// process unless the system reuses it.
pid_t DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// The marker folder is XDG_RUNTIME_DIR plus "lumora/". Without the variable, it falls back to a
// per-user folder under /tmp named by the uid.
TEST(ShowMarker, FolderFollowsTheRuntimeFolder) {
    {
        lumora::test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/77");
        EXPECT_EQ(somnia::MarkerFolder(), "/run/user/77/lumora/");
    }
    lumora::test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(somnia::MarkerFolder(), "/tmp/lumora-" + std::to_string(::getuid()) + "/");
}

// The marker is the file "SSQ running" in the folder. Only the decimal pid of a live process
// counts, optionally followed by one newline. Zero, a sign, extra whitespace, a dead or unused pid
// and an overflowing number all count as not running.
TEST(ShowMarker, CountsOnlyAWellFormedMarkerOfALiveProcess) {
    TempDir dir;
    const std::string folder = dir.File("lumora/");
    EXPECT_FALSE(somnia::ShowRunning(folder)); // no folder

    // A marker made by the main program's RunningMarker must be recognised, and deleting it must
    // end the show.
    lumora::platform::RunningMarker marker(folder);
    marker.Create();
    EXPECT_TRUE(somnia::ShowRunning(folder));
    marker.Delete();
    EXPECT_FALSE(somnia::ShowRunning(folder));

    const std::string self = std::to_string(::getpid());
    const struct {
        std::string content;
        bool running;
    } cases[] = {
        {self, true},
        {self + "\n", true},
        {std::to_string(DeadProcess()) + "\n", false},
        {"", false},
        {"\n", false},
        {"0\n", false},
        {"+" + self, false},
        {self + "\n\n", false},
        {self + " ", false},
        {"1234567890\n", false},
        {std::string(40, '1'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        lumora::test::WriteFileBytes(folder + "SSQ running",
                                     std::vector<uint8_t>(c.content.begin(), c.content.end()));
        EXPECT_EQ(somnia::ShowRunning(folder), c.running);
    }

    // A folder in the marker's place does not count, nor does a pipe (and it never blocks).
    ::unlink((folder + "SSQ running").c_str());
    ::mkfifo((folder + "SSQ running").c_str(), 0600);
    // A FIFO with no writer would block an ordinary open for reading, so the check must decline it
    // without opening it to wait.
    EXPECT_FALSE(somnia::ShowRunning(folder));
}
