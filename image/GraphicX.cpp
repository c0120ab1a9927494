/*
 * Gives property-record readers their base behaviour. Assign carries the record across. CanLoad by
 * name opens the file read-only and asks the stream overload, which answers false here, as does
 * ReadImageProperties after it resets the record.
 */
#include "image/GraphicX.h"

namespace lumora {

TGraphicX::TGraphicX() : converter_(std::make_unique<TPixelConverter>()) {}

void TGraphicX::Assign(const TDibGraphic* source) {
    // The record is copied before the base Assign runs, and only when source really is a
    // TGraphicX.
    if (auto x = dynamic_cast<const TGraphicX*>(source)) properties_ = x->properties_;
    TDibGraphic::Assign(source);
}

bool TGraphicX::CanLoad(const std::string& fileName) {
    try {
        TFileStream file(fileName, FileMode::OpenRead);
        return CanLoad(file);
    } catch (const EStreamError&) {
        return false;
    }
}

bool TGraphicX::CanLoad(TStream&) { return false; }

bool TGraphicX::ReadImageProperties(TStream&) {
    properties_ = TImageProperties{};
    properties_.fileGamma = 1.0f;
    return false;
}

void TGraphicX::GraphicError(const std::string& message) { throw EInvalidGraphic(message); }

void SwapShort(uint16_t* words, size_t count) {
    // Swaps the two bytes of each word in place, e.g. 0x1234 becomes 0x3412.
    for (size_t i = 0; i < count; ++i) words[i] = uint16_t((words[i] >> 8) | (words[i] << 8));
}

} // namespace lumora
