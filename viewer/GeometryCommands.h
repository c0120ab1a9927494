// The viewer's geometry and compositing commands: rotate, mirror, resize and
// resample, crop, copy and paste of the selection, trim, the numeric
// selection and zoom onto it, borders, text marks, colour reduction, red eye,
// the composite masks, the aspect modes and half-resolution JPEG. Each takes
// the undo copy before it changes the picture and leaves the picture as it was
// when the imaging library refuses; dialogs, the clipboard and drawing come
// from the window through the hooks below, so every command runs headless.
#pragma once

#include "editing/EditingState.h"
#include "editing/FilterDialog.h"
#include "editing/Geometry.h"
#include "editing/Masks.h"
#include "editing/ResizeDialogModel.h"
#include "editing/TextMark.h"
#include "viewer/Viewer.h"

#include <functional>
#include <memory>
#include <string>

namespace lumora {

class CommandRecorder;

inline constexpr const char* ClipboardTooLargeText =
    "Image may be too large for clipboard.\nFunction aborted.";
inline constexpr const char* TrimUniformText = "Trim: the selection is all one colour.";
inline constexpr const char* ColorReductionMethodCaption = "Color reduction method";

class TGeometryCommands {
public:
    explicit TGeometryCommands(TViewer& viewer);

    // ---- what the window supplies ----
    std::function<TSizeDialogResult(const TSizeDialogRequest&)> askSize;
    // A value dialog; returns the value or DialogCancel (-999).
    std::function<int(const TValueDialogSetup&)> askValue;
    // The filter dialog of the masks.
    FilterDialogRunner* filterDialog = nullptr;
    // The font dialog (false: cancelled) and the colour dialog.
    std::function<bool(platform::DrawFont& font, platform::DrawColor& color)> askFont;
    std::function<bool(platform::DrawColor& color)> askColor;
    // The system clipboard.
    std::function<bool(const TDibGraphic& picture)> toClipboard;
    std::function<bool(TDibGraphic& picture)> fromClipboard;
    std::function<bool()> clipboardHasPicture;
    // Draws text marks.
    platform::Drawing* drawing = nullptr;
    // The batch editor's recorder (null or not recording: nothing recorded).
    CommandRecorder* recorder = nullptr;
    // The viewer's background colour (0x00BBGGRR) for the corners of a rotation.
    unsigned background = 0;
    // What "@@D" becomes (empty: today's date in the locale's short form).
    std::string date;

    // ---- commands; each returns whether the picture changed ----
    // tag: hundredths of a degree (9000, 27000), 0 for "&Normal", -1 for "&Fine".
    bool Rotate(int tag);
    bool Mirror(bool vertical);
    bool Resize(TSizeCommand command);
    // "Resi&ze" of the Auto submenu: resample to fit the picture area.
    bool AutoResize(ViewSize area, bool mediaPlaying = false);
    bool Crop();
    bool CopySelection();
    bool PasteSelection();
    bool Trim();
    // "&Mask": the numeric selection; selectAll: "Select &all".
    bool NumericSelection(bool shift, bool selectAll = false);
    // Zoom onto the selection for a client area; nothing without a selection.
    std::optional<TZoomRegion> ZoomOnSelection(int clientWidth, int clientHeight);
    bool Border();
    bool TextMarkCommand(TTextMarkCorner corner);
    bool ChangeFont();
    bool OutlineColor();
    bool Reduce(TReduceItem item);
    bool RedEyeCommand();
    bool Mask(TMaskKind kind);
    bool MaskGrayscaleCommand();
    // Backcolors (foreground false) and Forecolors.
    bool ColorMask(bool foreground);
    // HLS foreground (background false) and background.
    bool ReplaceHls(bool background);
    // An aspect mode for the pictures shown from now on; the current one is
    // opened again in it. Multi-page documents refuse, and a refused or
    // cancelled choice returns to 1:1. Returns whether the chosen mode was
    // taken and differs from the one before.
    bool Aspect(TAspectMode mode);
    bool HalfJpeg();

    // ---- state ----
    TAspectMode AspectMode() const { return viewer_.Context().state.aspectMode; }
    const TTextMarkStyle& TextMarkStyle() const { return style_; }
    const std::string& TextMarkText() const { return markText_; }
    int BorderTagValue() const { return borderTag_; }
    int MaskTag(TMaskKind kind) const;
    // The selection the commands read (right and bottom one past the block).
    bool HasSelection() const;
    TSelection Selection() const;
    const std::string& LastError() const { return lastError_; }

private:
    // The undo copy; false: the command must not run.
    bool Backup();
    bool Playback() const { return viewer_.Context().state.suppressRecording; }
    void Record(const std::string& line);
    void Changed();
    void Failed(const std::string& error);
    void StoreSelection(const TSelection& sel);
    bool ReplaceBy(std::unique_ptr<TDibGraphic> picture);
    void CancelAfterBackup(int bitsBefore);
    bool MaskDialog(int kind, const std::string& title, TFilterDlgParam param);
    // Backs up, turns the picture into RGB24 and asks through MaskDialog; a
    // cancelled dialog puts the picture back.
    bool BackupAndAsk(int kind, const std::string& title, TFilterDlgParam param);
    // The mask buffer matches the picture in size and is RGB24; warns the user when not.
    bool MaskBufferFits();

    TViewer& viewer_;
    TTextMarkStyle style_;
    std::string markText_;
    int borderTag_ = InitialBorderTag;
    unsigned borderColor_ = 0;
    int shadowTag_ = 100;
    int midtoneTag_ = 150;
    int contrastTag_ = 150;
    platform::IgnorableConfirmation confirmations_;
    std::string lastError_;
};

} // namespace lumora
