// TGraphicX: the image base of readers that describe their file in an
// image-properties record and convert rows with a TPixelConverter.
#pragma once

#include "image/DibGraphic.h"
#include "image/PixelConverter.h"

#include <memory>
#include <string>

namespace lumora {

// What a reader learned about its file before decoding pixels.
struct TImageProperties {
    uint32_t fileSize = 0; // the leading 32-bit field
    uint8_t options = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t colorScheme = 0; // a TColorScheme code, 0 = none
    uint8_t bitsPerSample = 0;
    uint8_t samplesPerPixel = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t compression = 0; // 1 = none, 3 = run-length
    float fileGamma = 1.0f;
    uint8_t channels = 0; // the raw channel count of the file
};

class TGraphicX : public TDibGraphic {
public:
    TGraphicX();
    std::string ClassName() const override { return "TGraphicX"; }

    // Copies the properties record first when source is a TGraphicX.
    void Assign(const TDibGraphic* source) override;

    // Opens the file read-only and asks CanLoad(stream); false when it cannot be opened.
    bool CanLoad(const std::string& fileName);
    virtual bool CanLoad(TStream& stream);
    // Clears the record (file gamma 1.0) and returns false in the base.
    virtual bool ReadImageProperties(TStream& stream);

    const TImageProperties& ImageProperties() const { return properties_; }
    TPixelConverter& Converter() { return *converter_; }

protected:
    [[noreturn]] static void GraphicError(const std::string& message);
    TImageProperties properties_;

private:
    std::unique_ptr<TPixelConverter> converter_;
};

// Byte order helpers for big-endian formats.
void SwapShort(uint16_t* words, size_t count);
inline uint32_t SwapLong(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

} // namespace lumora
