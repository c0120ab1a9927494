#include "image/BmpGraphic.h"

#include "image/BmpReader.h"
#include "image/Gbm.h"
#include "image/GbmInternal.h"

#include <vector>

namespace lumora {

using namespace gbm_detail;

namespace {

// Enough for the file header, a bitmap-array prefix, the longest info header
// and bit-field masks.
constexpr size_t BmpHeaderBytes = 8192;

// Sets the resolution from the file's info header when it has one that
// makes sense; otherwise the image keeps the screen resolution it got.
void ApplyFileResolution(TStream& stream, TDibGraphic& image) {
    BmpFileInfo info;
    try {
        info = ReadBmpFileInfo(stream);
    } catch (const ELumoraError&) {
        return;
    }
    if (!info.hasResolution) return;
    int x = PelsPerMeterToDpi(info.xPelsPerMeter);
    int y = PelsPerMeterToDpi(info.yPelsPerMeter);
    if (x > 0 && x <= 65535) image.SetXDpi(x);
    if (y > 0 && y <= 65535) image.SetYDpi(y);
}

} // namespace

void TBmpGraphic::LoadImageFromStream(TStream& stream, int) {
    WithStreamFromHere(stream, [this](TStream& s) {
        readByPlatform_ = false;
        FreeImage();
        try {
            GbmReadImage(s, *this, "File.bmp", "inv");
        } catch (const EGbmError&) {
            readByPlatform_ = true;
            ReadBmpImage(s, *this);
        }
        ApplyFileResolution(s, *this);
    });
}

bool TBmpGraphic::LoadBlockFromStream(TStream& stream, const TImageRect& block) {
    bool done = false;
    // The same choice of reader as LoadImageFromStream, so that the block has
    // the header values the whole picture would have.
    WithStreamFromHere(stream, [&](TStream& s) {
        readByPlatform_ = false;
        FreeImage();
        try {
            done = GbmReadImageBlock(s, *this, block, "File.bmp", "inv");
        } catch (const EGbmError&) {
            readByPlatform_ = true;
            done = ReadBmpBlock(s, block, *this);
        }
        if (done) ApplyFileResolution(s, *this);
    });
    return done;
}

bool TBmpGraphic::LoadBlockFromFile(const std::string& path, const TImageRect& block) {
    TFileStream file(path, FileMode::OpenRead);
    return LoadBlockFromStream(file, block);
}

void TBmpGraphic::SaveToStream(TStream& stream) {
    if (Empty()) throw EZudeveraError("Cannot save an empty image");
    const TBitmapInfoHeader& h = InfoHeader();
    const size_t paletteBytes = ImageFormat() == ifRGB24 ? 0 : size_t(h.biClrUsed) * 4;
    const size_t imageSize = ImageSize();
    std::vector<uint8_t> head(54 + paletteBytes, 0);
    uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, uint32_t(54 + paletteBytes + imageSize));
    Put32(p + 10, uint32_t(54 + paletteBytes));
    uint8_t* ih = p + 14;
    Put32(ih, h.biSize);
    Put32(ih + 4, uint32_t(h.biWidth));
    Put32(ih + 8, uint32_t(h.biHeight));
    Put16(ih + 12, h.biPlanes);
    Put16(ih + 14, h.biBitCount);
    Put32(ih + 16, h.biCompression);
    Put32(ih + 20, h.biSizeImage);
    Put32(ih + 24, uint32_t(h.biXPelsPerMeter));
    Put32(ih + 28, uint32_t(h.biYPelsPerMeter));
    Put32(ih + 32, h.biClrUsed);
    Put32(ih + 36, h.biClrImportant);
    for (size_t i = 0; i < paletteBytes / 4; ++i) {
        const TRgbQuad& q = Palette().palPalEntry[i];
        uint8_t* e = p + 54 + 4 * i;
        e[0] = q.rgbBlue;
        e[1] = q.rgbGreen;
        e[2] = q.rgbRed;
        e[3] = 0;
    }
    stream.WriteBuffer(head.data(), head.size());
    stream.WriteBuffer(Bits(), imageSize);
}

void TBmpGraphic::ReadInfo(const std::string& fileName) {
    TMemoryStream start;
    LoadFileStart(fileName, start, BmpHeaderBytes);
    try {
        info_ = GbmReadInfo(start, "File.bmp", "inv");
    } catch (const EGbmError& layerError) {
        // Variants the layer does not read still have a readable header;
        // when the file has none, the layer's message stands.
        BmpFileInfo info;
        try {
            info = ReadBmpFileInfo(start);
        } catch (const ELumoraError&) {
            throw layerError;
        }
        info_ = GbmInfo{int(info.width), int(info.height), int(info.bitCount)};
    }
}

} // namespace lumora
