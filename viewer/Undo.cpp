/*
 * Keeps the viewer's one-step undo and the memory checks around it. AutoBackUp runs before an edit
 * and picks a backup: a pending hand-over for 24-bit RGB pictures, an in-memory BMP image for
 * other BMP depths, or a PCX stream for the rest; HandOver later moves the picture into
 * backupRaster_ and gives the edit a blank raster. mnuUndoClick restores from whichever backup is
 * held, then empties them all. FailurePath drops every copy and may send the picture through a
 * temporary PCX file while the library restarts; MemoryReport reads meminfo and cgroup figures.
 */
#include "viewer/Undo.h"

#include "image/ImageErrors.h"
#include "image/PcxGraphic.h"
#include "platform/TempFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <sys/utsname.h>
#include <vector>

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

// Little-endian 16- and 32-bit fields, the byte order of BMP headers.
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU16(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The raster format travels in the first reserved word of the file header
// (format + 1; 0 in files from elsewhere).
constexpr size_t FormatWord = 6;

// Depths kept as an in-memory BMP backup; any other ImageDepth goes through a PCX stream.
bool IsBmpDepth(int depth) {
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Rounds to the nearest mebibyte: 1572864 bytes (1.5 MiB) gives (1572864 + 524288) / 1048576 = 2.
int64_t Megabytes(int64_t bytes) {
    return (bytes + 524288) / 1048576;
}

} // namespace

void WriteBmpImage(const TDibGraphic& image, TMemoryStream& stream) {
    const int bits = image.BitCount();
    // 2, 16 or 256 palette entries for 1, 4 or 8 bits, none above; for 8 bits offset is 14 + 40 +
    // 1024 = 1078.
    const uint32_t entries = bits <= 8 ? (1u << bits) : 0;
    const uint32_t offset = 14 + 40 + 4 * entries;
    const size_t imageSize = image.ImageSize();
    // Room for the headers and the largest palette; only the first offset bytes are copied out.
    uint8_t header[54 + 4 * 256] = {};
    uint8_t* p = header;
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, uint32_t(offset + imageSize));
    PutU16(p + FormatWord, uint32_t(image.ImageFormat()) + 1);
    PutU32(p + 10, offset);
    const TBitmapInfoHeader& h = image.InfoHeader();
    PutU32(p + 14, 40);
    PutU32(p + 18, uint32_t(image.Width()));
    PutU32(p + 22, uint32_t(image.Height()));
    PutU16(p + 26, 1);
    PutU16(p + 28, uint32_t(bits));
    PutU32(p + 30, 0);
    PutU32(p + 34, uint32_t(imageSize));
    PutU32(p + 38, uint32_t(h.biXPelsPerMeter));
    PutU32(p + 42, uint32_t(h.biYPelsPerMeter));
    // Both colour counts stay 0, which ReadBmpImage reads as the full 1 << bits palette.
    PutU32(p + 46, 0);
    PutU32(p + 50, 0);
    if (entries) std::memcpy(p + 54, image.Palette().palPalEntry, 4 * entries);
    // Sized once and filled by copying: the pixel bytes are written a single time.
    // The stream's memory is reused when it is large enough: a new backup
    // of a picture of the same size faults no fresh pages in.
    std::vector<uint8_t>& data = stream.Data();
    data.clear();
    data.reserve(size_t(offset) + imageSize);
    // Headers and palette, then the pixels; the position goes back to 0 so reading starts at the
    // header.
    data.insert(data.end(), header, header + offset);
    data.insert(data.end(), image.Bits(), image.Bits() + imageSize);
    stream.SetPosition(0);
}

