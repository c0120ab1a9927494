/*
 * Carries out "Save as": the dialog is built from numbered format entries, asked again until a
 * target is accepted or given up, free space is checked, and WriteImage writes through a temporary
 * file. The entry number drives everything: filter position, extension, which option controls show
 * and which writer runs. Entry, quality and progressive flag are kept in members for the next
 * dialog. The document changes only after a successful write; a gray JPEG of a picture that is not
 * 8-bit then shows the reduced copy.
 */
#include "viewer/SaveRoute.h"

#include "common/AtomicFile.h"
#include "common/ExtensionList.h"
#include "image/BmpGraphic.h"
#include "image/CodecRegistry.h"
#include "image/JpegImage.h"
#include "image/PcxGraphic.h"
#include "image/TgaGraphic.h"
#include "platform/AppFolders.h"
#include "platform/VolumeInfo.h"
#include "viewer/CodecBridge.h"
#include "viewer/GrayReduction.h"
#include "viewer/PathParts.h"

#include <cstring>
#include <sys/stat.h>

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

constexpr const char* AdobeDeflateWarning =
    "This TIFF deflate format should be used to export\nimages to Adobe PhotoShop and "
    "ImageReady.\n\n"
    "Many apps will NOT read this TIFF variant.\n\n[Ignore] avoids this dialog (for experts).";

// True only for an existing directory; an empty name is rejected before stat.
bool FolderExists(const std::string& folder) {
    struct stat st {};
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Little-endian reads and writes, the byte order of BMP header fields.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// seTiff and any entry not listed here are written uncompressed.
TiffSaveCompression TiffCompression(int entry) {
    switch (entry) {
    case seTiffDeflate:
        return TiffSaveCompression::Deflate;
    case seTiffAdobeDeflate:
        return TiffSaveCompression::AdobeDeflate;
    case seTiffFax3:
        return TiffSaveCompression::FaxGroup3;
    case seTiffFax4:
        return TiffSaveCompression::FaxGroup4;
    case seTiffPackBits:
        return TiffSaveCompression::PackBits;
    default:
        return TiffSaveCompression::None;
    }
}

} // namespace

bool RepairBmpStream(TMemoryStream& stream) {
    const int64_t size = stream.Size();
    if (size < 54) return false;
    uint8_t* data = stream.Memory();
    // Header fields: where the pixels start, the info header's size and the pixel data's size.
    const uint32_t pixelOffset = GetU32(data + 10);
    const uint32_t headerSize = GetU32(data + 14);
    const uint32_t imageSize = GetU32(data + 34);
    // Nothing changes when the size is 0, when the pixels would start inside the headers, or when
    // offset plus size already reaches the stream's end, i.e. there is no trailing block to pull
    // forward. Example: offset 1078, image 10000, stream 12000 gives 11078 < 12000, so it goes on.
    if (imageSize == 0 || pixelOffset < 14 + headerSize || int64_t(pixelOffset) + imageSize >= size)
        return false;
    // The pixels are taken to be the last imageSize bytes; memmove because source and target may
    // overlap. In the example bytes 2000 to 11999 move to 1078, and the file size field becomes
    // 11078.
    std::memmove(data + pixelOffset, data + size - imageSize, imageSize);
    PutU32(data + 2, pixelOffset + imageSize);
    // "All colours" is only right when the palette space holds them all.
    const int bits = data[28] | (data[29] << 8);
    const int64_t paletteBytes = int64_t(pixelOffset) - 14 - headerSize;
    // For 8 bits a full palette needs 4 << 8 = 1024 bytes; offset 1078 after a 40-byte info header
    // leaves exactly 1024, so both colour-count fields become 0. A smaller palette keeps them.
    if (bits > 8 || paletteBytes >= (int64_t(4) << bits)) {
        PutU32(data + 46, 0);
        PutU32(data + 50, 0);
    }
    // Cuts off the stale copy of the pixels left behind the moved block.
    stream.SetSize(int64_t(pixelOffset) + imageSize);
    return true;
}

// Position n of the filter is SaveEntry n, so the fax and PackBits entries 10 to 12 exist only
// when oneBit appends them.
std::string TSaveRoute::Filter(bool oneBit) {
    std::string filter =
        "BMP (Windows Bitmap)|*.bmp|PCX (Zsoft Paintbrush)|*.pcx|PNG (Portable Network "
        "Graphics)|*.png|"
        "JPG (JPEG 8-bit gray)|*.jpg|JPG (JPEG 24-bit color)|*.jpg|TGA (Uncompressed Targa)|*.tga|"
        "TIF (Uncompressed TIFF)|*.tif|TIF (Deflated TIFF)|*.tif|TIF (Deflated Adobe TIFF)|*.tif";
    if (oneBit)
        filter +=
            "|TIF (Fax-Group3 TIFF)|*.tif|TIF (Fax-Group4 TIFF)|*.tif|TIF (Packbits TIFF)|*.tif";
    return filter;
}

