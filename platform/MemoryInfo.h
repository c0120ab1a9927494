// How much memory this process can still use: the kernel's estimate of
// available memory (MemAvailable), lowered to what the memory limit of the
// process's control group leaves (cgroup v2 memory.max less memory.current
// at every level up to the root; cgroup v1 memory.limit_in_bytes less
// memory.usage_in_bytes). Asking malloc says nothing on Linux: an untouched
// allocation almost always succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumora::platform {

// Where the figures come from; tests point these at files of their own.
struct MemorySources {
    std::string memInfo = "/proc/meminfo";
    std::string selfCgroup = "/proc/self/cgroup";
    std::string cgroupRoot = "/sys/fs/cgroup";
};

// The tightest cgroup memory limit over the process's group and its parents.
struct CgroupMemory {
    int64_t limit = 0; // bytes
    int64_t usage = 0; // bytes in use under that limit
    int64_t Headroom() const { return limit > usage ? limit - usage : 0; }
};

// Nothing when no level of the process's group sets a limit.
std::optional<CgroupMemory> ReadCgroupMemory(const MemorySources& sources = {});

// MemAvailable in bytes (MemFree when the kernel has no estimate); -1 when
// the figures cannot be read.
int64_t ReadAvailableMemory(const MemorySources& sources = {});

// Bytes the process can still take without pressing the system or its
// cgroup: the smaller of the two above; -1 when neither can be read.
int64_t MemoryHeadroom(const MemorySources& sources = {});

} // namespace lumora::platform
