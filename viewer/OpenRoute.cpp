/*
 * Opens a file into the viewer document. The Open button, the file dialog and drag-and-drop hand
 * text, vector, script and media files to other services, and pass pictures to OpenCurrent.
 * OpenCurrent classifies the file into a scratch record. OpenClassified saves the document's
 * previous picture information in saved_ before overwriting it, and OpenImage picks a decoder by
 * extension: the JPEG decoder, the imaging library for multi-page and Photo CD files, or the
 * program's own codecs. When decoding fails, OpenImage restores the saved information, and every
 * failure is reported through OpenFailed. Page commands reload single pages through LoadWithCodec.
 */
#include "viewer/OpenRoute.h"

#include "common/ExtensionList.h"
#include "image/BmpGraphic.h"
#include "image/IconGraphic.h"
#include "image/ImageErrors.h"
#include "image/ImageGuard.h"
#include "image/ImageOps.h"
#include "image/JpegImage.h"
#include "image/PcxGraphic.h"
#include "image/PsdGraphic.h"
#include "image/TgaGraphic.h"
#include "viewer/CodecBridge.h"
#include "viewer/ImageInfo.h"
#include "viewer/PathParts.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace lumora {

using platform::Button;
using platform::MessageKind;

// This is the decoded size in bytes, rounded down to a multiple of 4096. For example, 1000 x 1000
// at 24 bits gives 3,000,000 bytes, reported as 2,998,272. On a palette display with auto-reduce
// the same picture counts as 8 bits, giving 999,424. Unlisted depths count as 0.
int64_t ImageSizeEstimate(int64_t width, int64_t height, int depth, const DisplayInfo& display,
                          bool autoReduce) {
    if (width <= 0 || height <= 0) return 0;
    if (depth == 24 && display.PaletteDisplay() && autoReduce) depth = 8;
    const int64_t pixels = width * height;
    int64_t bytes = 0;
    switch (depth) {
    case 1:
        bytes = pixels / 8;
        break;
    case 4:
        bytes = pixels / 2;
        break;
    case 8:
        bytes = pixels;
        break;
    case 15:
    case 16:
        bytes = pixels * 2;
        break;
    case 24:
        bytes = pixels * 3;
        break;
    default:
        bytes = 0;
    }
    return bytes / 4096 * 4096;
}

uint32_t PictureBackground(uint32_t setting) {
    // With the top bit set the background is white. Otherwise the low three bytes go to MakeColor
    // in ascending byte order.
    if (setting & 0x80000000u) return 0xFFFFFF;
    return MakeColor(uint8_t(setting), uint8_t(setting >> 8), uint8_t(setting >> 16));
}

