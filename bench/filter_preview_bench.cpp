// Slider-to-preview latency of the filter dialog: one slider move on a
// 1000 x 750 preview region of a 2000 x 1500 picture runs the dialog's Test
// (region copy and the kind's routine) and paints the preview as the window
// does (stored rows drawn the right way up into a window-sized image). Each
// repetition is one move, so the aggregates are the distribution of single
// moves: median, p90 and max in milliseconds.
#include "editing/AutoCorrections.h"
#include "editing/FilterDialogModel.h"

#ifdef LUMORA_BENCH_QT
#include "platform/qt/QtImage.h"

#include <QImage>
#include <QPainter>
#endif

#include "NoisyPicture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lumora;

namespace {

constexpr int Width = 2000;
constexpr int Height = 1500;
constexpr int BoxWidth = 1000;
constexpr int BoxHeight = 750;

const TDibGraphic& Source() {
    return bench::NoisyPicture<Width, Height>();
}

struct TKindCase {
    int kind;
    int min, max, start; // slider 1 (the others keep their own start)
    std::array<TSliderParam, 3> sliders;
};

void Move(benchmark::State& state, TFilterDlgParam param) {
    TEditingState editing;
    // The map family's command measures the picture before the dialog opens.
    static THistogramSet measured = [] {
        THistogramSet h;
        TEditingState st;
        MapMeasure(Source(), st, h, mcRed);
        return h;
    }();
    TFilterDialogRequest request;
    request.Histogram = &measured;
    request.Param = param;
    request.Image = &Source();
    request.State = &editing;
    TFilterDialog dialog(request);
    dialog.SetViewport(300, 200, BoxWidth, BoxHeight);
#ifdef LUMORA_BENCH_QT
    QImage window(BoxWidth, BoxHeight, QImage::Format_RGB32);
#endif
    const TSliderParam s = param.Slider[0];
    int step = 0;
    for (auto _ : state) {
        // Alternate between two positions so every move changes the value.
        dialog.MoveSlider(0, (step++ % 2) ? s.Position : std::min(s.Max, s.Position + s.LargeStep));
        dialog.Test();
#ifdef LUMORA_BENCH_QT
        QPainter painter(&window);
        const QImage stored = platform::StoredRowsImage(dialog.Preview());
        platform::DrawStoredRows(painter, QRectF(0, 0, BoxWidth, BoxHeight), stored, true);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
#endif
        benchmark::DoNotOptimize(dialog.Preview().Bits());
    }
}

TFilterDlgParam Param(int kind, TSliderParam s1, TSliderParam s2 = {0, 255, 0, 8, 1},
                      TSliderParam s3 = {0, 255, 0, 8, 1}) {
    TFilterDlgParam p;
    p.Kind = kind;
    p.OwnLabels = true;
    p.Slider = {s1, s2, s3};
    return p;
}

double Percentile(const std::vector<double>& v, double q) {
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[std::min(s.size() - 1, size_t(q * double(s.size() - 1) + 0.5))];
}

void Register(const char* name, TFilterDlgParam p) {
    benchmark::RegisterBenchmark(name, [p](benchmark::State& st) { Move(st, p); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(25)
        ->ComputeStatistics("p90", [](const std::vector<double>& v) { return Percentile(v, 0.9); })
        ->ComputeStatistics(
            "max",
            [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

const bool registered = [] {
    const TSliderParam gamma{1, 500, 100, 10, 1}, signed127{-127, 127, 0, 8, 1};
    // Table operations (and the per-pixel colour-space ones of the same family).
    Register("table/101_gamma", Param(101, gamma));
    Register("table/100_gamma_rgb", Param(100, gamma, gamma, gamma));
    Register("table/110_brightness_rgb", Param(110, signed127, signed127, signed127));
    Register("table/121_contrast", Param(121, signed127));
    Register("table/140_parametric_eq",
             Param(140, {0, 255, 127, 8, 1}, {7, 127, 63, 8, 1}, {-127, 127, 40, 8, 1}));
    Register("table/130_enhance", Param(130, {0, 255, 10, 8, 1}, {0, 255, 240, 8, 1}));
    Register("table/133_lighting", Param(133, {0, 255, 10, 8, 1}, {0, 255, 240, 8, 1}));
    Register("table/135_saturation", Param(135, {0, 255, 10, 8, 1}, {0, 255, 240, 8, 1}));
    Register("table/150_hls",
             Param(150, {-999, 999, 0, 10, 1}, {-999, 999, 0, 10, 1}, {-999, 999, 30, 10, 1}));
    Register("table/411_map_red", Param(411, {8, 240, 120, 8, 1}, {3, 127, 50, 8, 1}));
    // 3x3 filters.
    Register("3x3/32_mean_removal", Param(32, {1, 8, 4, 1, 1}));
    Register("3x3/3_soften", Param(3, {1, 10, 7, 1, 1}));
    Register("3x3/31_defocus", Param(31, {1, 255, 112, 16, 1}));
    Register("3x3/30_gaussian", Param(30, {1, 255, 192, 16, 1}));
    Register("3x3/1_outlier", Param(1, {1, 255, 200, 16, 1}));
    // 5x5 filters and the medians.
    Register("5x5/230_unsharp_mask", Param(230, {1, 255, 160, 16, 1}, {1, 255, 48, 16, 1}));
    Register("5x5/231_clean", Param(231, {1, 255, 240, 16, 1}, {1, 255, 64, 16, 1}));
    Register("5x5/241_defog", Param(241, {1, 255, 200, 16, 1}, {1, 255, 64, 16, 1}));
    Register("median/4_despeckle_level4", Param(4, {1, 9, 4, 1, 1}));
    Register("median/4_despeckle_level9", Param(4, {1, 9, 8, 1, 1}));
    Register("median/36_unspot", Param(36, {-8, 8, -7, 1, 1}));
    return true;
}();

} // namespace
