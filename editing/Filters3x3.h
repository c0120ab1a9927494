// 3×3 neighbourhood filters on 24-bit images: convolution with a kernel
// (mean removal, high passes, soften, defocus) and the thresholded 3×3 mean
// (Gaussian, Outlier).
//
// Both work on the rows 1 .. height − 3 and the pixels 1 .. width − 2: the
// first row, the last two rows and the outermost columns keep their values,
// and an image less than four rows high is left as it is. Neighbours are
// read from copies of the original rows, so results never feed back into
// the pass. Images that are not 24-bit are left alone.
#pragma once

#include "image/DibGraphic.h"
#include "image/RowProgress.h"

#include <cstdint>

namespace lumora {

// Nine weights stored column by column: k[0] top-left, k[1] middle-left,
// k[2] bottom-left, k[3] top-centre, k[4] centre, k[5] bottom-centre,
// k[6] top-right, k[7] middle-right, k[8] bottom-right.
struct TKernel3x3 {
    int16_t k[9]{};
    int Sum() const;
};

// A kernel with the same weight in its four corners, another in its four
// edge cells and a third in the centre.
TKernel3x3 SymmetricKernel(int corner, int edge, int centre);

// The kernels of the sharpening and smoothing commands; the argument is
// brought into its range first (mean removal 1..8, high passes 1..4,
// soften 1..10, defocus 0..254).
TKernel3x3 MeanRemovalKernel(int n);
TKernel3x3 HighPassMediumKernel(int n);
TKernel3x3 HighPassLightKernel(int n);
TKernel3x3 SoftenKernel(int n);
TKernel3x3 DeFocusKernel(int a);

// Convolution: each byte becomes (Σ weight × same-channel neighbour) div
// divisor, truncated towards zero and limited to 0..255. A divisor of 0
// counts as 1. With a source, the result for source is written into image,
// a raster of source's size and format whose pixels are not read (the bytes
// the pass leaves alone are copied); source is left alone. progress, when
// given, hears of every finished row, top row first.
void Spatial3x3(TDibGraphic& image, const TKernel3x3& kernel, int divisor,
                const TDibGraphic* source = nullptr, TRowProgress* progress = nullptr);

// The kernel commands: fill the kernel and convolve with its sum.
void MeanRemoval(TDibGraphic& image, int n, const TDibGraphic* source = nullptr,
                 TRowProgress* progress = nullptr);
void HighPassMedium(TDibGraphic& image, int n, const TDibGraphic* source = nullptr,
                    TRowProgress* progress = nullptr);
void HighPassLight(TDibGraphic& image, int n, const TDibGraphic* source = nullptr,
                   TRowProgress* progress = nullptr);
void Soften(TDibGraphic& image, int n, const TDibGraphic* source = nullptr,
            TRowProgress* progress = nullptr);
void DeFocus(TDibGraphic& image, int a, const TDibGraphic* source = nullptr,
             TRowProgress* progress = nullptr);

// Thresholded mean: m = min(255, (sum of the 3×3 same-channel bytes, or of
// the eight around the centre when excludeCentre) div divisor); a byte
// becomes m only when it differs from m by more than threshold. A divisor
// below 1 counts as 1.
void GaussianBlur3x3(TDibGraphic& image, int threshold, bool excludeCentre, int divisor);

} // namespace lumora
