// Table builders: fill the channel tables of the editing state from one to
// three parameters. ch is 0 (red), 1 (green) or 2 (blue); each builder
// writes only the table of its channel (SetMidToneLUT: green; ResetMaps:
// all three). Entries are rounded to the nearest integer with ties to even
// unless truncation is said.
#pragma once

#include "editing/EditingState.h"

namespace lumora {

// Real intermediates of the builders are kept as 6-byte reals: 40
// significant bits, rounded with halves away from zero at each store.
long double StoreReal48(long double x);

// entry 0 = 0; entry i = round(255 × (i/255)^(100/g)). g below 1 counts as 1.
void SetGammaLUT(TEditingState& st, int g, int ch);
// Factor f = ((b + 127) × 100 div 127) × 0.01 (0.0 .. 2.0); entry i = min(255, round(i × f)).
void SetBrightLUT(TEditingState& st, int b, int ch);
// The same factor into the wide table of ch, without the 255 limit.
void SetBrightLUTex(TEditingState& st, int b, int ch);
// entry i = clamp(i + s).
void SetShiftLUT(TEditingState& st, int s, int ch);
// More contrast for c > 1, less for c < -1, identity for -1..1; -127 gives
// 127 for 0..127 and 128 above.
void SetContrastLUT(TEditingState& st, int c, int ch);
// lo..hi stretched to 0..255; entries up to lo are 0, from hi on 255.
void SetStretchLUT(TEditingState& st, int lo, int hi, int ch);
// 0..255 squeezed into lo..hi.
void SetSupressLUT(TEditingState& st, int lo, int hi, int ch);
// Parametric equalizer: a sine bump of the given centre and half width,
// boosting (gain > 0) or cutting (gain < 0). gain 0 resets all three tables.
void SetEqLUT(TEditingState& st, int centre, int width, int ch, int gain);
// Green table 1..127 = round(127 × (i/127)^(100/g)), entry 0 = 0, 128..255 untouched.
void SetMidToneLUT(TEditingState& st, int g);
// Entries 0..lo = 0, lo..hi-1 ramp from 0 towards hi; entries above untouched.
void SetLoRemap(TEditingState& st, int lo, int hi, int ch);
// Entries hi..255 = 255, lo..hi-1 ramp from lo towards 255; entries below untouched.
void SetHiRemap(TEditingState& st, int hi, int lo, int ch);
// All three tables = identity.
void ResetMaps(TEditingState& st);

} // namespace lumora
