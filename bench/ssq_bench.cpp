// Slideshow script speed: decoding a 32 000-slide script with every key on
// every slide (header, directory and all sections, as the editor loads a
// script without its linked data files), and encoding it again. The goal is
// a decode well under a quarter of a second.
//
// Albums of a million slides: loading one from its linked data files (goal:
// under 1 s, with a peak of heap memory under twice the files' size, shown
// as the counter "peak_per_file_byte"), and saving it with its data files as
// a catalog and as a script (goal: under 2 s).
#include "slideshow/SlideAlbum.h"
#include "slideshow/SsqScript.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

// Live and peak heap bytes of the process, so a benchmark can tell what one
// step costs at its highest.
namespace {
std::atomic<int64_t> liveBytes{0}, peakBytes{0};
void Count(void* p) {
    if (!p) return;
    const int64_t now = liveBytes += int64_t(malloc_usable_size(p));
    int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
// Not inlined: the compiler would then pair the free with the malloc above
// and warn of a mismatch that is not there.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p) liveBytes -= int64_t(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

using namespace lumora;

constexpr int Slides = 32000;

SsqScriptText BigScript() {
    SsqScriptText script;
    script.screenW = 1920;
    script.screenH = 1080;
    for (int f = 0; f < 100; ++f)
        script.directory.push_back("/home/ann/Pictures/Holiday " + std::to_string(f) + "/");
    for (int k = 0; k < Slides; ++k) {
        SsqSlideEntry s;
        s.fileName = "IMG_" + std::to_string(100000 + k) + ".JPG";
        s.folder = k % 100;
        s.colour = 0x203040;
        s.effect = 1 + k % 170;
        s.waitSeconds = 5;
        s.zoom = 90;
        s.gamma = 150;
        s.rotation = 90;
        s.posX = 10;
        s.posY = 20;
        s.panelW = 800;
        s.panelH = 600;
        s.caption = "Beach, day " + std::to_string(k);
        script.slides.push_back(std::move(s));
    }
    return script;
}

void BM_DecodeScript(benchmark::State& state) {
    const std::string text = EncodeSsqScript(BigScript());
    for (auto _ : state) {
        const SsqHeader header = DecodeSsqHeader(text);
        int64_t cursor = FindFirstSsqSlide(text);
        int64_t waits = 0;
        for (int k = 1; k <= header.count; ++k)
            waits += DecodeSsqSlide(text, cursor, k).waitMs;
        benchmark::DoNotOptimize(waits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["slides"] = Slides;
}
BENCHMARK(BM_DecodeScript)->Unit(benchmark::kMillisecond);

void BM_EncodeScript(benchmark::State& state) {
    const SsqScriptText script = BigScript();
    for (auto _ : state) {
        const std::string text = EncodeSsqScript(script);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_EncodeScript)->Unit(benchmark::kMillisecond);

constexpr int AlbumSlides = 1000000;

// A million slides in 1000 folders, one caption in ten.
const TSlideAlbum& MillionSlideAlbum() {
    static const TSlideAlbum album = [] {
        TSlideAlbum a;
        for (int f = 0; f < 1000; ++f) {
            a.directories.Add("/home/ann/Pictures/Holiday " + std::to_string(f) + "/");
            a.volumes.Add("photos.1234ABCD");
        }
        a.comments.Add(" ");
        a.records.reserve(AlbumSlides);
        for (int k = 0; k < AlbumSlides; ++k) {
            SlideRecord r;
            r.SetExtension(".JPG");
            r.nameIndex = int32_t(a.names.Add("IMG_" + std::to_string(1000000 + k)));
            r.directoryIndex = k % 1000;
            r.fileSize = 2000000 + uint32_t(k);
            r.dosDateTime = 0x4B2C6000;
            r.sourceSequence = k;
            r.colour = 0x203040;
            r.wait = 5;
            r.effect = int16_t(1 + k % 170);
            r.gamma = 150;
            r.zoom = 90;
            if (k % 10 == 0)
                r.commentIndex = int32_t(a.comments.Add("Beach, day " + std::to_string(k)));
            a.records.push_back(r);
        }
        return a;
    }();
    return album;
}

struct BenchFolder {
    std::string path;
    BenchFolder() {
        char name[] = "/tmp/lumora-ssq-bench-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        path = name;
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_LoadMillionSlideAlbum(benchmark::State& state) {
    const TSlideAlbum& album = MillionSlideAlbum();
    BenchFolder folder;
    TAlbumSaveOptions options;
    options.catalog = true;
    options.dataFolder = folder.path + "/data/";
    const std::string catalog = folder.path + "/million.bxc";
    SaveSsqAlbum(catalog, album, options);
    const std::string text = ReadWhole(catalog);
    uint64_t fileBytes = 0;
    for (const std::string& p : SsqDataPaths(catalog, options.dataFolder))
        fileBytes += std::filesystem::file_size(p);
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = liveBytes.load();
        peakBytes = before;
        TAlbumLoad load = LoadSsqAlbum(text, true);
        peak = std::max(peak, peakBytes.load() - before);
        if (load.album.records.size() != size_t(AlbumSlides)) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(load.album.records.data());
    }
    state.counters["data_file_MB"] = double(fileBytes) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_per_file_byte"] = double(peak) / double(fileBytes);
}
BENCHMARK(BM_LoadMillionSlideAlbum)->Unit(benchmark::kMillisecond)->Iterations(3);

void SaveMillion(benchmark::State& state, bool catalog) {
    const TSlideAlbum& album = MillionSlideAlbum();
    BenchFolder folder;
    TAlbumSaveOptions options;
    options.catalog = catalog;
    options.dataFolder = folder.path + "/data/";
    const std::string path = folder.path + (catalog ? "/million.bxc" : "/million.ssq");
    for (auto _ : state) {
        // Each round writes new files, as a first save does (a save over
        // earlier files also flushes them to the disk before renaming).
        state.PauseTiming();
        std::filesystem::remove_all(options.dataFolder);
        std::filesystem::remove(path);
        state.ResumeTiming();
        if (!SaveSsqAlbum(path, album, options)) state.SkipWithError("not saved");
    }
}
void BM_SaveMillionSlideCatalog(benchmark::State& state) {
    SaveMillion(state, true);
}
void BM_SaveMillionSlideScript(benchmark::State& state) {
    SaveMillion(state, false);
}
BENCHMARK(BM_SaveMillionSlideCatalog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveMillionSlideScript)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