std::string TSaveRoute::DefaultExtension(int entry) {
    switch (entry) {
    case seBmp:
        return "bmp";
    case sePcx:
        return "pcx";
    case sePng:
        return "png";
    case seJpegGray:
    case seJpegColor:
        return "jpg";
    case seTga:
        return "tga";
    default:
        return "tif";
    }
}

// JPEG entries show quality and progressive; PNG shows only the progressive control; the rest show
// neither.
platform::SaveControls TSaveRoute::ControlsFor(int entry) {
    const bool jpeg = entry == seJpegGray || entry == seJpegColor;
    return {.quality = jpeg,
            .progressive = jpeg || entry == sePng,
            .defaultExtension = DefaultExtension(entry)};
}

// Example: "photo.JPEG" with seBmp gives "photo.bmp"; "a.JPG" with seJpegColor is kept because the
// typed extension is lower-cased before comparing; a name with no extension gets ".bmp" added.
std::string TSaveRoute::WithEntryExtension(const std::string& path, int entry) {
    const std::string wanted = DefaultExtension(entry);
    const std::string typed = ExtractFileExt(path);
    if (!typed.empty() && LowerCase(typed.substr(1)) == wanted) return path;
    return path.substr(0, path.size() - typed.size()) + "." + wanted;
}

void TSaveRoute::SaveDialogTypeChange(int entry) {
    // Only the Adobe deflate entry warns; the key "AdobeDeflate" is what the ignorable
    // confirmations remember an Ignore under.
    if (entry != seTiffAdobeDeflate) return;
    confirmations_.Ask(c_.prompts, "AdobeDeflate",
                       {.kind = MessageKind::Warning,
                        .text = AdobeDeflateWarning,
                        .buttons = {Button::Ok, Button::Ignore}});
}

// Order: the last save folder, then the path box's folder, then the application folder; each of
// the first two is used only if it exists as a directory.
std::string TSaveRoute::InitialFolder() const {
    if (FolderExists(c_.settings.SaveDir)) return c_.settings.SaveDir;
    const std::string pathBoxFolder = FolderOf(c_.services.PathBoxPath());
    if (FolderExists(pathBoxFolder)) return pathBoxFolder;
    return platform::AppFolders::ApplicationFolder();
}

void TSaveRoute::WriteImage(const TDibGraphic& image, int entry, const std::string& path,
                            int quality, bool progressive) {
    // Every writer writes into the stream WriteFileAtomically hands over; an exception from any of
    // them reaches the caller, which mnuSaveClick turns into a message.
    WriteFileAtomically(path, [&](TStream& out) {
        switch (entry) {
        case seBmp: {
            TBmpGraphic bmp;
            bmp.Assign(&image);
            // TurboMode writes the BMP directly; otherwise it goes through memory so
            // RepairBmpStream can close a gap before the pixels.
            if (c_.Live().TurboMode) {
                bmp.SaveToStream(out);
            } else {
                TMemoryStream memory;
                bmp.SaveToStream(memory);
                RepairBmpStream(memory);
                out.WriteBuffer(memory.Memory(), size_t(memory.Size()));
            }
            break;
        }
        case sePcx: {
            TPcxGraphic pcx;
            pcx.Assign(&image);
            pcx.SaveToStream(out);
            break;
        }
        case sePng:
            WritePng(image, out, progressive);
            break;
        case seJpegGray:
        case seJpegColor: {
            TJpegImage jpeg;
            jpeg.SetQuality(quality);
            jpeg.SetProgressive(progressive);
            jpeg.SetGray(entry == seJpegGray);
            jpeg.Compress(image, out);
            break;
        }
        case seTga: {
            TTgaGraphic tga;
            // Pictures below 8 bits are promoted first, so the TGA writer always gets at least 8
            // bits.
            if (image.BitCount() < 8)
                PromoteTo8Bit(image, tga);
            else
                tga.Assign(&image);
            tga.SaveToStream(out);
            break;
        }
        default:
            WriteTiff(image, out, TiffCompression(entry));
            break;
        }
    });
}

