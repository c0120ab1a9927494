// TBmpGraphic: reads and writes Windows and OS/2 bitmaps.
#pragma once

#include "image/DibGraphic.h"
#include "image/Gbm.h"
#include "image/ImageOps.h"

namespace lumora {

class TBmpGraphic : public TDibGraphic, public TGbmHeaderInfo {
public:
    std::string ClassName() const override { return "TBmpGraphic"; }
    std::unique_ptr<TDibGraphic> NewInstance() const override {
        return std::make_unique<TBmpGraphic>();
    }

    // Common bottom-up files go through the bitmap-module layer; everything
    // else it refuses (top-down rows, bit fields, 16/32 bits, V4/V5 headers)
    // through the complete reader, which sets ReadByPlatform.
    void LoadImageFromStream(TStream& stream, int index) override;
    // Reads only block (picture coordinates, row 0 at the top) of an
    // uncompressed 1, 4, 8 or 24-bit file: the picture becomes what loading
    // the whole file and cutting the block out gives (depth, palette and
    // resolution included), without reading or holding the rest of the
    // pixels. False, with the picture empty, for files it does not read that
    // way (compressed, 16 or 32 bits, data shorter than the picture, a block
    // not inside the picture): load the whole file, which also gives their
    // errors. Otherwise the errors of loading.
    bool LoadBlockFromStream(TStream& stream, const TImageRect& block);
    bool LoadBlockFromFile(const std::string& path, const TImageRect& block);
    // File header, the 40-byte info header as held, palette, pixel bits.
    void SaveToStream(TStream& stream) override;

    // Header query: width, height and bits per pixel without decoding pixels.
    // Reads only the first bytes of the file. Throws on failure.
    void ReadInfo(const std::string& fileName);

    bool ReadByPlatform() const { return readByPlatform_; }

private:
    bool readByPlatform_ = false;
};

} // namespace lumora
