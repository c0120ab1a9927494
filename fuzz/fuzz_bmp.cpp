// Feeds arbitrary bytes to the bmp reader and reads every decoded pixel.
#include "fuzz/FuzzImage.h"
#include "image/BmpGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return lumora::fuzz::LoadAndTouch<lumora::TBmpGraphic>(data, size);
}
