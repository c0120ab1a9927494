// TPcxGraphic: reads and writes PC Paintbrush files.
#pragma once

#include "image/DibGraphic.h"
#include "image/Gbm.h"

namespace lumora {

class TPcxGraphic : public TDibGraphic, public TGbmHeaderInfo {
public:
    std::string ClassName() const override { return "TPcxGraphic"; }
    std::unique_ptr<TDibGraphic> NewInstance() const override {
        return std::make_unique<TPcxGraphic>();
    }

    void LoadImageFromStream(TStream& stream, int index) override;
    // Any of the six formats; the resolution goes into the header as dots per inch.
    void SaveToStream(TStream& stream) override;

    // Header query; reads only the 128-byte header. Throws on failure.
    void ReadInfo(const std::string& fileName);
};

} // namespace lumora
