// Reduction of a true-colour picture for showing it smaller.
//
// The picture is cut into blocks that tile it exactly, one per shown pixel
// (block sizes along an axis differ by at most one), and each shown pixel is
// the rounded mean of its block. A block longer than MaxBlockSamples along
// an axis is sampled at that many evenly spread rows or columns, so a huge
// reduction reads only part of the picture. The result goes straight into
// the caller's buffer, top row first, in 3- or 4-byte pixels: no second
// full-size picture and no weights.
#pragma once

#include "image/DibGraphic.h"
#include "image/RowProgress.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lumora {

// Where the reduced picture goes: Height rows of Width pixels, Stride bytes
// apart, the top row first. A pixel is blue, green, red (BytesPerPixel 3)
// or blue, green, red, 255 (BytesPerPixel 4, a 32-bit 0xFFRRGGBB word).
struct TPixelTarget {
    uint8_t* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    ptrdiff_t Stride = 0;
    int BytesPerPixel = 3;
};

inline constexpr int MaxBlockSamples = 16;

// Reduces source into target using up to threads threads (rows are split
// between them). Returns false, with target untouched, unless source is a
// non-empty 24-bit picture at least as wide and as high as target and
// target is a valid buffer.
bool BoxShrink(const TDibGraphic& source, const TPixelTarget& target, int threads = 1);

// The same, made row by row beside a writer that is still filling source:
// each target row is made as soon as progress says the picture rows under
// it are final. Returns false when BoxShrink would, or when the writer
// abandoned the picture (target is then partly written).
bool BoxShrinkFollowing(const TDibGraphic& source, const TPixelTarget& target,
                        TRowProgress& progress);

// The same while source is being written: write(y0, y1) fills picture rows
// y0 .. y1 − 1, each of which depends on nothing else of source. The rows
// under each target row are written and then reduced while still in the
// cache, bands of target rows on up to threads threads. Every picture row
// is written exactly once, also when false is returned (target untouched).
bool BoxShrinkWriting(const TDibGraphic& source, const TPixelTarget& target, int threads,
                      const std::function<void(int y0, int y1)>& write);

// The threads a view uses for BoxShrink: reducing a large picture is bound by
// how fast its rows are read, and a few cores read them faster than one.
int ViewShrinkThreads();

} // namespace lumora
