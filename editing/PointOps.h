// Point operations: every output pixel depends only on the same input pixel
// (and, for the two-image group, on the same pixel of the compositing
// buffer). They work on 24-bit images (blue-green-red rows); other images
// are left alone unless the operation says it forces 24 bits.
#pragma once

#include "editing/EditingState.h"
#include "image/RowProgress.h"

#include <cstdint>
#include <string>

namespace lumora {

// ---- Appliers of the channel tables ----
//
// Where a source is given, the result for source is written into image, a
// raster of source's size and format whose pixels are not read; source is
// left alone, and progress (when given) hears of every finished row, top
// row first. Without one, image changes in place.

// red ← LUT_R[red], green ← LUT_G[green], blue ← LUT_B[blue].
void ColorFilter(TDibGraphic& image, const TEditingState& st, const TDibGraphic* source = nullptr,
                 TRowProgress* progress = nullptr);
// The same on a bare bitmap (screen gamma, gamma conformance).
void ColorFilterBitmap(TDibGraphic& bitmap, const TEditingState& st);
// The tables applied from the bright end: v ← 255 − T[255 − v].
void NegColorFilter(TDibGraphic& image, const TEditingState& st,
                    const TDibGraphic* source = nullptr, TRowProgress* progress = nullptr);
// Lightness through the green table (HLS round trip, hue and saturation kept).
void LuminanceFilter(TDibGraphic& image, const TEditingState& st);
// Saturation through the green, then the blue table.
void SaturationFilter(TDibGraphic& image, const TEditingState& st);
// The green table in full on dark pixels, fading out towards bright ones.
void BalanceGammaFilter(TDibGraphic& image, const TEditingState& st);
// Colour balance through the wide red table, blended by pixel brightness.
void BalanceFilter(TDibGraphic& image, const TEditingState& st);

// ---- Table operations driven by V1..V3 ----

// gamma per channel, ColorFilter (source as for the appliers)
void GammaRGB(TDibGraphic& image, TEditingState& st, const TDibGraphic* source = nullptr,
              TRowProgress* progress = nullptr);
// the same tables, NegColorFilter
void GammaSupress(TDibGraphic& image, TEditingState& st, const TDibGraphic* source = nullptr,
                  TRowProgress* progress = nullptr);
void GammaSaturation(TDibGraphic& image, TEditingState& st); // gamma V3 on saturation
void BrightnessRGB(TDibGraphic& image, TEditingState& st);
void ShiftRGB(TDibGraphic& image, TEditingState& st);
void ContrastRGB(TDibGraphic& image, TEditingState& st);
// Tables reset, then the equalizer (centre V1, band V2, gain V3) on channel
// ch, or on all three for ch = -1.
void ParametricEQ(TDibGraphic& image, TEditingState& st, int ch);
// ColorTuneHLS with hue V1, lightness V2 and saturation V3 × 3600 div 999.
void TuneHLS(TDibGraphic& image, TEditingState& st);
// Start values of the zero shift: −(first level whose count in the channel
// exceeds 48), 0 when there is none; red, green, blue.
void ZeroShiftStarts(const TDibGraphic& image, int starts[3]);

// ---- White balance; white is the reference colour found by WhiteMax ----

struct TWhiteColor {
    int R = 255;
    int G = 255;
    int B = 255;
};

// Slider value v: V_c = (v + 127) × (255 − W_c) div 255 into V1..V3, brightness, ColorFilter.
void WhiteBalance(TDibGraphic& image, TEditingState& st, int v, const TWhiteColor& white);
// V_c = 127 − W_c div 2 per channel, brightness, ColorFilter.
void AutoWhite(TDibGraphic& image, TEditingState& st, const TWhiteColor& white);
// Wide tables from 255 − W_c, BalanceFilter.
void AutoBalance(TDibGraphic& image, TEditingState& st, const TWhiteColor& white);

// ---- Fixed per-pixel operations ----

void Negative(TDibGraphic& image);      // b ← 255 − b
void RgbMax(TDibGraphic& image);        // every channel ← max(R, G, B)
void LowRes(TDibGraphic& image, int n); // posterize to n bits (2..6; 7 bits otherwise)
void Posterize(TDibGraphic& image, TEditingState& st,
               int n);                      // LowRes, n remembered as the last level
void MultiplyRGB(TDibGraphic& image);       // Un-wash: c ← c × c div 255
void MultiplyLuminance(TDibGraphic& image); // Attenuate: L ← L × L div 3600
void UnWashMore(TDibGraphic& image);        // Un-cook
// Unused levels of each channel squeezed out (through the tables).
void ZeroMap(TDibGraphic& image, TEditingState& st);
// Pixels equal to (r, g, b) become white and all others black; the reverse
// when background is true.
void MaskRGB(TDibGraphic& image, int r, int g, int b, bool background);
// Hue shifted (wrapped), lightness and saturation shifted (limited to 0..3600).
void ColorTuneHLS(TDibGraphic& image, int hueShift, int lightnessShift, int saturationShift);

// ---- Compositing buffer ----

extern const char* const BufferMismatchWarning;

// Copies the image into the buffer; 4- and 8-bit images are stored as 24 bits.
void Duplicate(const TDibGraphic& image, TEditingState& st);
// Exchanges image and buffer; false (nothing changed) when the buffer is empty.
bool Swap(TDibGraphic& image, TEditingState& st);

enum TCombineMode { cmMultiply, cmMinimum, cmMaximum, cmDifference, cmSubtract };
// Combines each byte of the image with the same byte of the buffer. False
// (nothing changed) unless the buffer matches the image's size and both
// are 24-bit.
bool CombineWithBuffer(TDibGraphic& image, const TEditingState& st, TCombineMode mode);
// Difference in its measuring mode: the image stays unchanged and the sum
// over all bytes of (buffer − image)² is returned; false on a mismatch.
bool MeasureDifference(const TDibGraphic& image, const TEditingState& st, uint64_t& sumOfSquares);

// ---- Gamma ----

// Screen gamma: images of 3 bits per pixel or more are forced to 24 bits
// and pass through SetGammaLUT(gamma) on all three channels.
void DoGamma(TDibGraphic& image, TEditingState& st, int gamma);
// Per-channel gamma search towards the target means V1..V3 (1..255 each).
void DoConformGammaRGB(TDibGraphic& image, TEditingState& st);
// Gamma search on the mean lightness towards V1 (1..255) through BalanceGammaFilter.
void DoConformGamma(TDibGraphic& image, TEditingState& st);

} // namespace lumora
