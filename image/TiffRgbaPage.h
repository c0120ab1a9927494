// A second way to read a TIFF page: through the TIFF library's own RGBA
// conversion, which takes the layouts TTiffGraphic refuses (2-, 12- and
// 16-bit samples, odd photometrics, the less common compressions). The
// result is 8-bit grey for one-sample grey pages and 24-bit otherwise.
#pragma once

#include "image/DibGraphic.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumora {

// Page (0-based) of the TIFF file held in data. Throws ETiffError, or
// EImageTooLarge for a size the guard refuses.
std::unique_ptr<TDibGraphic> ReadTiffPageRgba(const uint8_t* data, size_t size, int page);

} // namespace lumora
