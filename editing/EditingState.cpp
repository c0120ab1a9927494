/*
 * Builds the editing state with identity channel tables and a randomly seeded noise generator,
 * checks whether the compositing buffer fits a picture, and brings palette pictures to 24 bits.
 */
#include "editing/EditingState.h"

#include "image/ImageOps.h"

namespace lumora {

TEditingState::TEditingState() : random_(std::random_device{}()) {
    for (int i = 0; i < 256; ++i) {
        LUT_R[i] = LUT_G[i] = LUT_B[i] = uint8_t(i);
        WideLUT_R[i] = WideLUT_G[i] = WideLUT_B[i] = uint16_t(i);
    }
}

bool TEditingState::BufferMatches(const TDibGraphic& image) const {
    return Buffer && !Buffer->Empty() && !image.Empty() && Buffer->ImageFormat() == ifRGB24 &&
           image.ImageFormat() == ifRGB24 && Buffer->Width() == image.Width() &&
           Buffer->Height() == image.Height();
}

void ForceRGB24(TDibGraphic& image) {
    if (image.Empty() || image.ImageFormat() == ifRGB24) return;
    // The 24-bit version is built separately and then assigned into image, so the caller's object
    // stays the same.
    const std::unique_ptr<TDibGraphic> wide = IncreaseColors(image, 24);
    image.Assign(wide.get());
}

} // namespace lumora