bool TSaveRoute::mnuSaveClick() {
    TViewerDocument& doc = c_.doc;
    // With no picture no dialog opens and false is returned.
    if (doc.Image().Empty()) return false;
    const bool oneBit = doc.Image().BitCount() == 1;
    // A fax or PackBits entry remembered from a 1-bit picture is not in a colour picture's
    // nine-entry filter, so BMP is preselected then.
    platform::SaveFileRequest request{
        .title = "Save Image As",
        .filter = Filter(oneBit),
        .filterIndex = (!oneBit && lastEntry_ > seTiffAdobeDeflate) ? seBmp : lastEntry_,
        .defaultExtension = DefaultExtension(lastEntry_),
        .initialFolder = InitialFolder(),
        .fileName = BaseNameOf(doc.CurrentFile),
        .quality = lastQuality_,
        .progressive = lastProgressive_,
        .controlsFor = ControlsFor,
        .typeChanged = [this](int entry) { SaveDialogTypeChange(entry); },
    };
    std::string target;
    platform::SaveFileResult chosen;
    // Each round asks, fixes the entry and extension, and on an existing target asks: Yes writes,
    // No reopens the dialog on that name, folder and entry, anything else gives up.
    for (;;) {
        auto answer = c_.prompts.AskSaveFile(request);
        if (!answer || answer->path.empty()) return false;
        chosen = *answer;
        const int maxEntry = oneBit ? seTiffPackBits : seTiffAdobeDeflate;
        // maxEntry is 12 for 1-bit pictures, else 9; an index outside 1 to maxEntry falls back to
        // BMP.
        if (chosen.filterIndex < 1 || chosen.filterIndex > maxEntry) chosen.filterIndex = seBmp;
        target = WithEntryExtension(chosen.path, chosen.filterIndex);
        if (!FileExists(target)) break;
        c_.prompts.Beep();
        Button overwrite =
            c_.prompts.Ask(MessageKind::Confirmation, target + " exists.\nOverwrite?",
                           {Button::Yes, Button::No, Button::Cancel});
        if (overwrite == Button::Yes) break;
        if (overwrite != Button::No) return false;
        request.filterIndex = chosen.filterIndex;
        request.fileName = FileNameOf(target);
        request.initialFolder = FolderOf(target);
    }
    const int entry = chosen.filterIndex;
    // A quality outside 0 to 128 is written as 50.
    const int quality = chosen.quality < 0 || chosen.quality > 128 ? 50 : chosen.quality;
    lastEntry_ = entry;
    lastQuality_ = chosen.quality;
    lastProgressive_ = chosen.progressive;

    doc.StatusSaving(target);
    // The picture as it will be written; the view changes only when the write succeeded.
    const TDibGraphic* picture = &doc.Image();
    TDibGraphic grey;
    // A gray JPEG of any depth but 8 writes a 256-gray copy, and the estimate below then counts 8
    // bits.
    if (entry == seJpegGray && doc.Image().BitCount() != 8) {
        ReduceToGray256(doc.Image(), grey);
        picture = &grey;
    }

    const int64_t estimate =
        ImageSizeEstimate(picture->Width(), picture->Height(),
                          picture == &grey ? 8 : doc.ImageDepth, c_.display, c_.Live().AutoReduce);
    const int64_t free =
        freeSpace ? freeSpace(FolderOf(target)) : platform::FreeDiskSpace(FolderOf(target));
    // A free value of 0 or less counts as unknown and skips the check. Example: 30 MiB estimated
    // and 12 MiB free shows "Req.: 30720 Kb Free: 12288 Kb" and stops before writing.
    if (free > 0 && free < estimate) {
        c_.prompts.Ask(MessageKind::Warning,
                       "Insufficient disk space.\nReq.: " + std::to_string(estimate / 1024) +
                           " Kb\nFree: " + std::to_string(free / 1024) +
                           " Kb\n\nSave operation failed.",
                       {Button::Ok});
        doc.StatusReady();
        return false;
    }

    // On failure the document and view stay as they were; only the status returns to ready.
    try {
        WriteImage(*picture, entry, target, quality, chosen.progressive);
    } catch (const std::exception& e) {
        // The reason (a full disk, a read-only file, a folder) tells the user what to change.
        c_.prompts.Ask(MessageKind::Error,
                       std::string(ProgramCaption) + " Write failure.\nSave Format=" +
                           std::to_string(entry) + "\n" + target + "\n\n" + e.what(),
                       {Button::Ok});
        doc.StatusReady();
        return false;
    }

    // Only after a successful write does the gray copy become the shown picture, with depth 8.
    if (picture == &grey) {
        auto shown = std::make_unique<TDibGraphic>();
        shown->Assign(&grey);
        doc.SetImage(std::move(shown));
        doc.ImageDepth = 8;
    }
    if (doc.ImageKind == ViewerImageKind::Ddb) {
        // Written from the device-independent picture, which the view keeps from now on.
        doc.ImageKind = ViewerImageKind::Dib;
    }
    // The new SaveDir is where InitialFolder starts the next dialog, and CurrentFile is rebuilt on
    // it.
    c_.settings.SaveDir = FolderOf(target);
    doc.SetCurrentFile(c_.settings.SaveDir + FileNameOf(target));
    doc.CommitCurrentFile();
    doc.ImageModified = false;
    doc.UpdateCaption();
    // The file is recorded only when the path box does not already name it.
    if (c_.services.PathBoxPath() != doc.CurrentFile) c_.services.RecordFile(doc.CurrentFile);
    doc.StatusReady();
    return true;
}

} // namespace lumora
