// An editing command through the viewer window's path against the same
// command as a batch line, on a 6000x4000 24-bit picture.
//
//   Window/<op>: the editing frame runs the menu command (undo copy, true
//     colour, the dialog's values, the operation) on a view fitted to
//     1200x800, then the repaint gets the fitted view's reduced copy as the
//     window's picture control gets it (FittedCopy: made beside the command
//     where the command can, else now). The window uses the machine's
//     cores as it does for a user: the reduced copy on another core, and
//     for gamma the rows themselves in bands on every core.
//   Line/<op>: the batch line that lumora-cli apply runs on the picture it
//     has read (RunEditingLine), without reading and writing files.
//
// The ratio Window / Line is the cost of the window around the operation.
// The CPU column of Window/<op> counts every thread of the process.
#include "editing/FilterDialog.h"
#include "image/BoxShrink.h"
#include "image/ImageOps.h"
#include "platform/FileSettingsStore.h"
#include "platform/ManualScheduler.h"
#include "platform/ScriptedPrompts.h"
#include "publish/BatchCommands.h"
#include "viewer/EditFrame.h"
#include "viewer/ViewCopy.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

using namespace lumora;

namespace {

constexpr int Width = 6000;
constexpr int Height = 4000;

const TDibGraphic& Source() {
    static const std::unique_ptr<TDibGraphic> image = [] {
        auto im = std::make_unique<TDibGraphic>();
        im->NewImage(Width, Height, ifRGB24);
        std::mt19937 gen(7);
        for (int y = 0; y < Height; ++y) {
            uint8_t* row = im->ScanLine(y);
            for (int x = 0; x < 3 * Width; ++x)
                row[x] = uint8_t((x / 11 + y / 7) * 3 + gen() % 24);
        }
        return im;
    }();
    return *image;
}

// The dialog closed with Apply at the positions it opened with, except
// slider 1 where a value is given.
class ApplyAtOnce : public FilterDialogRunner {
public:
    int slider1 = 0; // 0: keep the start
    int Execute(TFilterDialogRequest& request) override {
        const TFilterDlgParam& p = request.Param;
        TEditingState& st = *request.State;
        const int v1 = slider1 ? slider1 : p.Slider[0].Position;
        const bool single = FilterKindInfo(p.Kind).SingleValue;
        st.V1 = v1;
        st.V2 = single ? v1 : p.Slider[1].Position;
        st.V3 = single ? v1 : p.Slider[2].Position;
        return v1;
    }
};

struct NoChooser : ListChooserUi {
    bool Run(TListChooser&) override { return false; }
};

struct Window {
    std::string dir = std::filesystem::temp_directory_path() / "lumora-window-bench";
    platform::ScriptedPrompts prompts;
    platform::FileSettingsStore store{dir + "/config"};
    platform::ManualScheduler scheduler;
    platform::HeadlessCursor cursor;
    NoChooser chooser;
    platform::RunningMarker marker{dir + "/run"};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    TViewer viewer{{prompts, store, scheduler, cursor, chooser, marker, library}, settings};
    TEditFrame frame{viewer};
    ApplyAtOnce dialog;

