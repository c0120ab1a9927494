#include "platform/MemoryInfo.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace lumora::platform {

namespace {

// Limits at or above this mean "no limit" (cgroup v1 writes a page-rounded
// INT64_MAX, v2 the word "max").
constexpr int64_t NoLimit = int64_t(1) << 60;

// The first bytes of a small kernel file; "" when it cannot be read.
std::string ReadSmallFile(const std::string& path, size_t limit = 1 << 16) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(limit, '\0');
    in.read(text.data(), std::streamsize(limit));
    text.resize(size_t(in.gcount()));
    return text;
}

// A byte count written in decimal; nothing for "max", junk or an empty file.
std::optional<int64_t> ReadBytes(const std::string& path) {
    const std::string text = ReadSmallFile(path, 64);
    long long value = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%lld%c", &value, &extra) < 1 || value < 0) return std::nullopt;
    return int64_t(value);
}

// The group's path within the hierarchy (v2: "0::/path"; v1: the line whose
// controller list names memory), and which version it belongs to.
struct GroupPath {
    std::string path;
    bool v2 = false;
};

std::optional<GroupPath> FindGroup(const std::string& selfCgroup) {
    std::istringstream lines(ReadSmallFile(selfCgroup));
    std::string line;
    std::optional<GroupPath> v2;
    while (std::getline(lines, line)) {
        const size_t a = line.find(':');
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string path = line.substr(b + 1);
        if (line.compare(0, a, "0") == 0 && controllers.empty()) {
            v2 = GroupPath{path, true};
            continue;
        }
        std::string list = "," + controllers + ",";
        if (list.find(",memory,") != std::string::npos) return GroupPath{path, false};
    }
    return v2;
}

} // namespace

std::optional<CgroupMemory> ReadCgroupMemory(const MemorySources& sources) {
    const std::optional<GroupPath> group = FindGroup(sources.selfCgroup);
    if (!group || group->path.empty() || group->path[0] != '/') return std::nullopt;
    const std::string base = sources.cgroupRoot + (group->v2 ? "" : "/memory");
    const char* limitFile = group->v2 ? "/memory.max" : "/memory.limit_in_bytes";
    const char* usageFile = group->v2 ? "/memory.current" : "/memory.usage_in_bytes";
    std::optional<CgroupMemory> tightest;
    // From the process's own group up to the root: every level can set a limit.
    std::string path = group->path;
    for (int depth = 0; depth < 64; ++depth) {
        const std::string folder = base + (path == "/" ? "" : path);
        const std::optional<int64_t> limit = ReadBytes(folder + limitFile);
        if (limit && *limit < NoLimit) {
            CgroupMemory level{*limit, ReadBytes(folder + usageFile).value_or(0)};
            if (!tightest || level.Headroom() < tightest->Headroom()) tightest = level;
        }
        if (path == "/" || path.empty()) break;
        const size_t slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
    return tightest;
}

int64_t ReadAvailableMemory(const MemorySources& sources) {
    std::istringstream lines(ReadSmallFile(sources.memInfo));
    std::string line;
    int64_t available = -1, free = -1;
    while (std::getline(lines, line)) {
        char name[64] = {};
        long long kb = 0;
        if (std::sscanf(line.c_str(), "%63[^:]: %lld", name, &kb) != 2 || kb < 0) continue;
        if (std::string(name) == "MemAvailable") available = int64_t(kb) * 1024;
        if (std::string(name) == "MemFree") free = int64_t(kb) * 1024;
    }
    return available >= 0 ? available : free;
}

int64_t MemoryHeadroom(const MemorySources& sources) {
    const int64_t available = ReadAvailableMemory(sources);
    const std::optional<CgroupMemory> group = ReadCgroupMemory(sources);
    if (!group) return available;
    return available < 0 ? group->Headroom() : std::min(available, group->Headroom());
}

} // namespace lumora::platform
