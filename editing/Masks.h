// Composite masks: the picture blended with the compositing buffer through
// weights computed from brightness, contrast, midtones or a colour range, and
// the colour-box masks that turn the picture into black and white.
#pragma once

#include "editing/EditingState.h"

namespace lumora {

inline constexpr const char* BufferMismatchText =
    "Source and duplicate bitmaps must have\nsame dimensions and 24-bit color depth.";

// True when the compositing buffer is a 24-bit picture of the image's size;
// the image is then brought to 24 bits. False leaves the image as it was.
bool Ok2ComputeFull(TDibGraphic& image, const TEditingState& st);

enum class TMaskKind { Shadows, Highlights, Midtones, Contrast };

// Every mask below runs in row bands on the machine's cores for large
// pictures; threads > 0 sets the number of bands instead (1: this thread
// only). The result is the same either way.

// The brightness masks with gamma (V1, 1..500) and source mix (V2, 0..99).
// The green table is rebuilt for the gamma. False (nothing changed) when the
// buffer does not match.
bool MaskComposite(TDibGraphic& image, TEditingState& st, TMaskKind kind, int gamma, int mix,
                   int threads = 0);
// The buffer's hue and saturation on the image's lightness.
bool MaskGrayscale(TDibGraphic& image, const TEditingState& st, int threads = 0);

// The colour box of the colour-selection dialogs, from three values packed as
// band × 65536 + centre (hue, lightness, saturation).
struct TColorBox {
    int H0 = 0, L0 = 0, S0 = 0;
    int DH = 0, DL = 0, DS = 0;
    static TColorBox Unpack(int v1, int v2, int v3);
    bool Holds(int h, int l, int s) const {
        return H0 - DH < h && h < H0 + DH && L0 - DL < l && l < L0 + DL && S0 - DS < s &&
               s < S0 + DS;
    }
};

// "Mask &Backcolors" (foreground false) and "Mask &Forecolors": the buffer
// shows through where the picture's colour is near the box (Backcolors) or
// far from it (Forecolors).
bool DoColorMask(TDibGraphic& image, const TEditingState& st, const TColorBox& box, bool foreground,
                 int threads = 0);
// "&HLS foreground" (inside white) and "HL&S background" (outside white); all
// other pixels black. Needs no buffer.
void MaskColors(TDibGraphic& image, const TColorBox& box, bool background, int threads = 0);

} // namespace lumora
