// TPSDGraphic: reads the composite image of a layered-document file
// (signature "8BPS", version 1): bitmap, grey, duotone, indexed, RGB,
// multichannel, CMYK and Lab, 8 or 16 bits per channel, raw or PackBits.
// Read only.
#pragma once

#include "image/GraphicX.h"

namespace lumora {

class TPSDGraphic : public TGraphicX {
public:
    std::string ClassName() const override { return "TPSDGraphic"; }
    std::unique_ptr<TDibGraphic> NewInstance() const override { return std::make_unique<TPSDGraphic>(); }

    // At least 27 bytes from the position, "8BPS" in any case and version 1;
    // the position is restored.
    bool CanLoad(TStream& stream) override;
    using TGraphicX::CanLoad;
    // Fills the properties record from the header; false for files it cannot read.
    bool ReadImageProperties(TStream& stream) override;
    // With PropertiesOnly set, fills the properties record and stops.
    void LoadFromStream(TStream& stream) override;

    bool PropertiesOnly() const { return propertiesOnly_; }
    void SetPropertiesOnly(bool on) { propertiesOnly_ = on; }

private:
    bool propertiesOnly_ = false;
    int64_t startPosition_ = 0;
};

// PackBits decoding of one run-length row: decodes at most inputSize bytes
// into at most outputSize bytes; returns the bytes written.
size_t UnpackBits(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize);

} // namespace lumora
