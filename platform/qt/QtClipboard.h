// Pictures to and from the system clipboard.
#pragma once

#include "image/DibGraphic.h"

namespace lumora::platform {

// Puts a copy of the picture on the clipboard; false for an empty raster.
bool ImgToClipboard(const TDibGraphic& dib);
// Reads the clipboard's picture into dib; false (dib unchanged) when it holds none.
bool ImgFromClipboard(TDibGraphic& dib);
// Whether the clipboard holds a picture (for enabling Paste).
bool ClipboardHasImage();

} // namespace lumora::platform
