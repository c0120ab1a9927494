/*
 * Offers the open, header-query and convert steps without a window, reusing the viewer's open and
 * save routes. Each call builds a fresh HeadlessViewer with scripted prompts, a headless cursor
 * and default settings, runs the route on it, and throws EZudeveraError when the input is
 * unreadable or the output type unknown.
 */
#include "viewer/HeadlessRoutes.h"

#include "common/ExtensionList.h"
#include "image/ImageGuard.h"
#include "platform/ScriptedPrompts.h"
#include "viewer/GrayReduction.h"
#include "viewer/ImageInfo.h"
#include "viewer/LibraryImaging.h"
#include "viewer/OpenRoute.h"
#include "viewer/SaveRoute.h"

#include <algorithm>

namespace lumora {

namespace {

struct HeadlessViewer {
    platform::ScriptedPrompts prompts;
    TViewerDocument doc;
    ProgramSettings settings{24};
    LumoraImagingLibrary library;
    RecordingViewerServices services;
    platform::HeadlessCursor cursor;
    // Declared last, so every member it refers to is already constructed when it is built.
    ViewerContext context{doc, settings, prompts, library, services, cursor};

    HeadlessViewer() {
        settings.Viewer = ViewerSettings::Defaults(24);
        // Full size, as a device-independent picture; 1-bit pages as they are.
        settings.Viewer.FitToWindow = false;
        settings.Viewer.FaxQuality = 0;
        settings.Viewer.AutoReduce = false;
    }
};

} // namespace

HeadlessImageInfo ReadHeadlessImageInfo(const std::string& path) {
    HeadlessViewer viewer;
    if (ReadImageInfo(path, viewer.doc, viewer.library) != iiImage)
        throw EZudeveraError("Not a readable picture");
    // What the open route would refuse, the header query refuses too.
    CheckImageSize(viewer.doc.ImageWidth, viewer.doc.ImageHeight,
                   std::max<int>(viewer.doc.ImageDepth, 1));
    return {viewer.doc.ImageWidth, viewer.doc.ImageHeight, viewer.doc.ImageDepth,
            viewer.doc.PageCount};
}

// Returns 0 for unknown extensions, which HeadlessConvert rejects; JPEG is recognised by
// IsJpegName, and gray picks the grey JPEG entry.
int SaveEntryForName(const std::string& path, bool gray) {
    const std::string ext = UpperCase(ExtractFileExt(path));
    if (ext == ".BMP" || ext == ".DIB") return seBmp;
    if (ext == ".PCX") return sePcx;
    if (ext == ".PNG") return sePng;
    if (IsJpegName(path)) return gray ? seJpegGray : seJpegColor;
    if (ext == ".TGA") return seTga;
    if (ext == ".TIF" || ext == ".TIFF") return seTiffDeflate;
    return 0;
}

std::unique_ptr<TDibGraphic> HeadlessOpen(const std::string& path) {
    HeadlessViewer viewer;
    viewer.doc.SetCurrentFile(path);
    TOpenRoute open(viewer.context);
    if (!open.BtnOpenEx()) throw EZudeveraError("Not a readable picture");
    auto image = std::make_unique<TDibGraphic>();
    // The picture leaves the temporary viewer through TakeImage before that viewer is destroyed.
    image->TakeImage(viewer.doc.Image());
    return image;
}

void HeadlessConvert(const std::string& input, const std::string& output,
                     const HeadlessSaveOptions& options) {
    // The output type is checked before the input is opened, so a bad name fails without reading
    // anything.
    const int entry = SaveEntryForName(output, options.gray);
    if (entry == 0)
        throw EZudeveraError("Unknown image file type \"" + ExtractFileExt(output) + "\"");
    HeadlessViewer viewer;
    viewer.doc.SetCurrentFile(input);
    TOpenRoute open(viewer.context);
    if (!open.BtnOpenEx()) throw EZudeveraError("Not a readable picture");
    platform::IgnorableConfirmation confirmations;
    TSaveRoute save(viewer.context, confirmations);
    // A quality outside 0..128 becomes 50: -1 and 200 both give 50.
    const int quality = options.quality < 0 || options.quality > 128 ? 50 : options.quality;
    TDibGraphic& image = viewer.doc.Image();
    // An 8-bit source goes to the grey entry unchanged; other depths are reduced first.
    if (entry == seJpegGray && image.BitCount() != 8) {
        // The grey entry reduces first, as "Save as" does.
        TDibGraphic grey;
        ReduceToGray256(image, grey);
        save.WriteImage(grey, entry, output, quality, options.progressive);
        return;
    }
    save.WriteImage(image, entry, output, quality, options.progressive);
}

} // namespace lumora
