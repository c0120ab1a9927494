// The drawing interface with QPainter on the raster's own memory. Works on
// any Qt platform including "offscreen"; without a running application one is
// started on the offscreen platform (for the headless tool).
#pragma once

#include "platform/Drawing.h"

namespace lumora::platform {

class QtDrawing : public Drawing {
public:
    QtDrawing();
    // Fails with std::invalid_argument unless target is a 24-bit raster.
    std::unique_ptr<Canvas> OpenCanvas(const RasterSurface& target) override;
};

} // namespace lumora::platform
