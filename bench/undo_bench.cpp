// Undo speed and memory: AutoBackUp followed by mnuUndoClick on a 6000 × 4000
// 24-bit picture, timed in the same run as copying the picture's 72 MB twice
// with memcpy. Counters:
//   undo_ms, memcpy2_ms  mean time of one backup + undo, of two memcpy's
//   ratio                undo_ms / memcpy2_ms
//   peak_x_picture       the process's peak resident memory above what it
//                        held before the picture existed, in picture sizes
#include "platform/Cursor.h"
#include "platform/ScriptedPrompts.h"
#include "viewer/Undo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;

constexpr int Width = 6000;
constexpr int Height = 4000;

// Current resident set in bytes (VmRSS).
int64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}

int64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024;
}

void BM_AutoBackUpAndUndo(benchmark::State& state) {
    const int64_t before = ResidentBytes();
    platform::ScriptedPrompts prompts(platform::ScriptedPrompts::EmptyQueue::Fail);
    TViewerDocument doc;
    ProgramSettings settings(24);
    UnavailableImagingLibrary library;
    RecordingViewerServices services;
    platform::HeadlessCursor cursor;
    ViewerContext context{doc, settings, prompts, library, services, cursor};
    auto picture = std::make_unique<TDibGraphic>();
    picture->NewImage(Width, Height, ifRGB24);
    for (int y = 0; y < Height; ++y)
        std::memset(picture->ScanLine(y), y & 0xFF, size_t(picture->Stride()));
    const double pictureBytes = double(picture->ImageSize());
    doc.SetImage(std::move(picture));
    doc.TakeInfoFromImage();
    TUndo undo(context);

    // The memcpy reference, on buffers that already exist.
    std::unique_ptr<uint8_t[]> a(new uint8_t[size_t(pictureBytes)]),
        b(new uint8_t[size_t(pictureBytes)]);
    std::memset(a.get(), 1, size_t(pictureBytes));
    std::memset(b.get(), 2, size_t(pictureBytes));
    const int64_t referenceBuffers = ResidentBytes();
    (void)referenceBuffers;

    double undoSeconds = 0, copySeconds = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!undo.AutoBackUp() || !undo.mnuUndoClick()) state.SkipWithError("undo failed");
        auto t1 = Clock::now();
        std::memcpy(b.get(), a.get(), size_t(pictureBytes));
        benchmark::ClobberMemory();
        std::memcpy(a.get(), b.get(), size_t(pictureBytes));
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        undoSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        ++rounds;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["undo_ms"] = 1000 * undoSeconds / double(rounds);
    state.counters["memcpy2_ms"] = 1000 * copySeconds / double(rounds);
    state.counters["ratio"] = undoSeconds / copySeconds;
    // The two reference buffers are two picture sizes of their own.
    state.counters["peak_x_picture"] =
        (double(PeakResidentBytes() - before) - 2 * pictureBytes) / pictureBytes;
}
BENCHMARK(BM_AutoBackUpAndUndo)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
