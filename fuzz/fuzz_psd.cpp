// Feeds arbitrary bytes to the layered-document reader and touches every decoded pixel.
#include "fuzz/FuzzImage.h"
#include "image/PsdGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return lumora::fuzz::LoadAndTouch<lumora::TPSDGraphic>(data, size);
}
