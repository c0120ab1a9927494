// TTgaGraphic: reads and writes Targa files.
#pragma once

#include "image/DibGraphic.h"
#include "image/Gbm.h"

namespace lumora {

class TTgaGraphic : public TDibGraphic, public TGbmHeaderInfo {
public:
    std::string ClassName() const override { return "TTgaGraphic"; }
    std::unique_ptr<TDibGraphic> NewInstance() const override {
        return std::make_unique<TTgaGraphic>();
    }

    // A Targa file holds one image: reading bypasses the multi-image logic.
    void LoadFromStream(TStream& stream) override;
    void LoadImageFromStream(TStream& stream, int index) override;
    // ifGray8, ifColor8 and ifRGB24 only; others fail with ETgaError.
    void SaveToStream(TStream& stream) override;

    // Header query; reads only the 18-byte header. Throws on failure.
    void ReadInfo(const std::string& fileName);
};

} // namespace lumora
