// Median cleaning of 24-bit images (despeckle, spot removal, de-lace).
#pragma once

#include "image/DibGraphic.h"
#include "image/RowProgress.h"

namespace lumora {

// Windows of the nine levels, as offsets (dx, dy) from the centre cell:
//   1  3×3, the centre and its four edge neighbours (5 cells)
//   2  3×3, all (9)
//   3  5×5, the centre row and column (9)
//   4  5×5, |dx| + |dy| ≤ 2 (13)
//   5  7×7, |dx| + |dy| ≤ 2 and the four cells 3 away on the centre row and column (17)
//   6  5×5, all (25)
//   7  7×7, |dx| + |dy| ≤ 3 (25)
//   8  7×7, all but the three outermost cells of each corner (37)
//   9  7×7, all (49)
constexpr int MedianLevelCount = 9;
// Number of cells of a level (1..9), 0 for others.
int MedianCellCount(int level);
// Whether (dx, dy) is a cell of the level's window.
bool MedianWindowHas(int level, int dx, int dy);

// Every byte becomes the median (element (count − 1) div 2 of the sorted
// values) of the same-channel bytes of its window, read from the unchanged
// image. Rows above the first and below the last repeat those rows; pixels
// left of the first and right of the last column repeat those pixels.
//
// spot 0 replaces every byte. Otherwise a byte is replaced only when it is
// greater than |4 × spot| and, for spot < 0 (pepper), below the median or,
// for spot > 0 (salt), above it.
//
// level is brought into 1..9. Images that are not 24-bit are left alone.
// With a source, the result for source is written into image, a raster of
// source's size and format whose pixels are not read; source is left alone,
// and progress (when given) hears of every finished row, top row first.
void Median(TDibGraphic& image, int level, int spot, const TDibGraphic* source = nullptr,
            TRowProgress* progress = nullptr);

} // namespace lumora
