// Laying a decoded image onto a thumbnail picture.
//
// The image is fitted into the inner box (W - 2) × (H - 2) with FitInto,
// centred on a W × H picture of the background colour, and drawn there by
// nearest-neighbour sampling (no smoothing: thumbnails stay sharp and cheap).
#pragma once

#include "explorer/ThumbCache.h"
#include "image/DibGraphic.h"

#include <memory>

namespace lumora {

struct FittedSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FittedSize&, const FittedSize&) = default;
};

// The size an image of w × h takes in a box of bw × bh. Small images are
// enlarged: both sides double while both are below the box. Then the longer
// side is fitted to the box and the other follows, each quotient rounded to
// the nearest integer (halves away from zero); a side that still overflows is
// fitted again. Never below 1 × 1 (a 100000 × 1 strip keeps a visible row).
FittedSize FitInto(int w, int h, int bw, int bh);

// The thumbnail picture of image (any raster format): size.width ×
// size.height, 24-bit, filled with background, the image fitted and centred.
// Images of 8 or 24 bits larger than the picture in both directions are
// reduced by direct sampling of the source rows; every other image is
// stretched by dropping or repeating rows and columns.
std::unique_ptr<TDibGraphic> ComposeThumb(const TDibGraphic& image, ThumbSize size,
                                          ThumbRgb background);

// A blank picture of the size in the background colour.
std::unique_ptr<TDibGraphic> BlankThumb(ThumbSize size, ThumbRgb background);

// The palette of 8-bit pictures on palette displays: a 6 × 6 × 6 colour cube
// and 20 greys (236 colours), padded to 256 entries with black.
const TPalette& ThumbReferencePalette();

// The picture as it is stored for the settings: 24-bit on true-colour
// displays; on palette displays mapped onto the reference palette, with
// error diffusion when dither is set.
std::unique_ptr<TDibGraphic> ToStoredPicture(std::unique_ptr<TDibGraphic> picture,
                                             const ThumbSettings& settings);

} // namespace lumora
