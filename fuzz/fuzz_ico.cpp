// Feeds arbitrary bytes to the ico reader and reads every decoded pixel.
#include "fuzz/FuzzImage.h"
#include "image/IconGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return lumora::fuzz::LoadAndTouch<lumora::TIconGraphic>(data, size);
}