void ReadBmpImage(TMemoryStream& stream, TDibGraphic& image) {
    const int64_t size = stream.Size();
    const uint8_t* p = stream.Memory();
    // Every inconsistency throws, which mnuUndoClick catches as a failed undo.
    auto fail = [] { throw EZudeveraError("Invalid backup image"); };
    if (size < 54 || p[0] != 'B' || p[1] != 'M') fail();
    const uint32_t offset = GetU32(p + 10), headerSize = GetU32(p + 14);
    const int32_t width = int32_t(GetU32(p + 18)), height = int32_t(GetU32(p + 22));
    const uint32_t planes = GetU16(p + 26), bits = GetU16(p + 28), compression = GetU32(p + 30);
    // Only uncompressed single-plane rasters of 1, 4, 8 or 24 bits with at most 65535 pixels a
    // side pass, which keeps stride * height far inside int64.
    if (headerSize < 40 || planes != 1 || compression != 0 || width <= 0 || height <= 0 ||
        width > 65535 || height > 65535 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        fail();
    // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
    const int64_t stride = ((int64_t(width) * bits + 31) / 32) * 4;
    if (int64_t(offset) + stride * height > size) fail();
    uint32_t entries = bits <= 8 ? GetU32(p + 46) : 0;
    // A colours-used field of 0 or beyond the depth means the full palette, 256 entries for 8
    // bits.
    if (bits <= 8 && (entries == 0 || entries > (1u << bits))) entries = 1u << bits;
    // The palette must fit between the info header and the pixels.
    if (14 + int64_t(headerSize) + 4 * int64_t(entries) > int64_t(offset)) fail();
    TPalette palette;
    palette.palNumEntries = uint16_t(entries);
    if (entries) std::memcpy(palette.palPalEntry, p + 14 + headerSize, 4 * entries);
    // A stored format that is missing, out of range or at odds with the bit count is replaced by
    // the format for that bit count.
    int format = int(GetU16(p + FormatWord)) - 1;
    if (format < 0 || format > ifRGB24 || FormatBitCount(format) != int(bits))
        format = BitCountToFormat(int(bits));
    // A true-colour raster of the same size is written over in place: no
    // fresh memory to fault in for the largest pictures.
    const bool reuse = format == ifRGB24 && !image.Empty() && image.ImageFormat() == ifRGB24 &&
                       image.Width() == width && image.Height() == height;
    // A reused raster keeps its memory; otherwise NewImage builds one with the read palette.
    if (!reuse) image.NewImage(width, height, TImageFormat(format), entries ? &palette : nullptr);
    image.SetPelsPerMeter(int32_t(GetU32(p + 38)), int32_t(GetU32(p + 42)));
    // The offset check above keeps these stride * height bytes inside the stream.
    std::memcpy(image.Bits(), p + offset, size_t(stride * height));
}

// Reads "name: value" lines of meminfo text, values in kB turned into bytes; lines that do not
// parse are skipped.
MemoryStatus ParseMemInfo(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    // available starts at -1 so a text without MemAvailable can be told apart from one reporting
    // 0; MemFree is used then.
    int64_t total = 0, available = -1, freeMem = 0, swapTotal = 0, swapFree = 0, committed = 0;
    while (std::getline(in, line)) {
        char name[64] = {};
        long long kb = 0;
        if (std::sscanf(line.c_str(), "%63[^:]: %lld", name, &kb) != 2) continue;
        const std::string key = name;
        if (key == "MemTotal")
            total = kb * 1024;
        else if (key == "MemAvailable")
            available = kb * 1024;
        else if (key == "MemFree")
            freeMem = kb * 1024;
        else if (key == "SwapTotal")
            swapTotal = kb * 1024;
        else if (key == "SwapFree")
            swapFree = kb * 1024;
        else if (key == "Committed_AS")
            committed = kb * 1024;
    }
    MemoryStatus status;
    status.totalPhysical = total;
    status.availablePhysical = available >= 0 ? available : freeMem;
    status.totalSwap = swapTotal;
    status.freeSwap = swapFree;
    status.committed = committed;
    // Example: 8 GiB total and 2 GiB available gives (8 - 2) * 100 / 8 = 75; no MemTotal gives 0.
    status.loadPercent = total > 0 ? int((total - status.availablePhysical) * 100 / total) : 0;
    return status;
}

TUndo::TUndo(ViewerContext& context) : context_(context) {
    // How much of a request could be had: the headroom when it is known and smaller, else the
    // whole request; 0 for a request of 0 or less. Example: 100 MB asked with 40 MB headroom gives
    // 40 MB, and MemoryRunningLow warns.
    allocationProbe = [this](int64_t bytes) -> int64_t {
        if (bytes <= 0) return 0;
        const int64_t headroom = platform::MemoryHeadroom(memorySources);
        return headroom >= 0 && headroom < bytes ? headroom : bytes;
    };
}

TUndo::~TUndo() {
    DeleteUndoFile();
}

void TUndo::Clear() {
    backupStream_.Clear();
    backupRaster_.reset();
    handOverPending_ = false;
    backupIsBmp_ = false;
    backupPalette_.reset();
    context_.state.undoEnabled = false;
}

// With no file name set, only the cleanup registration and the flag are reset.
void TUndo::DeleteUndoFile() {
    if (!undoFileName_.empty()) std::remove(undoFileName_.c_str());
    undoFileCleanup_.Unregister();
    undoInFile_ = false;
}

// True means stop: a negative probe result does so without a message, a short one with a warning
// showing both numbers.
bool TUndo::MemoryRunningLow() {
    const int64_t required = ImageSizeEstimate(context_);
    const int64_t obtained = allocationProbe ? allocationProbe(required) : required;
    if (obtained < 0) return true;
    if (obtained < required) {
        context_.prompts.Ask(MessageKind::Warning,
                             std::string(MemoryLowText) + "\nRequired=" + std::to_string(required) +
                                 " Actual=" + std::to_string(obtained),
                             {Button::Ok});
        return true;
    }
    return false;
}

bool TUndo::AutoBackUp(bool handOver) {
    ViewerContext& c = context_;
    // A slideshow or batch run edits without a backup and leaves the last one as it was.
    if (c.state.suppressRecording) {
        c.doc.StatusReady();
        return true;
    }
    backupPalette_.reset();
    backupStream_.Data().clear(); // the memory stays for the new backup
    backupIsBmp_ = false;
    handOverPending_ = false;
    platform::BusyCursor busy(c.cursor);
    c.doc.MessagePanel = "Creating backup...";
    // Undo stays off until a backup is complete, so a failure part-way leaves nothing half-written
    // to restore.
    c.state.undoEnabled = false;

    // The depth undo later puts back into ImageDepth.
    backupDepth_ = c.doc.ImageDepth;
    if (MemoryRunningLow()) {
        // A memory shortage adds the restart advice to the failure message.
        restartAdvised_ = true;
        FailurePath();
        return false;
    }
    try {
        TDibGraphic& image = c.doc.Image();
        // An empty picture throws into the failure path below.
        if (image.Empty()) throw EZudeveraError("No picture");
        if (IsBmpDepth(backupDepth_)) {
            // The raster is device-independent already; a screen bitmap becomes one.
            c.doc.ImageKind = ViewerImageKind::Dib;
            // Depths 15, 16 and 32 are recorded as 24 in both the document and the backup.
            if (backupDepth_ > 8) {
                c.doc.ImageDepth = 24;
                backupDepth_ = 24;
            }
            // Nothing is copied now: HandOver moves the picture later, and an undo before that
            // only drops the pending state.
            if (handOver && backupDepth_ == 24 && image.ImageFormat() == ifRGB24) {
                // The last handed-over raster waits to be filled again; no
                // copy is held besides it.
                backupStream_.Clear();
                handOverPending_ = true;
                c.state.undoEnabled = true;
                c.doc.StatusReady();
                return true;
            }
            backupRaster_.reset();
            WriteBmpImage(image, backupStream_);
            backupIsBmp_ = true;
            // The palette is kept only for 8 bits or fewer.
            if (image.BitCount() <= 8) backupPalette_ = image.Palette();
        } else {
            // The palette is kept apart because undo builds the restored picture with it rather
            // than with the PCX's own.
            backupPalette_ = image.Palette();
            TPcxGraphic pcx;
            pcx.Assign(&image);
            pcx.SaveToStream(backupStream_);
        }
    } catch (const std::exception&) {
        // Cleared so the failure message carries no text from an earlier copy error.
        lastCopyError_.clear();
        FailurePath();
        return false;
    }
    c.state.undoEnabled = true;
    c.doc.StatusReady();
    return true;
}

// Returns the pre-edit picture, now in backupRaster_, while the document's image becomes a new
// 24-bit raster of equal size with the same resolution and frame delay; its pixels are not copied.
// Null when no hand-over is pending, or after FailurePath when allocation failed.
const TDibGraphic* TUndo::HandOver() {
    if (!handOverPending_) return nullptr;
    handOverPending_ = false;
    TDibGraphic& image = context_.doc.Image();
    try {
        TDibGraphic fresh;
        // A raster kept from the last hand-over is reused when size and format match, so repeated
        // edits of one picture swap the same two rasters.
        const bool fits =
            backupRaster_ && !backupRaster_->Empty() && backupRaster_->ImageFormat() == ifRGB24 &&
            backupRaster_->Width() == image.Width() && backupRaster_->Height() == image.Height();
        if (fits) {
            fresh.TakeImage(*backupRaster_);
        } else {
            backupRaster_.reset();
            fresh.NewImage(image.Width(), image.Height(), ifRGB24);
        }
        fresh.SetPelsPerMeter(image.InfoHeader().biXPelsPerMeter,
                              image.InfoHeader().biYPelsPerMeter);
        fresh.SetFrameDelay(image.FrameDelay());
        // Row padding, which no edit writes, is zero as in every raster.
        const size_t rowBytes = size_t(image.Width()) * 3, stride = size_t(image.Stride());
        if (stride > rowBytes)
            for (int y = 0; y < fresh.Height(); ++y)
                std::memset(fresh.ScanLine(y) + rowBytes, 0, stride - rowBytes);
        // backupRaster_ takes the current picture before the picture takes the fresh raster;
        // afterwards backupRaster_ holds the pre-edit pixels.
        if (!backupRaster_) backupRaster_ = std::make_unique<TDibGraphic>();
        backupRaster_->TakeImage(image);
        image.TakeImage(fresh);
    } catch (const std::exception&) {
        backupRaster_.reset();
        lastCopyError_.clear();
        FailurePath();
        return nullptr;
    }
    return backupRaster_.get();
}

// Frees every copy the class holds, the batch copy and the clipboard, then shows the error;
// RecoverBitmap is tried only when memory no longer runs low.
void TUndo::FailurePath() {
    ViewerContext& c = context_;
    undoBitmap_.reset();
    backupStream_.Clear();
    backupRaster_.reset();
    handOverPending_ = false;
    backupIsBmp_ = false;
    c.doc.LibraryHandle = 0;
    c.state.undoEnabled = false;
    batchCopy_.reset();
    if (c.clearClipboard) c.clearClipboard();
    c.doc.MessagePanel = "Error.";
    c.prompts.Ask(MessageKind::Error,
                  lastCopyError_ + "\n" + "Backup failed. " + MemoryLowText + "\n" +
                      (restartAdvised_ ? RestartAdviceText : ""),
                  {Button::Ok});
    if (!MemoryRunningLow()) RecoverBitmap();
}

bool TUndo::mnuUndoClick() {
    ViewerContext& c = context_;
    if (!c.state.undoEnabled) return false;
    c.state.handTool = true;
    if (handOverPending_) {
        // The edit never started: the picture is the one before it.
        handOverPending_ = false;
        backupRaster_.reset();
        c.state.undoEnabled = false;
        c.doc.StatusReady();
        return true;
    }
    c.doc.MessagePanel = "Loading backup...";
    backupStream_.SetPosition(0);
    bool failed = false;
    try {
        // Order of sources: the handed-over raster, then the BMP stream, then undoBitmap_ or its
        // file, then the PCX stream.
        if (backupRaster_ && !backupRaster_->Empty()) {
            // The handed-over raster is the picture before.
            c.doc.Image().TakeImage(*backupRaster_);
        } else if (IsBmpDepth(backupDepth_)) {
            if (backupIsBmp_) {
                // The backup is read over the viewer image where the raster fits.
                ReadBmpImage(backupStream_, c.doc.Image());
                if (c.doc.Image().BitCount() <= 8) backupPalette_ = c.doc.Image().Palette();
            } else {
                c.doc.ClearImage();
                // CopyFromUndoBitmap returns true on failure, so its result is the failed flag as
                // it stands.
                failed = CopyFromUndoBitmap();
            }
        } else {
            c.doc.ClearImage();
            TPcxGraphic pcx;
            pcx.LoadFromStream(backupStream_);
            auto restored = std::make_unique<TDibGraphic>();
            // A palette kept at backup time wins over the one read from the PCX.
            restored->NewImage(pcx.Width(), pcx.Height(), pcx.ImageFormat(),
                               backupPalette_ ? &*backupPalette_ : &pcx.Palette());
            std::memcpy(restored->Bits(), pcx.Bits(), pcx.ImageSize());
            restored->SetPelsPerMeter(pcx.InfoHeader().biXPelsPerMeter,
                                      pcx.InfoHeader().biYPelsPerMeter);
            c.doc.SetImage(std::move(restored));
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // Whatever the outcome every backup is gone and undo is off: one step only.
    backupStream_.Clear();
    backupRaster_.reset();
    backupIsBmp_ = false;
    c.doc.ImageWidth = c.doc.Image().Width();
    c.doc.ImageHeight = c.doc.Image().Height();
    c.doc.ImageDepth = backupDepth_;
    c.state.undoEnabled = false;
    c.state.multipageEnabled = false;
    // A failed or empty restore leaves no picture at all rather than a partial one.
    if (failed || c.doc.Image().Empty()) {
        undoBitmap_.reset();
        c.doc.ClearImage();
        c.prompts.Ask(MessageKind::Error, "Undo failed.", {Button::Ok});
        return false;
    }
    c.doc.StatusReady();
    return true;
}

// Returns true on failure. Without forceFile the picture is copied in memory first; if that
// throws, or with forceFile, it goes to a temporary PCX file registered for cleanup, and a failed
// write removes that file.
bool TUndo::CopyToUndoBitmap(bool forceFile) {
    ViewerContext& c = context_;
    DeleteUndoFile();
    if (!forceFile) {
        try {
            auto copy = std::make_unique<TDibGraphic>();
            copy->Assign(&c.doc.Image());
            undoBitmap_ = std::move(copy);
            return false;
        } catch (const std::exception&) {
            lastCopyError_ = "UndoBitmap error.";
            undoBitmap_.reset();
        }
    }
    platform::BusyCursor busy(c.cursor);
    undoInFile_ = true;
    undoFileName_ = platform::TempFileName(c.tempPrefix, "brix_undo.pcx");
    try {
        TPcxGraphic pcx;
        pcx.Assign(&c.doc.Image());
        pcx.SaveToFile(undoFileName_);
        undoFileCleanup_.Register(undoFileName_);
    } catch (const std::exception&) {
        lastCopyError_ = "PCX backup error.";
        std::remove(undoFileName_.c_str());
        undoInFile_ = false;
        return true;
    }
    return false;
}

// Returns true on failure. A file copy is read once and deleted either way; otherwise undoBitmap_
// moves into the document and is empty afterwards.
bool TUndo::CopyFromUndoBitmap() {
    ViewerContext& c = context_;
    if (undoInFile_) {
        bool failed = false;
        try {
            auto pcx = std::make_unique<TPcxGraphic>();
            pcx->LoadFromFile(undoFileName_);
            if (pcx->Empty())
                failed = true;
            else
                c.doc.SetImage(std::move(pcx));
        } catch (const std::exception&) {
            failed = true;
        }
        DeleteUndoFile();
        return failed;
    }
    if (!undoBitmap_) return true;
    c.doc.SetImage(std::move(undoBitmap_));
    return false;
}

void TUndo::RecoverBitmap() {
    ViewerContext& c = context_;
    // Without a copy on disk the picture in the view is the only one left: keep it.
    if (CopyToUndoBitmap(true)) return;
    // With the picture safely on disk the view is emptied and the library restarted before reading
    // it back.
    c.doc.ClearImage();
    c.library.Restart();
    // A failed read-back here leaves the view empty.
    CopyFromUndoBitmap();
}

void TUndo::CopyToBackUp() {
    // Both batch copies do nothing when memory runs low, leaving batchCopy_ as it was; a failed
    // copy sets batchError_ instead of throwing.
    if (MemoryRunningLow()) return;
    try {
        auto copy = std::make_unique<TDibGraphic>();
        copy->Assign(&context_.doc.Image());
        batchCopy_ = std::move(copy);
    } catch (const std::exception&) {
        batchCopy_.reset();
        batchError_ = true;
    }
}

void TUndo::CopyFromBackUp() {
    if (MemoryRunningLow()) return;
    try {
        if (!batchCopy_) throw EZudeveraError("No batch copy");
        auto scratch = std::make_unique<TDibGraphic>();
        scratch->Assign(batchCopy_.get());
        // The document's figures are then taken from the restored picture.
        context_.doc.SetImage(std::move(scratch));
        context_.doc.TakeInfoFromImage();
    } catch (const std::exception&) {
        batchCopy_.reset();
        batchError_ = true;
    }
}

std::string TUndo::MemoryReport(bool fromExplorer, int bookmarkCount) {
    // The batch copy and clipboard are released before the figures are read, so the report shows
    // memory without them.
    batchCopy_.reset();
    if (context_.clearClipboard) context_.clearClipboard();
    std::ifstream in(memorySources.memInfo);
    std::stringstream text;
    text << in.rdbuf();
    const MemoryStatus status = ParseMemInfo(text.str());
    // The largest block that can really be used: what the system and the
    // cgroup's limit leave.
    const int64_t obtained = platform::MemoryHeadroom(memorySources);
    const std::optional<platform::CgroupMemory> group = platform::ReadCgroupMemory(memorySources);
    utsname name{};
    const std::string kernel = ::uname(&name) == 0 ? name.release : "unknown";
    const DisplayInfo& d = context_.display;
    std::string report =
        "Memory Utilization: " + std::to_string(status.loadPercent) + " (100=max)\n\n";
    report += "Total Physical Memory: " + std::to_string(Megabytes(status.totalPhysical)) + " Mb\n";
    report += "Available Physical Memory: " + std::to_string(Megabytes(status.availablePhysical)) +
              " Mb\n";
    report += "Total Swap Space: " + std::to_string(Megabytes(status.totalSwap)) + " Mb\n";
    report += "Free Swap Space: " + std::to_string(Megabytes(status.freeSwap)) + " Mb\n";
    report += "Committed Memory: " + std::to_string(Megabytes(status.committed)) + " Mb\n";
    if (group)
        report += "Memory Limit (cgroup): " + std::to_string(Megabytes(group->limit)) + " Mb, " +
                  std::to_string(Megabytes(group->usage)) + " Mb used\n";
    // An unknown (negative) headroom shows as 0; whole MiB here are rounded down, unlike
    // Megabytes.
    report += "Largest Free Block: " + std::to_string((obtained < 0 ? 0 : obtained) / 1048576) +
              " Mb\n\n";
    report += "Kernel version: " + kernel + "\n";
    report += "Display: " + std::to_string(d.screenWidth) + " x " + std::to_string(d.screenHeight) +
              " (" + std::to_string(d.bitsPerPixel) + " bpp)";
    // The bookmark count appears only when called from the viewer.
    if (!fromExplorer)
        report += "\n\nViewer bookmarks: " + std::to_string(bookmarkCount) + " items";
    return report;
}

void TUndo::mnuMemoryClick(bool fromExplorer, int bookmarkCount) {
    std::string report;
    {
        // The busy cursor ends with this block, before the dialog waits for the user.
        platform::BusyCursor busy(context_.cursor);
        report = MemoryReport(fromExplorer, bookmarkCount);
    }
    context_.prompts.Ask(MessageKind::Information, report, {Button::Ok});
}

} // namespace lumora