    Window() {
        frame.dialog = &dialog;
        auto picture = std::make_unique<TDibGraphic>();
        picture->Assign(&Source());
        viewer.Document().SetImage(std::move(picture));
        viewer.Document().TakeInfoFromImage();
        // The window's view, fitted: the picture shown at 1200x800.
        ViewArea area;
        area.ClientWidth = 1200;
        area.ClientHeight = 800;
        const ViewLayout& layout = viewer.Geometry().Layout(area, viewer.ShownSize());
        if (layout.Display.Width != 1200 || layout.Display.Height != 800) std::abort();
    }
    // Back to the source picture, as another picture (no view copy shows it).
    void Reset() {
        std::memcpy(viewer.Document().Image().Bits(), Source().Bits(), Source().ImageSize());
        ++viewer.Document().ImageVersion;
    }
};

// A fitted view's copy of a picture, made from scratch.
void Shrink(const TDibGraphic& picture) {
    static TViewCopy copy;
    static uint64_t version = 0;
    if (!FittedCopy(picture, ++version, 1200, 800, copy)) std::abort();
    benchmark::DoNotOptimize(copy.Pixels.data());
}

void Rate(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(Width) * Height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void WindowPath(benchmark::State& state, const char* command, int slider1) {
    static Window window;
    window.dialog.slider1 = slider1;
    for (auto _ : state) {
        state.PauseTiming();
        window.Reset();
        state.ResumeTiming();
        if (!window.frame.Run(command)) state.SkipWithError("the command did not run");
        // The repaint of the fitted view: the reduced copy of the new picture.
        TViewerDocument& doc = window.viewer.Document();
        if (!FittedCopy(doc.Image(), doc.ImageVersion, 1200, 800, doc.ViewCopy)) std::abort();
        benchmark::DoNotOptimize(doc.ViewCopy.Pixels.data());
    }
    Rate(state);
}

void LinePath(benchmark::State& state, const char* line) {
    TDibGraphic image;
    image.Assign(&Source());
    TBatchSession session;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.Bits(), Source().Bits(), Source().ImageSize());
        state.ResumeTiming();
        if (RunEditingLine(line, image, session) != TBatchOutcome::Done)
            state.SkipWithError("the line did not run");
        benchmark::ClobberMemory();
    }
    Rate(state);
}

// The command alone, written from the picture into a second raster as the
// window's undo path has it (no frame, no repaint): the part of the window's
// time that comes from writing out of place rather than over the picture.
void IntoPath(benchmark::State& state, const char* command, int v1, int v2, int v3) {
    TDibGraphic before, after;
    before.Assign(&Source());
    after.Assign(&Source());
    TEditingState editing;
    THistogramSet histogram;
    TEditSession session(editing, histogram);
    const TEditCommand* cmd = FindEditCommand(command);
    if (!cmd) std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(before.Bits(), Source().Bits(), Source().ImageSize());
        editing.V1 = v1;
        editing.V2 = v2;
        editing.V3 = v3;
        state.ResumeTiming();
        session.Apply(*cmd, before, after);
        benchmark::ClobberMemory();
    }
    Rate(state);
}

// The two costs the window adds: the undo copy and the repaint's reduced copy.
void BM_UndoCopy(benchmark::State& state) {
    static Window window;
    for (auto _ : state)
        if (!window.viewer.AutoBackUp()) state.SkipWithError("no backup");
    Rate(state);
}
void BM_Repaint(benchmark::State& state) {
    for (auto _ : state)
        Shrink(Source());
    Rate(state);
}
// The area-averaging scaler the view used before, for comparison.
void BM_Repaint_AreaAverage(benchmark::State& state) {
    for (auto _ : state) {
        auto shown = ScaleImage(Source(), 1200, 800, sfSmooth);
        benchmark::DoNotOptimize(shown.get());
    }
    Rate(state);
}

void BM_Window_Gamma(benchmark::State& s) {
    WindowPath(s, "mnuGamma1", 120);
}
void BM_Line_Gamma(benchmark::State& s) {
    LinePath(s, "GAMMA=120,120,120");
}
void BM_Into_Gamma(benchmark::State& s) {
    IntoPath(s, "mnuGamma1", 120, 120, 120);
}
void BM_Window_MeanRemoval(benchmark::State& s) {
    WindowPath(s, "mnuMeanRemoval1", 0);
}
void BM_Line_MeanRemoval(benchmark::State& s) {
    LinePath(s, "MEANREMOVAL=4");
}
void BM_Window_Despeckle(benchmark::State& s) {
    WindowPath(s, "mnuDespeckle1", 0);
}
void BM_Line_Despeckle(benchmark::State& s) {
    LinePath(s, "DESPECKLE=4");
}
void BM_Window_UnsharpMask(benchmark::State& s) {
    WindowPath(s, "mnuUnsharpMask1", 0);
}
void BM_Line_UnsharpMask(benchmark::State& s) {
    LinePath(s, "UNSHARPMASK=160,48");
}

BENCHMARK(BM_UndoCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint_AreaAverage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window_Gamma)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Line_Gamma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Into_Gamma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window_MeanRemoval)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Line_MeanRemoval)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window_Despeckle)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Line_Despeckle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window_UnsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Line_UnsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
