// Exception classes of the image library. Messages are the program's texts.
#pragma once

#include "common/Stream.h"

namespace lumora {

// Errors of TDibGraphic, its codecs and transforms.
class EZudeveraError : public ELumoraError {
public:
    using ELumoraError::ELumoraError;
};

// Steps of the bitmap-module layer (BMP, PCX, TGA).
class EGbmError : public EZudeveraError {
public:
    using EZudeveraError::EZudeveraError;
};

class ETgaError : public EZudeveraError {
public:
    using EZudeveraError::EZudeveraError;
};

class ETiffError : public EZudeveraError {
public:
    using EZudeveraError::EZudeveraError;
};

class EPNGError : public EZudeveraError {
public:
    using EZudeveraError::EZudeveraError;
};

class EJpegError : public EZudeveraError {
public:
    using EZudeveraError::EZudeveraError;
};

// Errors of TPixelConverter.
class EColorConversionError : public ELumoraError {
public:
    using ELumoraError::ELumoraError;
};

// Clipboard-format errors and the generic invalid-graphic errors.
class EInvalidGraphic : public ELumoraError {
public:
    using ELumoraError::ELumoraError;
};

// A declared image that the size guard refuses (too large, or larger than the
// file could hold). Derives from EZudeveraError so callers that catch image
// errors catch it too.
class EImageTooLarge : public EZudeveraError {
public:
    using EZudeveraError::EZudeveraError;
};

} // namespace lumora
