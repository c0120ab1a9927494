// Filters over a 5×5 neighbourhood on 24-bit images: edge-preserving
// smoothing (Clean), unsharp mask, edge masking, the airbrush and the
// descreen kernels.
//
// They share one frame: output rows 2 .. height − 4 and pixels 2 .. width − 3
// (the other rows and columns keep their values), each computed from the
// five source rows around it as they were before the pass. P below is the
// pixel before the change, M the per-channel 5×5 mean (sum of 25 bytes div
// 25), L(·) the lightness of the integer HLS model (0..3600). Images that
// are not 24-bit are left alone.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>

namespace lumora {

// Clean: where |L(P) − L(M)| < threshold, each channel becomes
// P + (M − P) × effect div 255 (truncated towards zero).
void SharpGaussianBlur5x5(TDibGraphic& image, int threshold, int effect);

// Unsharp mask: with d = |L(P) − L(M)| > threshold, the lightness moves
// away from the mean's by effect × 2d div 255 (kept within 0..3600) while
// hue and saturation stay.
void UnSharpGaussianBlur5x5(TDibGraphic& image, int threshold, int effect);

// Where |L(P) − L(M)| < threshold, each channel becomes
// P × (255 − effect) div 255 + B × effect div 255 (limited to 0..255), B the
// same pixel of blend. Does nothing unless blend is a 24-bit image of the
// same size.
void DoMaskEdges(TDibGraphic& image, int threshold, int effect, const TDibGraphic* blend);

// Airbrush. Each of v1 (hue), v2 (lightness), v3 (saturation) holds a centre
// in its low 16 bits and a band width in its high 16 bits. A smoothed copy
// takes M wherever |L(P) − L(M)| < 255; then every pixel whose colour, with
// each channel cut to its top four bits, lies strictly inside all three
// bands takes the smoothed copy's pixel.
void AirBrush(TDibGraphic& image, int32_t v1, int32_t v2, int32_t v3);
// Packs a centre and a band width as AirBrush reads them.
inline int32_t AirBrushBand(int centre, int width) {
    return int32_t((uint32_t(width & 0xFFFF) << 16) | uint32_t(centre & 0xFFFF));
}

// Fixed 5×5 kernels per channel, result = sum div divisor limited to 255:
// mode 0 (medium, divisor 21), 1 (strong, 31), anything else 2 (high
// resolution, 31).
void DeScreen5x5(TDibGraphic& image, int mode);

} // namespace lumora
