// TIconGraphic: reads Windows icons and writes images as 32 × 32 icons.
#pragma once

#include "image/DibGraphic.h"

namespace lumora {

// The size of a written icon.
constexpr int SystemIconSize = 32;

// Size and depth of the entry an icon file shows.
struct TIconInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

class TIconGraphic : public TDibGraphic {
public:
    std::string ClassName() const override { return "TIconGraphic"; }
    std::unique_ptr<TDibGraphic> NewInstance() const override {
        return std::make_unique<TIconGraphic>();
    }

    // Reads the largest, deepest entry (a bitmap with its AND mask, or a PNG)
    // as ifRGB24 at the screen resolution; transparent pixels become black.
    void LoadImageFromStream(TStream& stream, int index) override;
    // The size of that entry from its header, through the same size guard,
    // without decoding its pixels.
    static TIconInfo ReadInfo(TStream& stream);
    // A 32 × 32 24-bit icon with the image at the top-left corner, unscaled,
    // and an all-opaque mask.
    void SaveToStream(TStream& stream) override;
};

} // namespace lumora
