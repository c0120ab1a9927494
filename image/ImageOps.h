// Pixel operations over TDibGraphic: scaling, colour reduction, rotation,
// mirroring, gamma, drawing one raster into another and writing BMP files.
//
// Operations that change the size or the format return a new raster and
// leave the source alone; mirror and gamma work in place. Every operation
// checks its arguments and the size of its result (CheckImageSize) before it
// allocates, and throws EZudeveraError (EImageTooLarge for sizes) on refusal.
// The resolution (pixels per metre) of the source is carried over.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lumora {

// A rectangle in image pixels, 0 = top row; right and bottom are one past
// the last column and row.
struct TImageRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// ---- Scaling ----

// Flag bits of ScaleImage.
//   0              fast: nearest neighbour; the result keeps the source's
//                  format and palette (palette images scale as indices).
//   sfPreserveBlack, sfPreserveWhite
//                  1-bit images only: when shrinking, a target pixel takes the
//                  darker (lighter) of the two palette colours as soon as any
//                  source pixel under it has it, so thin lines survive; when
//                  enlarging, nearest neighbour. The result stays 1-bit.
//                  Ignored for other formats.
//   sfSmooth       area-averaging when shrinking, bilinear when enlarging
//                  (each axis on its own). 24-bit images stay 24-bit; images
//                  whose palette is all grey (grey formats, black and white)
//                  come out as 8-bit grey, other palette images as 24-bit.
//   sfScaleToGray  1-bit images come out as 8-bit grey, each target pixel the
//                  mean brightness of the source pixels under it; for other
//                  formats the same as sfSmooth.
// For 1-bit images the first bit set in the order sfScaleToGray,
// sfPreserveBlack, sfPreserveWhite, sfSmooth decides.
enum TScaleFlags : int {
    sfFast = 0,
    sfPreserveBlack = 1,
    sfPreserveWhite = 2,
    sfSmooth = 4,
    sfScaleToGray = 32,
};

// The part sourceRect of source (nullptr: all of it) scaled to width × height.
// Fails for sizes below 1, an empty or empty source, and a source rectangle
// that is empty or not inside the image.
std::unique_ptr<TDibGraphic> ScaleImage(const TDibGraphic& source, int width, int height, int flags,
                                        const TImageRect* sourceRect = nullptr);

// Rows y0 .. y1 − 1 (all columns, row 0 at the top) of a picture.
using TRowBandReader = std::function<std::unique_ptr<TDibGraphic>(int y0, int y1)>;

// What ScaleImage(picture, width, height, sfSmooth) gives for a 24-bit
// picture of sourceWidth × sourceHeight that readBand hands over in bands of
// whole rows, asked for top to bottom; only one band is held at a time. Every
// band must be a 24-bit picture of the rows asked for (an exception
// otherwise, as for one of readBand's own); the result takes the first
// band's resolution.
std::unique_ptr<TDibGraphic> ScaleRowBands(int sourceWidth, int sourceHeight, int width, int height,
                                           const TRowBandReader& readBand);

// ---- Colour reduction ----

// Flag bits of ReduceColors and ReduceColorsToPalette.
//   Dithering (the first bit set of 4, 2, 1 decides; none set: no dithering):
//   rfNoDither        each pixel takes its nearest palette colour
//   rfOrderedDither   8 × 8 ordered (Bayer) dithering
//   rfDiffusionDither Floyd–Steinberg error diffusion, serpentine
//   Palette (for ReduceColors; the first of 8, 16, 32, 64 set decides):
//   rfGrayPalette     evenly spaced greys, black to white; pixels map by
//                     brightness
//   rfFixedPalette    2: black and white; 16: the standard 16 colours;
//                     otherwise a colour cube of the largest n × n × n that
//                     fits, the remaining entries greys (236: 6 × 6 × 6 and 20
//                     greys, 256: 6 × 6 × 6 and 40 greys)
//   rfMedianCutPalette median cut on a 5-bit histogram: the box with the
//                     largest squared error is split where the two halves'
//                     error is least; without dither a poster look
//   rfOptimalPalette  the median cut refined by k-means rounds
//   No palette bit: black and white for 2 colours, else the optimal palette.
// With the median-cut or optimal palette an image that has no more distinct
// colours than asked keeps them exactly (lossless, no dithering).
// Typical values: 236 or 256 with 68 (optimal, diffusion) for 256-colour
// displays; 20 / 36 / 68 (fixed / median cut / optimal, each with diffusion);
// 32 alone for a poster; 8 for grey shades; 2 colours with 1, 2 or 4 for
// black and white by threshold, ordered or diffusion dithering.
enum TReduceFlags : int {
    rfNoDither = 1,
    rfOrderedDither = 2,
    rfDiffusionDither = 4,
    rfGrayPalette = 8,
    rfFixedPalette = 16,
    rfMedianCutPalette = 32,
    rfOptimalPalette = 64,
};

