/*
 * Keeps the viewer image behind a unique pointer that is never null and replaces it only through
 * SetImage, SetFinerDecode or ClearImage. Each of these bumps ImageVersion, but only a new picture
 * or a clear also bumps PictureVersion. ShownWidth and ShownHeight report the file's own size only
 * while the raster matches a reduced JPEG decode of it. The text methods build the status, info
 * and caption strings from the fields.
 */
#include "viewer/ViewerDocument.h"

#include "common/ExtensionList.h"
#include "viewer/PathParts.h"

namespace lumora {

// The image starts as an empty graphic, so Image() can be dereferenced before any file is opened.
TViewerDocument::TViewerDocument() : image_(std::make_unique<TDibGraphic>()) {}

void TViewerDocument::SetCurrentFile(const std::string& path) {
    CurrentFile = path;
    CurrentExt = UpperCase(ExtractFileExt(path));
}

void TViewerDocument::RevertToPreviousFile() {
    // When no file was opened yet ("*"), this reverts to the empty path, never to "*" itself.
    SetCurrentFile(PreviousFile == NoFile ? std::string() : PreviousFile);
}

void TViewerDocument::SetImage(std::unique_ptr<TDibGraphic> picture) {
    // A null picture leaves an empty graphic rather than a null pointer.
    image_ = picture ? std::move(picture) : std::make_unique<TDibGraphic>();
    ++ImageVersion;
    ++PictureVersion;
}

void TViewerDocument::SetFinerDecode(std::unique_ptr<TDibGraphic> picture) {
    // A failed finer decode keeps the current raster and both counters unchanged.
    if (!picture) return;
    image_ = std::move(picture);
    // Only ImageVersion moves, so a window that watches PictureVersion keeps its place and view.
    ++ImageVersion;
}

void TViewerDocument::ClearImage() {
    image_ = std::make_unique<TDibGraphic>();
    ++ImageVersion;
    ++PictureVersion;
}

namespace {

// Whether raster is what a decode of side at 1/scale gives (rounded up),
// so an edited raster is never mistaken for a reduced decode.
bool ReducedFrom(int32_t raster, int32_t side, int scale) {
    // Example: side 1001 at scale 4 gives (1001 + 3) / 4 = 251. Scale 1 or a zero side never
    // counts as reduced.
    return scale > 1 && side > 0 && raster == (int64_t(side) + scale - 1) / scale;
}

} // namespace

int32_t TViewerDocument::ShownWidth() const {
    // Both sides must match, so a raster cropped or resized in only one direction is shown at its
    // own size.
    const bool reduced = JpegReduced && ReducedFrom(image_->Width(), ImageWidth, JpegScale) &&
                         ReducedFrom(image_->Height(), ImageHeight, JpegScale);
    return reduced ? ImageWidth : image_->Width();
}

int32_t TViewerDocument::ShownHeight() const {
    const bool reduced = JpegReduced && ReducedFrom(image_->Width(), ImageWidth, JpegScale) &&
                         ReducedFrom(image_->Height(), ImageHeight, JpegScale);
    return reduced ? ImageHeight : image_->Height();
}

std::string TViewerDocument::PageText() const {
    // CurrentPage 0 with PageCount 3 reads "Page 1 of 3".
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
    // Example: 16 or 32 bits become 24, and an empty image gives 0.
    ImageDepth = int16_t(bits > 15 ? 24 : bits);
}

} // namespace lumora
