// Slideshow script speed: decoding a 32 000-slide script with every key on
// every slide (header, directory and all sections, as the editor loads a
// script without its linked data files), and encoding it again. The goal is
// a decode well under a quarter of a second.
#include "slideshow/SsqScript.h"

#include <benchmark/benchmark.h>

#include <string>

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

} // namespace
