// Feeds arbitrary bytes to the tga reader and reads every decoded pixel.
#include "fuzz/FuzzImage.h"
#include "image/TgaGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return lumora::fuzz::LoadAndTouch<lumora::TTgaGraphic>(data, size);
}
