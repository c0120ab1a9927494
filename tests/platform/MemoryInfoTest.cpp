#include "platform/MemoryInfo.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lumora::platform {
namespace {

struct MemoryInfoTest : ::testing::Test {
    test::TempDir dir;
    MemorySources sources{dir.File("meminfo"), dir.File("cgroup"), dir.File("root")};

    void Write(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
};

TEST_F(MemoryInfoTest, AvailableMemoryComesFromMemAvailableElseMemFree) {
    EXPECT_EQ(ReadAvailableMemory(sources), -1);
    Write("meminfo", "MemTotal: 8000 kB\nMemFree: 1000 kB\n");
    EXPECT_EQ(ReadAvailableMemory(sources), 1000 * 1024);
    Write("meminfo", "MemTotal: 8000 kB\nMemFree: 1000 kB\nMemAvailable: 3000 kB\n");
    EXPECT_EQ(ReadAvailableMemory(sources), 3000 * 1024);
    EXPECT_EQ(MemoryHeadroom(sources), 3000 * 1024); // no cgroup file: no limit
}

TEST_F(MemoryInfoTest, TheTightestCgroupLevelLimitsTheHeadroom) {
    Write("meminfo", "MemAvailable: 4000000 kB\n");
    // cgroup v2: the group allows 1000 with 100 used, its parent 600 with 300 used.
    Write("cgroup", "0::/outer/inner\n");
    Write("root/outer/inner/memory.max", "1000\n");
    Write("root/outer/inner/memory.current", "100\n");
    Write("root/outer/memory.max", "600\n");
    Write("root/outer/memory.current", "300\n");
    Write("root/memory.max", "max\n");
    auto group = ReadCgroupMemory(sources);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->limit, 600);
    EXPECT_EQ(group->Headroom(), 300);
    EXPECT_EQ(MemoryHeadroom(sources), 300);
    // Usage above the limit leaves nothing, not a negative amount.
    Write("root/outer/memory.current", "900\n");
    EXPECT_EQ(MemoryHeadroom(sources), 0);

    // "max" everywhere: no limit, MemAvailable alone counts.
    Write("root/outer/memory.max", "max\n");
    Write("root/outer/inner/memory.max", "max\n");
    EXPECT_FALSE(ReadCgroupMemory(sources));
    EXPECT_EQ(MemoryHeadroom(sources), 4000000LL * 1024);
}

TEST_F(MemoryInfoTest, CgroupV1MemoryControllerIsFoundAmongOthers) {
    Write("meminfo", "MemAvailable: 4000000 kB\n");
    Write("cgroup", "4:memory:/jobs/42\n3:cpuset:/\n0::/\n");
    // v1 writes a page-rounded INT64_MAX for "no limit".
    Write("root/memory/memory.limit_in_bytes", "9223372036854771712\n");
    Write("root/memory/jobs/42/memory.limit_in_bytes", "2048\n");
    Write("root/memory/jobs/42/memory.usage_in_bytes", "48\n");
    EXPECT_EQ(MemoryHeadroom(sources), 2000);
    Write("cgroup", "2:cpu,memory:/jobs/42\n");
    EXPECT_EQ(MemoryHeadroom(sources), 2000);
    // Junk in the limit file is no limit.
    Write("root/memory/jobs/42/memory.limit_in_bytes", "lots\n");
    EXPECT_FALSE(ReadCgroupMemory(sources));
}

} // namespace
} // namespace lumora::platform
