// Reduction of any picture to 256 grey levels, with Floyd–Steinberg error
// diffusion so that smooth gradients keep their tone.
#pragma once

#include "image/DibGraphic.h"

namespace lumora {

// dest becomes an ifGray8 picture of source's size and resolution.
void ReduceToGray256(const TDibGraphic& source, TDibGraphic& dest);

} // namespace lumora
