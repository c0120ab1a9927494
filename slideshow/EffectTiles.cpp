/*
 * Reveals the new picture tile by tile. MakeTiles cuts the scene into square tiles and orders
 * them, either shuffled by the show's random source or as a sweep from one side. Advance then
 * copies tiles from the new picture into the output in that order. The grid counts the tiles
 * already copied, so each call adds only the tiles that the progress f newly covers.
 */
#include "slideshow/EffectFamilies.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace lumora::effects {

void TileGrid::CopyTile(const Scene& s, int index) const {
    // Tiles are numbered row by row; tiles in the last column or row are clipped to the scene's
    // edges.
    const int x0 = (index % columns) * side, y0 = (index / columns) * side;
    const int x1 = std::min(x0 + side, s.width), y1 = std::min(y0 + side, s.height);
    for (int y = y0; y < y1; ++y)
        std::memcpy(s.out.ScanLine(y) + 3 * size_t(x0), s.to.ScanLine(y) + 3 * size_t(x0),
                    3 * size_t(x1 - x0));
    s.Changed(x0, y0, x1, y1);
}
void TileGrid::Advance(const Scene& s, double f) {
    // With 12 tiles and f = 0.5 the target is 6; an f smaller than before copies nothing.
    const size_t target = size_t(std::llround(f * double(order.size())));
    for (; done < target && done < order.size(); ++done)
        CopyTile(s, order[done]);
}

TileGrid MakeTiles(const Scene& s, int size, int direction, TShowRandom* random) {
    TileGrid grid;
    // The side is 4 pixels per size step, at least 2 and at most the longer scene edge; size 3
    // gives 12, so a width of 100 needs 9 columns.
    grid.side = std::clamp(4 * std::max(size, 1), 2, std::max({s.width, s.height, 2}));
    grid.columns = (s.width + grid.side - 1) / grid.side;
    grid.rows = (s.height + grid.side - 1) / grid.side;
    const int count = grid.columns * grid.rows;
    grid.order.resize(size_t(count));
    std::iota(grid.order.begin(), grid.order.end(), 0);
    if (random) {
        // Fisher–Yates shuffle: Below(i + 1) picks from 0..i.
        for (int i = count - 1; i > 0; --i)
            std::swap(grid.order[size_t(i)], grid.order[size_t(random->Below(i + 1))]);
        return grid;
    }
    // A sweep: whole columns (or rows) of tiles from the side named.
    auto key = [&](int index) {
        const int c = index % grid.columns, r = index / grid.columns;
        // Each tile gets a unique key. Direction 0 starts at the last column, 1 at the first
        // column, 2 at the bottom row and any other value at the top row.
        switch (direction) {
        case 0:
            return (grid.columns - 1 - c) * grid.rows + r;
        case 1:
            return c * grid.rows + r;
        case 2:
            return (grid.rows - 1 - r) * grid.columns + c;
        default:
            return r * grid.columns + c;
        }
    };
    std::sort(grid.order.begin(), grid.order.end(), [&](int x, int y) { return key(x) < key(y); });
    return grid;
}

} // namespace lumora::effects
