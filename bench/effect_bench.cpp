// Transition frames per second at 1920 x 1080, one benchmark per kind of
// effect. Each iteration draws a whole 60-step transition, set-up included
// (the 24-bit copies, tile and line orders, the blurred picture), so
// items_per_second is the frame rate a show gets.
#include "slideshow/EffectDraw.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

using namespace lumora;

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Steps = 60;

// Fills each byte of every 24-bit row with (x * 7 + y * 13 + seed) & 255, where x counts bytes
// rather than pixels. For example, byte 0 of row 1 with seed 101 gets 13 + 101 = 114, so the two
// seeds give the transition's two ends different content.
std::unique_ptr<TDibGraphic> Picture(int seed) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(Width, Height, ifRGB24);
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < 3 * Width; ++x)
            row[x] = uint8_t((x * 7 + y * 13 + seed) & 255);
    }
    return image;
}

void Transition(benchmark::State& state, int kind, int style, int param) {
    // These are static, so the two pictures are built once and shared by every benchmark
    // registered below, and building them stays outside the timed loop.
    static const auto from = Picture(0);
    static const auto to = Picture(101);
    EffectCall call;
    call.K = uint8_t(kind);
    call.S = uint8_t(style);
    call.P = param;
    call.B3 = 255;
    TEffectOptions options;
    options.steps = Steps;
    // The generator is seeded once before the loop, so each iteration continues the same sequence
    // instead of restarting it.
    TShowRandom random(1);
    uint64_t checksum = 0;
    for (auto _ : state) {
        // The per-frame callback reads one byte from the middle row at byte offset Width, which is
        // the first byte of pixel 640. Summing it into checksum keeps every drawn frame
        // observable.
        DrawEffect(
            *from, *to, call,
            [&](const TDibGraphic& f) { checksum += f.ScanLine(Height / 2)[Width]; }, nullptr,
            random, options);
    }
    benchmark::DoNotOptimize(checksum);
    // Each iteration draws Steps frames, so items_per_second is frames per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * Steps);
}

// The captured arguments are the kind, style and param handed to Transition.
BENCHMARK_CAPTURE(Transition, WipePushRight, 1, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, WipeRevealTop, 4, 3, 0)->Unit(benchmark::kMillisecond);
// This param packs 1920 in the upper 16 bits and 4 in the lower 16.
BENCHMARK_CAPTURE(Transition, ScrollOverWipe, 18, 2, 1920 * 65536 + 4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, CurtainOutVert, 5, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, CurtainInHorz, 8, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, MosaicTiny, 9, 1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, TilesTinyFromRight, 10, 1, 2 + 65536)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, TilesXLargeFromTop, 13, 1, 64 + 65536)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, BlurIntro, 14, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, ImplodeRectangle, 16, 4, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, ExplodeRounded, 17, 5, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, ExplodeEllipse, 17, 6, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, Blinds64FromLeft, 19, 0, 64 * 65536 + 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, Blinds2FromBottom, 20, 3, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, RandomHorizontalLines, 32, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, RandomVerticalLines, 33, 0, 0)->Unit(benchmark::kMillisecond);

} // namespace
