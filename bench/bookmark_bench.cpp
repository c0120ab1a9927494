// Bookmark list speed: loading a ".bxp" list of 200 000 paths, and sorting it
// with duplicates dropped and every path checked on disk, as the Load and Sort
// commands do. bench/bookmark_compare.sh times `sort -u -f` plus a `test -e`
// pass over the same list for comparison.
//
// The list and the 100 000 files half of its entries name are made once in
// $BENCH_DIR/bookmarks (default /tmp/lumora-bench/bookmarks) and kept.
#include "viewer/BookmarkList.h"

#include "platform/ScriptedPrompts.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lumora;

constexpr int ListLength = 200000;
constexpr int ExistingFiles = 100000;
constexpr int FilesPerFolder = 1000;

std::string BenchFolder() {
    const char* base = std::getenv("BENCH_DIR");
    return std::string(base && *base ? base : "/tmp/lumora-bench") + "/bookmarks/";
}

std::string FilePath(const std::string& root, int i) {
    char name[96];
    std::snprintf(name, sizeof name, "files/Folder%03d/Picture_%06d.jpg", i / FilesPerFolder, i);
    return root + name;
}

// Makes the files and the list once; returns the list's path.
const std::string& ListFile() {
    static const std::string path = [] {
        const std::string root = BenchFolder();
        const std::string list = root + "list200k.bxp";
        if (fs::exists(root + "ready")) return list;
        for (int i = 0; i < ExistingFiles; ++i) {
            if (i % FilesPerFolder == 0)
                fs::create_directories(fs::path(FilePath(root, i)).parent_path());
            std::ofstream(FilePath(root, i), std::ios::binary) << 'x';
        }
        // Half the entries name existing files; the rest are a mix of files
        // that are gone, exact repeats and the same names in other letter case.
        std::mt19937 random(20061);
        std::vector<std::string> entries;
        entries.reserve(ListLength);
        for (int i = 0; i < ExistingFiles; ++i)
            entries.push_back(FilePath(root, i));
        for (int i = ExistingFiles; i < ListLength; ++i) {
            int pick = int(random() % ExistingFiles);
            switch (i % 4) {
            case 0:
                entries.push_back(FilePath(root, ExistingFiles + i)); // gone
                break;
            case 1:
                entries.push_back(FilePath(root, pick)); // repeat
                break;
            default: {
                std::string variant = FilePath(root, pick);
                for (size_t k = root.size(); k < variant.size(); ++k)
                    if (random() % 3 == 0)
                        variant[k] = char(std::toupper((unsigned char)variant[k]));
                entries.push_back(variant);
            }
            }
        }
        for (size_t i = entries.size() - 1; i > 0; --i)
            std::swap(entries[i], entries[random() % (i + 1)]);
        WriteListFile(list, entries);
        std::ofstream(root + "ready") << "done\n";
        return list;
    }();
    return path;
}

class QuietHost : public BookmarkHost {
public:
    std::string current;
    std::string CurrentFile() const override { return current; }
    void SetCurrentFile(const std::string& path) override { current = path; }
    void OpenCurrentFile() override {}
    void ClearView() override {}
};

void BM_LoadList(benchmark::State& state) {
    const std::string& list = ListFile();
    for (auto _ : state) {
        std::vector<std::string> entries;
        entries.reserve(TBookmarkList::LoadCapacity);
        ReadListFile(list, entries);
        if (entries.size() != ListLength) throw std::runtime_error("short list");
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * ListLength);
}
BENCHMARK(BM_LoadList)->Unit(benchmark::kMillisecond);

void BM_SortWithExistenceCheck(benchmark::State& state) {
    std::vector<std::string> loaded;
    ReadListFile(ListFile(), loaded);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> entries = loaded;
        state.ResumeTiming();
        SortPathList(entries, true);
        benchmark::DoNotOptimize(entries.data());
        state.counters["kept"] = double(entries.size());
    }
    state.SetItemsProcessed(state.iterations() * ListLength);
}
BENCHMARK(BM_SortWithExistenceCheck)->Unit(benchmark::kMillisecond);

// The two commands as the user runs them: Load, then Sort.
void BM_LoadThenSortCommands(benchmark::State& state) {
    const std::string& list = ListFile();
    QuietHost host;
    platform::ScriptedPrompts prompts(platform::ScriptedPrompts::EmptyQueue::Fail);
    ScriptedListChooser chooser;
    for (auto _ : state) {
        TBookmarkList bookmarks(host, prompts, chooser);
        bookmarks.Load(list);
        bookmarks.Sort();
        if (bookmarks.Count() != size_t(ExistingFiles))
            throw std::runtime_error("unexpected sort result");
    }
    state.SetItemsProcessed(state.iterations() * ListLength);
}
BENCHMARK(BM_LoadThenSortCommands)->Unit(benchmark::kMillisecond);

} // namespace
