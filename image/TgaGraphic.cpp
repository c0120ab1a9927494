/*
 * Loads and saves Targa pictures by passing the stream to the Gbm reader and writer under a ".tga"
 * file name. It also reads header details of a named file.
 */
#include "image/TgaGraphic.h"

#include "image/Gbm.h"

namespace lumora {

void TTgaGraphic::LoadFromStream(TStream& stream) {
    WithStreamFromHere(stream, [this](TStream& s) {
        FreeImage();
        GbmReadImage(s, *this, "File.tga", "");
    });
}

// Every index reads the same single image.
void TTgaGraphic::LoadImageFromStream(TStream& stream, int) {
    LoadFromStream(stream);
}

void TTgaGraphic::SaveToStream(TStream& stream) {
    TImageFormat format = ImageFormat();
    // The check runs before anything is written to the stream.
    if (format != ifGray8 && format != ifColor8 && format != ifRGB24)
        throw ETgaError("TGA image must have 256 colors or true color");
    GbmWriteImage(stream, *this, "File.tga");
}

void TTgaGraphic::ReadInfo(const std::string& fileName) {
    info_ = GbmReadFileInfo(fileName, 18, "File.tga", "");
}

} // namespace lumora
