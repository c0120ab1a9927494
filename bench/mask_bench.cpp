// Composite masks in process: megapixels a second on a 3000 x 2000 picture
// with a compositing buffer of the same size. The argument is the thread
// count: 1 is one thread, 0 the default (the machine's cores). Rates are
// by wall-clock time, as the work runs on several threads.
#include "editing/Geometry.h"
#include "editing/Masks.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace lumora;

// Each byte is (x / 3 + y + (x % 3) * 60) % 256 XORed with the low four bits of a Mersenne
// Twister. For example, x = 4, y = 0 gives 1 + 60 = 61 before the noise, so the channels are
// offset gradients. A fixed seed gives the same picture on every run.
std::unique_ptr<TDibGraphic> Picture(uint32_t seed) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(3000, 2000, ifRGB24);
    std::mt19937 gen(seed);
    for (int y = 0; y < image->Height(); ++y) {
        uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < image->Width() * 3; ++x)
            row[x] = uint8_t((x / 3 + y + (x % 3) * 60) % 256 ^ (gen() & 15));
    }
    return image;
}

// Builds the picture (seed 1) and a same-sized compositing buffer (seed 2) before the timed loop,
// so only the mask call is measured. The benchmark argument is passed through as the thread count.
template <class F> void Run(benchmark::State& state, F f) {
    auto image = Picture(1);
    TEditingState st;
    st.Buffer = Picture(2);
    const int n = int(state.range(0));
    for (auto _ : state) {
        f(*image, st, n);
        // Marks the picture's pixels as used, so the writes made by the mask call are not
        // optimized away.
        benchmark::DoNotOptimize(image->Bits());
    }
    const double pixels = double(image->Width()) * image->Height();
    // An iteration-invariant rate is multiplied by the iteration count and divided by elapsed
    // time. For example, 6 megapixels per iteration at 20 ms each reports 300 MP/s.
    state.counters["MP/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MaskShadows(benchmark::State& s) {
    Run(s, [](TDibGraphic& im, TEditingState& st, int n) {
        MaskComposite(im, st, TMaskKind::Shadows, 100, 60, n);
    });
}
void BM_MaskHighlights(benchmark::State& s) {
    Run(s, [](TDibGraphic& im, TEditingState& st, int n) {
        MaskComposite(im, st, TMaskKind::Highlights, 100, 60, n);
    });
}
void BM_MaskMidtones(benchmark::State& s) {
    Run(s, [](TDibGraphic& im, TEditingState& st, int n) {
        MaskComposite(im, st, TMaskKind::Midtones, 150, 60, n);
    });
}
void BM_MaskContrast(benchmark::State& s) {
    Run(s, [](TDibGraphic& im, TEditingState& st, int n) {
        MaskComposite(im, st, TMaskKind::Contrast, 150, 60, n);
    });
}
void BM_MaskGrayscale(benchmark::State& s) {
    Run(s, [](TDibGraphic& im, TEditingState& st, int n) { MaskGrayscale(im, st, n); });
}
void BM_MaskBackcolors(benchmark::State& s) {
    // Each packed value holds a high half times 65536 plus a low half: 300 and 0, 1200 and 1800,
    // and 1500 and 3000.
    const TColorBox box = TColorBox::Unpack(300 << 16, (1200 << 16) | 1800, (1500 << 16) | 3000);
    // Capturing box by reference is fine because Run finishes before box goes out of scope.
    Run(s, [&](TDibGraphic& im, TEditingState& st, int n) { DoColorMask(im, st, box, false, n); });
}
void BM_MaskForecolors(benchmark::State& s) {
    const TColorBox box = TColorBox::Unpack(300 << 16, (1200 << 16) | 1800, (1500 << 16) | 3000);
    Run(s, [&](TDibGraphic& im, TEditingState& st, int n) { DoColorMask(im, st, box, true, n); });
}
void BM_ReplaceHls(benchmark::State& s) {
    const TColorBox box = TColorBox::Unpack(300 << 16, (1200 << 16) | 1800, (1500 << 16) | 3000);
    // MaskColors takes no editing state, so the buffer Run builds is not passed to it.
    Run(s, [&](TDibGraphic& im, TEditingState&, int n) { MaskColors(im, box, false, n); });
}

// Arg(1) runs one thread and Arg(0) runs the default count. UseRealTime makes the times, and so
// MP/s, wall-clock based across threads.
BENCHMARK(BM_MaskShadows)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskHighlights)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskMidtones)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskContrast)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskGrayscale)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskBackcolors)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskForecolors)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceHls)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
