// Feeds arbitrary bytes to the pcx reader and reads every decoded pixel.
#include "fuzz/FuzzImage.h"
#include "image/PcxGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return lumora::fuzz::LoadAndTouch<lumora::TPcxGraphic>(data, size);
}
