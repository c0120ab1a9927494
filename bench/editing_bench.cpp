// In-process speed of the editing kernels, in megapixels per second, on a
// 3000x2000 24-bit picture: ColorFilter (with memcpy of the same bytes as
// the yardstick), Spatial3x3 (mean removal 4) and Median at every level.
#include "editing/EditingState.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersMedian.h"
#include "editing/LookupTables.h"
#include "editing/PointOps.h"

#include "NoisyPicture.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace lumora;

namespace {

constexpr int Width = 3000;
constexpr int Height = 2000;

const TDibGraphic& Source() {
    return bench::NoisyPicture<Width, Height>();
}

void Rate(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(Width) * Height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Memcpy(benchmark::State& state) {
    const TDibGraphic& src = Source();
    std::vector<uint8_t> dest(src.ImageSize());
    for (auto _ : state) {
        std::memcpy(dest.data(), src.Bits(), src.ImageSize());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    Rate(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_ColorFilter(benchmark::State& state) {
    TDibGraphic image;
    image.Assign(&Source());
    TEditingState st;
    for (int ch = 0; ch < 3; ++ch)
        SetGammaLUT(st, 120, ch);
    for (auto _ : state) {
        ColorFilter(image, st);
        benchmark::ClobberMemory();
    }
    Rate(state);
}
BENCHMARK(BM_ColorFilter)->Unit(benchmark::kMillisecond);

void BM_Spatial3x3(benchmark::State& state) {
    TDibGraphic image;
    image.Assign(&Source());
    const TKernel3x3 kernel = MeanRemovalKernel(4);
    for (auto _ : state) {
        Spatial3x3(image, kernel, kernel.Sum());
        benchmark::ClobberMemory();
    }
    Rate(state);
}
BENCHMARK(BM_Spatial3x3)->Unit(benchmark::kMillisecond);

void BM_Median(benchmark::State& state) {
    TDibGraphic image;
    image.Assign(&Source());
    const int level = int(state.range(0));
    for (auto _ : state) {
        // Each pass starts from the picture, as the filter does not converge
        // to the same work on its own output.
        state.PauseTiming();
        std::memcpy(image.Bits(), Source().Bits(), image.ImageSize());
        state.ResumeTiming();
        Median(image, level, 0);
        benchmark::ClobberMemory();
    }
    Rate(state);
}
BENCHMARK(BM_Median)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

} // namespace
