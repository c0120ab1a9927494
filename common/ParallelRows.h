// Row bands of a picture run on the machine's cores.
#pragma once

#include <cstdint>
#include <functional>

namespace lumora {

// Pictures below this many pixels are not worth a second thread.
inline constexpr int64_t ParallelRowsMinPixels = int64_t(1) << 20;

// The number of bands for a picture of width × height pixels: 1 below
// ParallelRowsMinPixels, otherwise the machine's cores (at most one band a
// row). threads > 0 asks for that many instead (still at most one a row).
int RowBands(int width, int height, int threads = 0);

// Calls fn(y0, y1) for `bands` consecutive row ranges covering 0..height,
// each on its own thread, and returns when all are done. fn must touch only
// the rows it was given. When no thread can be started, the calling thread
// runs that band itself.
void ParallelRows(int height, int bands, const std::function<void(int y0, int y1)>& fn);

} // namespace lumora