namespace {

constexpr size_t MaxScriptLines = 1'000'000;
constexpr off_t MaxScriptBytes = 64 << 20;

std::vector<std::string> ReadScriptLines(const std::string& path) {
    std::vector<std::string> lines;
    // Far beyond any real script; a larger file is not read at all.
    struct stat st {};
    // A missing, non-regular or oversized file yields an empty list without being opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxScriptBytes)
        return lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Reading stops at the line cap, and a trailing CR is stripped so CRLF files give the same
    // lines as LF files.
    while (in && lines.size() < MaxScriptLines && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Exceptions from LoadFromFile are not caught here; they reach the caller.
template <typename Codec> std::unique_ptr<TDibGraphic> LoadFile(const std::string& path) {
    auto image = std::make_unique<Codec>();
    image->LoadFromFile(path);
    return image;
}

} // namespace

std::string TOpenRoute::OpenFilter() const {
    return ViewerOpenFilter(c_.library);
}

namespace {

// The option's caption as the user reads it.
std::string OptionName() {
    std::string option = MaxPictureOptionCaption;
    // The first '&', the accelerator marker, is removed from the caption.
    option.erase(option.find('&'), 1);
    return option;
}

} // namespace

// The picture's megapixels are rounded up and the limit's are rounded down. For example, 4001 x
// 3000 = 12,003,000 pixels is shown as 13 megapixels.
std::string PictureTooLargeText(int64_t width, int64_t height, int64_t maxPixels) {
    const std::string option = OptionName();
    return "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels (" + std::to_string((width * height + 999999) / 1000000) +
           " megapixels), more than the limit of " + std::to_string(maxPixels / 1000000) +
           " megapixels.\nRaise \"" + option +
           "\" on the Graphics tab of Tools | Options to open it.";
}

void TOpenRoute::OpenFailed(const std::string& path, const std::string& reason, bool libraryBox) {
    TViewerDocument& doc = c_.doc;
    // An empty reason is replaced by a generic sentence, so the panel and the box always have
    // text.
    lastFailure_ = reason.empty() ? "The file could not be read." : reason;
    lastFailedFile_ = path;
    // The caption is cleared only when no picture is shown and the failed file was the previous
    // one or there was none.
    if (doc.Image().Empty() && (doc.PreviousFile == path || doc.PreviousFile.empty())) {
        // Nothing is shown: the window must not carry the failed file's name.
        doc.PreviousFile = TViewerDocument::NoFile;
        doc.SetCurrentFile("");
        doc.UpdateCaption();
    }
    std::string oneLine = lastFailure_;
    // Newlines become spaces so the message panel shows the reason on one line.
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    doc.MessagePanel = "Cannot open " + FileNameOf(path) + ": " + oneLine;
    // A slideshow goes on with its next picture without stopping for a box.
    if (c_.state.slideshowRunning) return;
    // Failures on the library's route show the library's own error box instead of the program's
    // message.
    if (libraryBox) {
        c_.library.ShowErrorBox(c_.prompts);
        return;
    }
    c_.prompts.ShowMessage({.kind = MessageKind::Error,
                            .text = "Cannot open \"" + path + "\".\n\n" + lastFailure_,
                            .caption = ProgramCaption});
}

int TOpenRoute::JpegScale(int width, int height) const {
    const ViewerState& s = c_.state;
    // Half-resolution mode always decodes at scale 2.
    if (s.halfResolutionJpeg) return 2;
    // Auto-size in a normal window fits to the screen area; every other case fits to the view
    // area.
    const bool adjusted = c_.Live().AutoSize && !s.fullScreen && !s.slideshowRunning &&
                          s.screenAreaWidth > 0 && s.screenAreaHeight > 0;
    return adjusted
               ? TJpegImage::FitToWindowScale(width, height, s.screenAreaWidth, s.screenAreaHeight)
               : TJpegImage::FitToWindowScale(width, height, s.areaWidth, s.areaHeight);
}

bool TOpenRoute::RedecodeJpeg(int scale) {
    TViewerDocument& doc = c_.doc;
    // A finer decode is attempted only for an unmodified, non-empty JPEG that was decoded reduced
    // and only when the requested scale is smaller than the current one.
    if (!doc.JpegReduced || scale >= doc.JpegScale || doc.ImageModified ||
        !IsJpegName(doc.CurrentFile) || doc.Image().Empty())
        return false;
    const bool gray = doc.Image().BitCount() == 8;
    TJpegImage jpeg;
    jpeg.SetScale(scale);
    // Palette displays quantise to 236 colours, the same as the first decode in DecodeJpeg.
    if (c_.display.PaletteDisplay()) jpeg.SetQuantize(236, c_.Live().JpegPalette);
    auto picture = std::make_unique<TDibGraphic>();
    try {
        jpeg.DecodeFile(doc.CurrentFile, *picture);
    } catch (const std::exception&) {
        // A decoder exception keeps the current picture and reports no finer decode.
        return false;
    }
    // The file may have been replaced since it was opened.
    if (picture->Empty() || jpeg.InfoWidth() != doc.ImageWidth ||
        jpeg.InfoHeight() != doc.ImageHeight || (picture->BitCount() == 8) != gray)
        return false;
    // JPEG decodes get the view gamma when decoded, since OpenImage corrects only non-JPEG
    // pictures.
    if (c_.state.viewGamma != 100 && c_.applyViewGamma) c_.applyViewGamma(*picture);
    doc.JpegScale = jpeg.Scale();
    doc.JpegReduced = jpeg.Scale() > 1;
    doc.SetFinerDecode(std::move(picture));
    return true;
}

Button TOpenRoute::CloseNow(CloseControl control) {
    // While a critical process runs, closing is always refused after a warning.
    if (c_.doc.CriticalProcess) {
        c_.prompts.Ask(MessageKind::Warning,
                       "A critical process is being executed.\nCancel the process to proceed.",
                       {Button::Ok});
        return Button::No;
    }
    // The album question is asked only when editing an album and the request does not come from
    // the Open button.
    const bool album = c_.state.albumEditing && control != CloseControl::OpenButton;
    Button answer = c_.prompts.Ask(MessageKind::Confirmation,
                                   album ? "Discard slideshow/album?"
                                         : "You have unsaved changes.\nDiscard modified image?",
                                   {Button::Yes, Button::No});
    // Any answer other than Yes counts as No. Yes clears the modified flag so later checks do not
    // ask again.
    if (answer != Button::Yes) return Button::No;
    c_.doc.ImageModified = false;
    return Button::Yes;
}

bool TOpenRoute::BtnOpenClick(bool withDialog) {
    TViewerDocument& doc = c_.doc;
    c_.state.handTool = true;
    if (doc.ImageModified && CloseNow(CloseControl::OpenButton) == Button::No) {
        // The picture stays, so the current file is still the one shown.
        if (!withDialog) doc.RevertToPreviousFile();
        return false;
    }
    if (withDialog) {
        auto chosen = c_.prompts.AskOpenFile({.title = "Open",
                                              .filter = OpenFilter(),
                                              .initialFolder = c_.settings.OpenDir,
                                              .multiSelect = true});
        // A cancelled dialog or one with no paths opens nothing.
        if (!chosen || chosen->paths.empty()) return false;
        const std::string path = chosen->paths.front();
        if (chosen->paths.size() > 1) {
            // The others follow the first in the order chosen, once the first
            // has taken its place in the list.
            const bool opened = BtnOpenChosen(path);
            // The remaining paths are added only after the first one has been handled, whether or
            // not it opened.
            c_.services.AddFiles(
                std::vector<std::string>(chosen->paths.begin() + 1, chosen->paths.end()));
            return opened;
        }
        return BtnOpenChosen(path);
    }
    return OpenCurrent();
}

bool TOpenRoute::BtnOpenChosen(const std::string& path) {
    // Text, vector and .SSQ files are handed elsewhere and return false because no picture was
    // opened.
    if (InExtensionList(path, TextExtensions)) {
        c_.services.ShowText(path);
        return false;
    }
    if (InExtensionList(path, VectorExtensions)) {
        c_.services.DrawVector(path);
        return false;
    }
    if (UpperCase(ExtractFileExt(path)) == ".SSQ") {
        DragOpen(path);
        return false;
    }
    c_.doc.SetCurrentFile(path);
    return OpenCurrent();
}

bool TOpenRoute::OpenCurrent() {
    TViewerDocument& doc = c_.doc;
    ImageInfoOptions options{.photoCdStep = c_.Live().PhotoCdStep,
                             .startingUp = c_.state.startingUp};
    // Classify into a scratch record first: the shown picture keeps its
    // information until the new one has really been opened.
    FileImageInfo info;
    // A negative result is a failure, iiMedia goes to the player, and every other result goes to
    // OpenClassified.
    const int16_t result = ClassifyImageFile(doc.CurrentFile, c_.library, options, info);
    if (result == iiMedia) {
        // If the player refuses the file, the current file goes back to the previous one.
        if (!c_.services.PlayMedia(doc.CurrentFile)) {
            doc.RevertToPreviousFile();
            return false;
        }
        doc.CommitCurrentFile();
        c_.services.RecordFile(doc.CurrentFile);
        return true;
    }
    if (result < 0) {
        const std::string failed = doc.CurrentFile;
        doc.RevertToPreviousFile();
        doc.StatusReady();
        if (!failed.empty()) OpenFailed(failed, info.error);
        return false;
    }
    // Only iiImage results carry a size, so only they can be refused here. The limit is checked
    // against width times height.
    if (result == iiImage && info.width * info.height > MaxImagePixels()) {
        // Refused before anything is decoded, with the way out named.
        const std::string failed = doc.CurrentFile;
        doc.RevertToPreviousFile();
        doc.StatusReady();
        OpenFailed(failed, PictureTooLargeText(info.width, info.height, MaxImagePixels()));
        return false;
    }
    ForgetFailure();
    return OpenClassified(result, info);
}

bool TOpenRoute::OpenClassified(int16_t result, const FileImageInfo& info) {
    TViewerDocument& doc = c_.doc;
    // A JPEG whose header failed (iiJpegRetry) learns its size from the decoder.
    saved_ = SavedInfo{doc.ImageWidth, doc.ImageHeight, doc.ImageDepth,
                       doc.PageCount,  doc.CurrentPage, doc.MarkedForLibrary};
    // Results other than iiImage get size and depth 0, which DecodeJpeg or TakeInfoFromImage fill
    // in later.
    doc.ImageWidth = result == iiImage ? int32_t(info.width) : 0;
    doc.ImageHeight = result == iiImage ? int32_t(info.height) : 0;
    // Depths above 15 are stored as 24, so 16 and 32 both become 24 while 15 stays 15.
    doc.ImageDepth = result == iiImage ? int16_t(info.bits > 15 ? 24 : info.bits) : 0;
    doc.PageCount = result == iiImage ? info.pages : 1;
    doc.MarkedForLibrary = result == iiImage && info.marked;
    infoReplaced_ = true;
    if (!OpenImage()) return false;
    AfterOpen();
    return true;
}

void TOpenRoute::AfterOpen() {
    TViewerDocument& doc = c_.doc;
    doc.ImageModified = false;
    // The file is committed before the caption is updated, and its folder becomes the dialog's
    // next starting folder.
    doc.CommitCurrentFile();
    doc.UpdateCaption();
    c_.settings.OpenDir = FolderOf(doc.CurrentFile);
    c_.services.RecordFile(doc.CurrentFile);
    // Page controls are shown only for files with more than one page.
    c_.state.pageControlsVisible = doc.PageCount > 1;
    if (doc.PageCount > 1) doc.StatusPage();
}

bool TOpenRoute::BtnOpenEx() {
    TViewerDocument& doc = c_.doc;
    const std::string path = doc.CurrentFile;
    // These names are handed over only when they are not also recognised picture extensions. The
    // current file set by the caller is reverted first.
    if (InExtensionList(path, TextExtensions) && !InExtensionList(path, RecognisedExtensions)) {
        doc.RevertToPreviousFile();
        c_.services.ShowText(path);
        return false;
    }
    if (InExtensionList(path, VectorExtensions) && !InExtensionList(path, RecognisedExtensions)) {
        doc.RevertToPreviousFile();
        c_.services.DrawVector(path);
        return false;
    }
    // Everything else goes through the Open button's path without a dialog, which still asks about
    // unsaved changes.
    return BtnOpenClick(false);
}

void TOpenRoute::DragOpen(const std::string& path) {
    TViewerDocument& doc = c_.doc;
    const std::string ext = UpperCase(ExtractFileExt(path));
    if (ext == ".ZIP") {
        c_.prompts.Information("ZIP archives are not supported.\n" + path);
        return;
    }
    if (ext == ".SSQ") {
        // A script that cannot be read hands over an empty list.
        c_.services.PlayScript(path, ReadScriptLines(path));
        return;
    }
    doc.SetCurrentFile(path);
    BtnOpenEx();
}

std::unique_ptr<TDibGraphic> TOpenRoute::DecodeJpeg(bool& ddb, bool& damaged) {
    const ViewerSettings& live = c_.Live();
    TViewerDocument& doc = c_.doc;
    int scale = 1;
    // The decode is at full scale unless fit-to-window, a slideshow or half resolution asks for a
    // reduced one.
    if (live.FitToWindow || c_.state.slideshowRunning || c_.state.halfResolutionJpeg)
        scale = JpegScale(doc.ImageWidth, doc.ImageHeight);
    TJpegImage jpeg;
    jpeg.SetScale(scale);
    if (c_.display.PaletteDisplay()) jpeg.SetQuantize(236, live.JpegPalette);
    auto picture = std::make_unique<TDibGraphic>();
    // A decode that ends with warnings still returns its picture, marked as damaged.
    damaged = jpeg.DecodeFile(doc.CurrentFile, *picture) == JpegStatusWarnings;
    // ddb is chosen for 24-bit decodes on non-palette displays with auto-reduce on.
    ddb = !c_.display.PaletteDisplay() && live.AutoReduce && picture->BitCount() == 24;
    if (c_.state.viewGamma != 100 && c_.applyViewGamma) c_.applyViewGamma(*picture);
    doc.JpegScale = jpeg.Scale();
    doc.JpegReduced = jpeg.Scale() > 1;
    // When classification gave no size, as with a failed JPEG header, size and depth come from the
    // decoder.
    if (doc.ImageWidth <= 0 || doc.ImageHeight <= 0) {
        doc.ImageWidth = jpeg.InfoWidth();
        doc.ImageHeight = jpeg.InfoHeight();
        doc.ImageDepth = int16_t(jpeg.InfoBitsPerPixel());
    }
    return picture;
}

std::unique_ptr<TDibGraphic> TOpenRoute::ThroughLibrary(std::unique_ptr<TDibGraphic> picture) {
    if (!picture) return nullptr;
    // The library's Show result replaces the picture, so a null input stays null.
    return c_.library.Show(*picture);
}

std::unique_ptr<TDibGraphic> TOpenRoute::LoadBmp() {
    const std::string& path = c_.doc.CurrentFile;
    // Large or 4-bit bitmaps first clear undo and the clipboard, then try the read-ahead and the
    // own codec. An exception falls through to the library below.
    if (ImageSizeEstimate(c_) > LargeImageBytes || c_.doc.ImageDepth == 4) {
        if (c_.clearUndo) c_.clearUndo();
        if (c_.clearClipboard) c_.clearClipboard();
        try {
            if (auto ahead = c_.readAhead->Take(path, ReadAheadKind::Bmp, 0)) return ahead;
            return LoadFile<TBmpGraphic>(path);
        } catch (const std::exception&) {
            // the library and the codec get their turn below
        }
    }
    // Single-page pictures are shown at full size: the fax-quality preview
    // belongs to the multi-page route.
    if (auto shown = c_.library.LoadPage(path, 0, 0)) return shown;
    auto bmp = LoadFile<TBmpGraphic>(path);
    // Bitmaps above 8 bits are kept as decoded; shallower ones go through the library's Show.
    if (bmp->BitCount() > 8) return bmp;
    return ThroughLibrary(std::move(bmp));
}

std::unique_ptr<TDibGraphic> TOpenRoute::LoadWithCodec(bool multiPage, int page) {
    const TViewerDocument& doc = c_.doc;
    const std::string& path = doc.CurrentFile;
    const std::string& ext = doc.CurrentExt;
    if (ext == ".BMP" || ext == ".DIB") return LoadBmp();
    if (ext == ".TGA") {
        auto tga = LoadFile<TTgaGraphic>(path);
        return tga->BitCount() > 8 ? std::move(tga) : ThroughLibrary(std::move(tga));
    }
    if (ext == ".PNG") {
        const uint32_t background = PictureBackground(c_.Live().BackColor);
        auto png = c_.readAhead->Take(path, ReadAheadKind::Png, background);
        if (!png) png = LoadPng(path, background);
        // Only 24-bit pictures larger than 128 x 128 = 16,384 pixels skip the library. For
        // example, a 100 x 100 24-bit PNG still goes through Show.
        if (png->BitCount() == 24 && int64_t(png->Width()) * png->Height() > 128 * 128) return png;
        return ThroughLibrary(std::move(png));
    }
    if (ext == ".PCX") {
        auto pcx = LoadFile<TPcxGraphic>(path);
        // On palette displays, or at 8 bits or fewer, the codec's picture is discarded and the
        // library loads the file instead.
        if (c_.display.PaletteDisplay() || pcx->BitCount() <= 8)
            return c_.library.LoadPage(path, 0, 0);
        return pcx;
    }
    if (ext == ".PSD") return LoadFile<TPSDGraphic>(path);
    if (ext == ".ICO") {
        auto icon = LoadFile<TIconGraphic>(path);
        return icon->BitCount() > 8 ? std::move(icon) : ThroughLibrary(std::move(icon));
    }
    // TIFFs marked for the library are left to the multi-page route.
    if ((ext == ".TIF" || ext == ".TIFF") && !doc.MarkedForLibrary) {
        auto tiff = c_.readAhead->Take(path, ReadAheadKind::Tiff, 0);
        if (!tiff) tiff = LoadTiff(path);
        return tiff->BitCount() > 8 ? std::move(tiff) : ThroughLibrary(std::move(tiff));
    }
    // Other extensions load only on the multi-page route, through the library at the fax quality
    // setting.
    if (!multiPage) return nullptr;
    return c_.library.LoadPage(path, page, c_.Live().FaxQuality);
}

bool TOpenRoute::OpenImage() {
    TViewerDocument& doc = c_.doc;
    const ViewerSettings& live = c_.Live();
    if (c_.clearUndo) c_.clearUndo();
    // These values are kept so that a failed open can put the previous picture's information back.
    doc.LibraryHandle = 0;
    doc.StatusLoading();
    const int16_t previousDepth = doc.ImageDepth;
    const int previousScale = doc.JpegScale;
    const bool previousReduced = doc.JpegReduced;
    const std::string& ext = doc.CurrentExt;

    std::unique_ptr<TDibGraphic> picture;
    bool ddb = false;
    bool damaged = false;
    int page = 0;
    std::string reason;
    // The imaging library's route: its failures get the library's own box.
    bool libraryRoute = false;
    try {
        if (IsJpegName(doc.CurrentFile)) {
            picture = DecodeJpeg(ddb, damaged);
        } else if (InExtensionList(doc.CurrentFile, LibraryMultiPageExtensions) ||
                   ((ext == ".TIF" || ext == ".TIFF") && doc.MarkedForLibrary)) {
            libraryRoute = true;
            // A FlashPix file opens on its next-to-last resolution page.
            if (ext == ".FPX") page = doc.PageCount > 2 ? doc.PageCount - 2 : 0;
            picture = LoadWithCodec(true, page);
        } else if (ext == ".PCD") {
            libraryRoute = true;
            // A running slideshow always uses Photo CD step 3.
            picture = c_.library.LoadPhotoCd(doc.CurrentFile,
                                             c_.state.slideshowRunning ? 3 : live.PhotoCdStep);
        } else if (InExtensionList(doc.CurrentFile, OwnCodecExtensions) || ext == ".TIFF" ||
                   ext == ".ICO") {
            picture = LoadWithCodec(false, 0);
            // Deep pictures become ddb only on non-palette displays with fast paint and
            // auto-reduce on, and only if they are not BMP or DIB, fit on the screen, and the
            // display has at least 15 bits per pixel.
            if (picture && picture->BitCount() > 8 && !c_.display.PaletteDisplay() &&
                live.FastPaint && live.AutoReduce) {
                const bool largerThanScreen = picture->Width() > c_.display.screenWidth ||
                                              picture->Height() > c_.display.screenHeight;
                // Pictures larger than the screen stay device-independent.
                if (!largerThanScreen && ext != ".BMP" && ext != ".DIB" &&
                    c_.display.bitsPerPixel >= 15)
                    ddb = true;
            }
        }
    } catch (const EImageTooLarge& e) {
        // Size failures show the program's message. When the stored size is over the limit, the
        // full limit text replaces the reader's; otherwise a reader message about megapixels gets
        // the option hint added.
        picture.reset();
        reason = e.what();
        libraryRoute = false;
        if (int64_t(doc.ImageWidth) * doc.ImageHeight > MaxImagePixels())
            reason = PictureTooLargeText(doc.ImageWidth, doc.ImageHeight, MaxImagePixels());
        else if (reason.find("megapixels") != std::string::npos)
            // The memory a reader may use follows the same limit.
            reason += "\nRaise \"" + OptionName() +
                      "\" on the Graphics tab of Tools | Options to open it.";
    } catch (const std::exception& e) {
        picture.reset();
        reason = e.what();
        libraryRoute = false;
    }
    // A read-ahead is for the first picture opened only.
    c_.readAhead->Drop();

    if (!picture || picture->Empty()) {
        const std::string failed = doc.CurrentFile;
        // Without exception text, the library's last error becomes the reason.
        if (reason.empty()) reason = c_.library.LastError();
        // The previous picture stays, and so does its information.
        doc.ImageDepth = previousDepth;
        if (infoReplaced_) {
            doc.ImageWidth = saved_.width;
            doc.ImageHeight = saved_.height;
            doc.ImageDepth = saved_.depth;
            doc.PageCount = saved_.pages;
            doc.CurrentPage = saved_.page;
            doc.MarkedForLibrary = saved_.marked;
            infoReplaced_ = false;
        }
        doc.JpegScale = previousScale;
        doc.JpegReduced = previousReduced;
        doc.RevertToPreviousFile();
        doc.StatusReady();
        OpenFailed(failed, reason, libraryRoute);
        return false;
    }
    infoReplaced_ = false;
    // For non-JPEG pictures the reduced flag is cleared and the view gamma is applied now.
    if (!IsJpegName(doc.CurrentFile)) {
        doc.JpegReduced = false;
        // JPEG decodes were corrected as they were decoded.
        if (c_.state.viewGamma != 100 && c_.applyViewGamma) c_.applyViewGamma(*picture);
    }
    std::string aspectFailure;
    // Aspect correction applies only to single-page pictures outside monitor mode.
    if (c_.state.aspectMode != TAspectMode::Monitor && doc.PageCount <= 1) {
        std::unique_ptr<TDibGraphic> shown;
        try {
            shown = AspectPicture(*picture, c_.state.aspectMode,
                                  {c_.state.areaWidth, c_.state.areaHeight});
        } catch (const std::exception& e) {
            // The picture is shown as stored instead.
            aspectFailure = e.what();
        }
        // AspectPicture returns null when the size would not change, and then the decoded picture
        // is kept.
        if (shown) {
            picture = std::move(shown);
            // What is shown is the mode's picture: no finer decode replaces it.
            ddb = false;
            doc.JpegReduced = false;
        }
    }
    doc.SetImage(std::move(picture));
    doc.ImageKind = ddb ? ViewerImageKind::Ddb : ViewerImageKind::Dib;
    if (ddb) doc.ImageDepth = 24;
    // Any size or depth still unknown is read from the shown picture.
    if (doc.ImageWidth <= 0 || doc.ImageHeight <= 0 || doc.ImageDepth <= 0) doc.TakeInfoFromImage();
    doc.CurrentPage = page;
    doc.StatusReady();
    // A truncated or corrupt JPEG shows what could be decoded, and says so.
    if (damaged) doc.MessagePanel = JpegDamagedText;
    // An aspect failure is set after the damaged text, so it replaces it on the panel.
    if (!aspectFailure.empty()) doc.MessagePanel = aspectFailure;
    if (!live.FitToWindow) doc.ZoomPanel = "100%";
    doc.UpdateCaption();
    doc.ReloadEnabled = true;
    return true;
}

// Modes other than BestFit first recompute the width, at least 1. The result is shrunk with
// FitRule only if it exceeds the area, which is clamped to at least 1 x 1. Null is returned when
// the size matches the stored one.
std::unique_ptr<TDibGraphic> AspectPicture(const TDibGraphic& picture, TAspectMode mode,
                                           ViewSize area) {
    const ViewSize stored{picture.Width(), picture.Height()};
    ViewSize shown = stored;
    if (mode != TAspectMode::BestFit)
        shown.Width = std::max(1, AspectWidth(mode, stored.Width, stored.Height));
    area = {std::max(1, area.Width), std::max(1, area.Height)};
    if (shown.Width > area.Width || shown.Height > area.Height) {
        shown = FitRule(area, shown);
        shown = {std::max(1, shown.Width), std::max(1, shown.Height)};
    }
    if (shown == stored) return nullptr;
    // Pictures below 4 bits scale fast, the others smoothly.
    const int flags = picture.BitCount() < 4 ? sfFast : sfSmooth;
    std::unique_ptr<TDibGraphic> scaled = ScaleImage(picture, shown.Width, shown.Height, flags);
    // Scaled results that are not RGB24 are raised to 24 bits.
    if (scaled->ImageFormat() != ifRGB24) scaled = IncreaseColors(*scaled, 24);
    return scaled;
}

bool TOpenRoute::mnuPageChange(int tag) {
    TViewerDocument& doc = c_.doc;
    // Page commands work only with page controls shown and at least two pages.
    if (!c_.state.pageControlsVisible || doc.PageCount < 2) return false;
    if (doc.ImageModified && CloseNow() == Button::No) return false;
    const int count = doc.PageCount;
    int page = doc.CurrentPage;
    switch (tag) {
    case PageNext:
        // Next and previous wrap around. With 4 pages, next from page 3 gives 0, and previous from
        // 0 gives 3.
        page = (page + 1) % count;
        break;
    case PagePrevious:
        page = (page + count - 1) % count;
        break;
    case PageFirst:
        page = 0;
        break;
    case PageLast:
        page = count - 1;
        break;
    // An unknown tag changes nothing.
    default:
        return false;
    }
    std::unique_ptr<TDibGraphic> picture;
    try {
        // Any exception counts as a failed load, and the current page and picture stay as they
        // are.
        picture = LoadWithCodec(true, page);
    } catch (const std::exception&) {
        picture.reset();
    }
    if (!picture || picture->Empty()) {
        doc.StatusPage();
        return false;
    }
    doc.SetImage(std::move(picture));
    doc.ImageKind = ViewerImageKind::Dib;
    // Only the size is taken from the new page; depth and page count are kept.
    doc.ImageWidth = doc.Image().Width();
    doc.ImageHeight = doc.Image().Height();
    doc.CurrentPage = page;
    doc.StatusPage();
    return true;
}

} // namespace lumora