// source reduced to colors (2..256) palette entries. The result is 1-bit for
// 2 colours, 4-bit up to 16 and 8-bit above; grey palettes of 16 and 256
// entries give the grey formats.
std::unique_ptr<TDibGraphic> ReduceColors(const TDibGraphic& source, int colors, int flags);

// source mapped onto palette (1..256 entries) with the dithering of flags;
// 1-bit for up to 2 entries, 4-bit up to 16, else 8-bit.
std::unique_ptr<TDibGraphic> ReduceColorsToPalette(const TDibGraphic& source,
                                                   const TPalette& palette, int flags);

// A 24-bit copy of source; bitsPerPixel must be 24.
std::unique_ptr<TDibGraphic> IncreaseColors(const TDibGraphic& source, int bitsPerPixel);

// ---- Rotation and mirroring ----

// source rotated counter-clockwise (as seen on the screen) by angle
// hundredths of a degree; any integer, taken modulo 36000.
// 0, 9000, 18000 and 27000 are exact and lossless for every format. Other
// angles give a picture sized to the rotated bounds (each side
// w·|cos| + h·|sin| rounded to the nearest integer), the uncovered corners filled with background
// (MakeColor layout: blue in the low byte): 24-bit images and grey palette
// images are sampled bilinearly (grey ones come out as 8-bit grey), other
// palette images go through 24 bits, and 1-bit images are sampled by
// nearest neighbour and stay 1-bit (background: the nearer palette colour).
std::unique_ptr<TDibGraphic> RotateImage(const TDibGraphic& source, int angle, uint32_t background);
// The same, using up source: at other angles than quarter turns its rows'
// memory is given back while the turned picture is filled, so the two are
// never both held whole.
std::unique_ptr<TDibGraphic> RotateImage(std::unique_ptr<TDibGraphic> source, int angle,
                                         uint32_t background);

// The size RotateImage gives a width × height picture for angle.
void RotatedSize(int width, int height, int angle, int& rotatedWidth, int& rotatedHeight);

// In place: horizontal reverses each row (left ↔ right), vertical reverses
// the order of the rows (top ↔ bottom). Every format.
void MirrorImage(TDibGraphic& image, bool horizontal, bool vertical);

// In place: each channel value v becomes 255 × (v / 255)^(10 / gammaTimes10)
// (above 10 brightens); on the pixels of 24-bit images and on the palette of
// the others. gammaTimes10 must be positive.
void ApplyGamma(TDibGraphic& image, int gammaTimes10);

// ---- Drawing and writing ----

// Draws the part sourceRect of source (nullptr: all of it) into targetRect of
// target, stretched to its size (smooth area-averaging when shrinking,
// nearest neighbour otherwise). Parts of targetRect outside target are
// clipped. Colours go into palette targets as their nearest entries.
void DrawImage(const TDibGraphic& source, const TImageRect* sourceRect, TDibGraphic& target,
               const TImageRect& targetRect);

// Writes image as a BMP file through a temporary file renamed into place.
void WriteImageBmp(const TDibGraphic& image, const std::string& path);

} // namespace lumora
