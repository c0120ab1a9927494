// One level of undo for the viewer image, the memory checks that guard every
// edit, the second copy used to recover from memory trouble, the batch
// processor's start copy, and the memory report.
//
// The backup is a file image in memory: a BMP for 8 bits and more (the pixel
// rows straight behind the headers, so one copy of the bits), a PCX for 1 and
// 4 bits. An edit that writes its result into a second raster needs no copy
// at all: the picture's own true-colour raster is handed over as the backup
// and the picture gets a fresh one (the last such backup's memory, when it
// fits) for the edit to fill.
#pragma once

#include "common/ExitCleanup.h"
#include "common/Stream.h"
#include "viewer/ViewerContext.h"

#include "platform/MemoryInfo.h"
#include <functional>
#include <memory>

#include <optional>
#include <string>

namespace lumora {

inline constexpr const char* MemoryLowText = "Free memory is fragmented or running low.\nSelect "
                                             "Tools | Memory to clear and check buffers.\n";
inline constexpr const char* RestartAdviceText =
    "It is recommended that you save modifications\nto a file now; then close and restart "
    "application.";
inline constexpr int64_t MemoryProbeBytes = 267386880;

// Writes image as a BMP file image (file header, 40-byte header, palette,
// rows) into stream, which is sized exactly once. Depths 1, 4, 8 and 24.
void WriteBmpImage(const TDibGraphic& image, TMemoryStream& stream);
// Reads a BMP file image written by WriteBmpImage (or any plain bottom-up
// uncompressed BMP) into image; throws EZudeveraError when it is not one,
// leaving image as it was. A 24-bit image of the same size keeps its raster
// and is written over.
void ReadBmpImage(TMemoryStream& stream, TDibGraphic& image);

// Figures of the memory report.
struct MemoryStatus {
    int loadPercent = 0;
    int64_t totalPhysical = 0;
    int64_t availablePhysical = 0;
    int64_t totalSwap = 0;
    int64_t freeSwap = 0;
    int64_t committed = 0;
};
// Parses the text of /proc/meminfo; missing lines read as 0.
MemoryStatus ParseMemInfo(const std::string& text);

class TUndo {
public:
    explicit TUndo(ViewerContext& context);
    ~TUndo();

    // Before every edit: false means the edit must not run. With handOver,
    // a true-colour picture is not copied: the checks and messages are the
    // same, and HandOver then keeps the picture's raster as the backup.
    bool AutoBackUp(bool handOver = false);
    // Whether AutoBackUp(true) left the backup to HandOver.
    bool HandOverPending() const { return handOverPending_; }
    // The picture's raster becomes the backup and the picture gets a raster
    // of the same size and format whose pixels the edit must all write.
    // Returns the backup, or nullptr when nothing was pending or no raster
    // could be had (then the picture is as it was, the backup-failed
    // message was shown and Undo is off).
    const TDibGraphic* HandOver();
    // The "&Undo" command; returns whether the picture was restored.
    bool mnuUndoClick();
    // The allocation test before a backup; true when memory is short.
    bool MemoryRunningLow();

    // The second copy; both answer true on failure.
    bool CopyToUndoBitmap(bool forceFile);
    bool CopyFromUndoBitmap();
    void RecoverBitmap();

    // The batch processor's start copy.
    void CopyToBackUp();
    void CopyFromBackUp();
    bool BatchError() const { return batchError_; }
    void ClearBatchError() { batchError_ = false; }
    bool HasBatchCopy() const { return batchCopy_ != nullptr; }

    // The "Memo&ry" command: the report text, and showing it.
    std::string MemoryReport(bool fromExplorer, int bookmarkCount);
    void mnuMemoryClick(bool fromExplorer, int bookmarkCount);

    // Drops the backup (a new picture was opened).
    void Clear();
    // Removes the temporary undo file (program end).
    void DeleteUndoFile();

    bool UndoEnabled() const { return context_.state.undoEnabled; }
    bool BackupIsBmp() const { return backupIsBmp_; }
    int64_t BackupSize() { return backupStream_.Size(); }
    const std::string& UndoFileName() const { return undoFileName_; }
    bool UndoInFile() const { return undoInFile_; }

    // How many bytes of a requested block can be had: the request when it
    // can, less when only less can, -1 when nothing can. Replaceable in tests;
    // the default judges from the memory the system and the process's cgroup
    // still leave (an untouched allocation would succeed almost always).
    std::function<int64_t(int64_t bytes)> allocationProbe;
    // Where the memory figures come from.
    platform::MemorySources memorySources;

private:
    void FailurePath();

    ViewerContext& context_;
    TMemoryStream backupStream_;
    bool backupIsBmp_ = false;
    // The handed-over raster (the backup when it holds a picture).
    std::unique_ptr<TDibGraphic> backupRaster_;
    bool handOverPending_ = false;
    int16_t backupDepth_ = 0;
    std::optional<TPalette> backupPalette_;
    std::unique_ptr<TDibGraphic> undoBitmap_;
    std::string undoFileName_;
    ExitCleanupEntry undoFileCleanup_; // the undo file goes with the process, even on a signal
    bool undoInFile_ = false;
    std::unique_ptr<TDibGraphic> batchCopy_;
    bool restartAdvised_ = false;
    bool batchError_ = false;
    std::string lastCopyError_;
};

} // namespace lumora
