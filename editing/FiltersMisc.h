// Whole-image filters of 24-bit images that are not plain neighbourhood
// kernels: defog, mosaic, random noise, JPEG artifacts, the average and
// interlace blends with the compositing buffer, and Enrich / De-Lace by
// resampling through the imaging library.
#pragma once

#include "image/DibGraphic.h"

namespace lumora {

class TEditingState;

// Warning shown when Average or Interlace get no matching buffer.
inline constexpr const char* AverageBufferMismatchText =
    "Source and duplicate bitmaps must have\nsame dimensions and 24-bit color depth.";

// Defog, per pixel: w = (255 − R)² + (255 − G)² + (255 − B)²; saturation
// S' = min(3599, S × w div 195075 × effect div 128 + S); back to RGB (r, g,
// b); f = ((min(r, g, b) × w div 195075) AND 255) × strength div 255; the
// pixel becomes (r − f, g − f, b − f).
void DoDefog(TDibGraphic& image, int strength, int effect);

// Mosaic of n × n tiles (n brought into 2..16). Tiles start at rows 0, n,
// 2n, … below height − 1 and at pixels 0, n, 2n, … whose byte offset is below
// 3 × width − 7. Each tile's first row takes the tile's mean (rows past the
// last row count as the last row; columns past the row's end are read
// mirrored back from the tile's start), and that whole row is then copied
// over the next n − 1 rows.
void Tile(TDibGraphic& image, int n);

// Random noise: with a = max(red, green, blue), each pixel for which
// a > random × 255 becomes (trunc(random × red), trunc(random × green),
// trunc(random × blue)); random numbers come from the state's generator in
// that order. Pixels are visited from the top row down, left to right.
void RandomNoise(TDibGraphic& image, int red, int green, int blue, TEditingState& state);

// JPEG artifacts: a round trip through encoding by compression factor n
// (brought into 1..255; no subsampling, smoothing 0). The resolution stays.
void AddArtifact(TDibGraphic& image, int n);

// Average: each byte b ← b × (100 − percent) div 100 + a × percent div 100
// (limited to 0..255), a the same byte of buffer. False, with the image
// unchanged, when buffer is not a 24-bit image of the image's size.
bool DoAverageBitmap(TDibGraphic& image, const TDibGraphic* buffer, int percent);

// Interlace: the same blend on one field only: field 0 ("even") the rows 1,
// 3, 5, … from the top, any other value ("odd") the rows 0, 2, 4, …
bool DoAverageField(TDibGraphic& image, const TDibGraphic* buffer, int percent, int field);

// Enrich: nearest-neighbour enlargement to w × 2 + w div 2 by h × 2 + h div 2,
// Clean (239, 96), smooth reduction back. De-Lace: enlargement to w div 2 + w
// by h div 2 + h, median level 4, reduction back. Both go through the
// imaging library; on failure they return false with its status set
// (ImgGetStatus) and the image unchanged.
bool Enrich(TDibGraphic& image);
bool DeLace(TDibGraphic& image);

} // namespace lumora
