/*
 * Splits a picture's rows into contiguous bands and runs a callback on each. Every band after the
 * first gets its own helper thread, the calling thread takes band 0 itself, and the call then
 * joins every helper before returning.
 */
#include "common/ParallelRows.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace lumora {

int RowBands(int width, int height, int threads) {
    if (width < 1 || height < 1) return 1;
    if (threads <= 0) {
        if (int64_t(width) * height < ParallelRowsMinPixels) return 1;
        threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
    }
    return std::clamp(threads, 1, height);
}

void ParallelRows(int height, int bands, const std::function<void(int y0, int y1)>& fn) {
    if (height < 1) return;
    bands = std::clamp(bands, 1, height);
    auto run = [&](int band) {
        // Band edges are height*band/bands, computed in 64 bits, so bands differ by at most one
        // row: height 10 in 3 bands gives 0-3, 3-6 and 6-10.
        const int y0 = int(int64_t(height) * band / bands);
        const int y1 = int(int64_t(height) * (band + 1) / bands);
        fn(y0, y1);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands));
    for (int band = 1; band < bands; ++band) {
        try {
            helpers.emplace_back(run, band);
        } catch (const std::system_error&) {
            run(band); // no thread to be had: this one does the band
        }
    }
    run(0);
    for (std::thread& t : helpers)
        t.join();
}

} // namespace lumora
