#include "viewer/ViewerDocument.h"

#include "common/ExtensionList.h"
#include "viewer/PathParts.h"

namespace lumora {

TViewerDocument::TViewerDocument() : image_(std::make_unique<TDibGraphic>()) {}

void TViewerDocument::SetCurrentFile(const std::string& path) {
    CurrentFile = path;
    CurrentExt = UpperCase(ExtractFileExt(path));
}

void TViewerDocument::RevertToPreviousFile() {
    SetCurrentFile(PreviousFile == NoFile ? std::string() : PreviousFile);
}

void TViewerDocument::SetImage(std::unique_ptr<TDibGraphic> picture) {
    image_ = picture ? std::move(picture) : std::make_unique<TDibGraphic>();
    ++ImageVersion;
}

void TViewerDocument::ClearImage() {
    image_ = std::make_unique<TDibGraphic>();
    ++ImageVersion;
}

std::string TViewerDocument::PageText() const {
    return "Page " + std::to_string(CurrentPage + 1) + " of " + std::to_string(PageCount);
}

std::string TViewerDocument::InfoPanel() const {
    std::string text = std::to_string(ImageWidth) + "x" + std::to_string(ImageHeight) + "(" +
                       std::to_string(ImageDepth) + ")";
    if (JpegReduced) text += " [1:" + std::to_string(JpegScale) + "]";
    text += ImageKind == ViewerImageKind::Ddb ? " ddb" : " dib";
    return text;
}

std::string TViewerDocument::Caption() const {
    if (CurrentFile.empty()) return ProgramCaption;
    return FileNameOf(CurrentFile) + " - " + ProgramCaption;
}

void TViewerDocument::TakeInfoFromImage() {
    ImageWidth = image_->Width();
    ImageHeight = image_->Height();
    int bits = image_->Empty() ? 0 : image_->BitCount();
    ImageDepth = int16_t(bits > 15 ? 24 : bits);
}

} // namespace lumora
