// Viewer settings records: field layout, clamps, loading and saving.
#include "viewer/ViewerSettings.h"

#include "image/ImageGuard.h"
#include "platform/AppFolders.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <span>

namespace lumora {

namespace {

// Little-endian field access over a fixed record. Offsets are compile-time
// constants of the layouts below, always inside the record. One set of
// functions over spans serves every record size.
int32_t GetInt(std::span<const uint8_t> r, size_t at) {
    // Assembles four bytes lowest first. Bytes 10 27 00 00 (hex) give 10000, and FF FF FF FF gives
    // -1 through the signed cast.
    uint32_t v = uint32_t(r[at]) | (uint32_t(r[at + 1]) << 8) | (uint32_t(r[at + 2]) << 16) |
                 (uint32_t(r[at + 3]) << 24);
    return static_cast<int32_t>(v);
}

// Reads the same four bytes unsigned, for the colour fields that use all 32 bits.
uint32_t GetUInt(std::span<const uint8_t> r, size_t at) {
    return static_cast<uint32_t>(GetInt(r, at));
}

void PutInt(std::span<uint8_t> r, size_t at, int64_t value) {
    // Only the low 32 bits of value are kept, so an int64 outside that range wraps.
    uint32_t v = static_cast<uint32_t>(value);
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
    r[at + 2] = uint8_t(v >> 16);
    r[at + 3] = uint8_t(v >> 24);
}

bool GetFlag(std::span<const uint8_t> r, size_t at) {
    // Any nonzero byte reads as on. PutFlag always writes 0 or 1.
    return r[at] != 0;
}

void PutFlag(std::span<uint8_t> r, size_t at, bool on) {
    r[at] = on ? 1 : 0;
}

TRect GetRect(std::span<const uint8_t> r, size_t at) {
    // Reads four ints in the order Left, Top, Right, Bottom, 16 bytes in all, which matches the
    // 16-byte spacing of the rect offsets.
    return {GetInt(r, at), GetInt(r, at + 4), GetInt(r, at + 8), GetInt(r, at + 12)};
}

void PutRect(std::span<uint8_t> r, size_t at, const TRect& rect) {
    PutInt(r, at, rect.Left);
    PutInt(r, at + 4, rect.Top);
    PutInt(r, at + 8, rect.Right);
    PutInt(r, at + 12, rect.Bottom);
}

// Only the origin is made non-negative. Right and Bottom are stored as given, so a window at Left
// -8 is written at Left 8.
TRect WithAbsoluteOrigin(TRect rect) {
    rect.Left = AbsoluteCoordinate(rect.Left);
    rect.Top = AbsoluteCoordinate(rect.Top);
    return rect;
}

// Out-of-range values take the fallback, not the nearest bound. JpegPalette 7 becomes 3, and
// EffectsSpeed -1 becomes 1.
int32_t InRangeOr(int32_t value, int32_t low, int32_t high, int32_t fallback) {
    return value < low || value > high ? fallback : value;
}

// Unlike InRangeOr, out-of-range values go to the nearest bound. FaxQuality 7 becomes 3, and -2
// becomes 0.
int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// Viewer record offsets.
namespace V {
// Byte offsets into the viewer record. Flags take one byte, ints four and rects sixteen. Gaps such
// as byte 55, bytes 74..75 or bytes 93..95 belong to no field and are carried over from Raw by
// Encode.
constexpr size_t BatchFormRect = 0, CommentFormRect = 16, ViewerRect = 32, ShowMenus = 48,
                 ShowToolbar = 49, ShowStatusbar = 50, ButtonText = 51, FitToWindow = 52,
                 AutoReduce = 53, MaxFullScreen = 54, FaxQuality = 56, JpegPalette = 60,
                 BackColor = 64, ComCtlLevel = 68, AutoSize = 72, AutoCenter = 73,
                 EffectsSpeed = 76, SvgaPalette = 80, SlideDelay = 84, MediaStatusLine = 88,
                 MediaTrackBar = 89, MediaControls = 90, MediaMaxFull = 91, MediaAutoPlay = 92,
                 MediaLayout = 96, MediaVolume = 108, AutoSizeVideo = 112, AlwaysFullScreen = 113,
                 MediaLayoutPpi = 116, TextPosition = 120, UseScreen = 124, ScriptJukebox = 125,
                 ShowPathBox = 126, Reserved127 = 127, PhotoCdStep = 128, TurboMode = 136,
                 FastPaint = 144, MergeBars = 145, FullScreenMenus = 146;
}

// Explorer record offsets.
namespace E {
// Byte offsets into the explorer record. UseViewer and DitherThumbs sit on four-byte slots but are
// read and written as single bytes, and the rest of each slot stays as in Raw.
constexpr size_t ExplorerRect = 0, ShowToolbarX = 16, ShowStatusbarX = 17, ButtonTextX = 18,
                 AutoMinimize = 19, AutoRefresh = 20, ShowFolderTree = 21, SidePanelWidth = 24,
                 ViewStyle = 28, ThumbSizeCode = 32, UseViewer = 36, DitherThumbs = 40,
                 ThumbColor = 44, ClickStyle = 48, AppliedMark = 53, NetworkSupport = 54;
}

} // namespace

// INT32_MIN has no positive counterpart, so it maps to INT32_MAX. Any other negative value is
// negated, e.g. -8 gives 8.
int32_t AbsoluteCoordinate(int32_t v) {
    if (v == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
    return v < 0 ? -v : v;
}

// ---------------------------------------------------------------- viewer record

ViewerSettings ViewerSettings::Defaults(int displayBits) {
    ViewerSettings s;
    // FastPaint defaults to on only for displays deeper than 8 bits.
    s.FastPaint = displayBits > 8;
    // Raw starts zeroed with byte 127 set, a byte that no field covers.
    s.Raw.fill(0);
    s.Raw[V::Reserved127] = 1;
    // Encode writes every field's default over Raw, so byte 127 survives into the defaults record.
    s.Raw = s.Encode();
    return s;
}

ViewerSettings ViewerSettings::Decode(const Record& r) {
    ViewerSettings s;
    // Raw keeps the whole record, so bytes that no field decodes are written back unchanged by
    // Encode.
    s.Raw = r;
    s.BatchFormRect = GetRect(r, V::BatchFormRect);
    s.CommentFormRect = GetRect(r, V::CommentFormRect);
    s.ViewerRect = GetRect(r, V::ViewerRect);
    s.ShowMenus = GetFlag(r, V::ShowMenus);
    s.ShowToolbar = GetFlag(r, V::ShowToolbar);
    s.ShowStatusbar = GetFlag(r, V::ShowStatusbar);
    s.ButtonText = GetFlag(r, V::ButtonText);
    s.FitToWindow = GetFlag(r, V::FitToWindow);
    s.AutoReduce = GetFlag(r, V::AutoReduce);
    s.MaxFullScreen = GetFlag(r, V::MaxFullScreen);
    s.FaxQuality = Clamp(GetInt(r, V::FaxQuality), 0, 3);
    s.JpegPalette = InRangeOr(GetInt(r, V::JpegPalette), 0, 3, 3);
    s.BackColor = GetUInt(r, V::BackColor);
    // The level is found again at every start; the stored one is not used.
    s.AutoSize = GetFlag(r, V::AutoSize);
    s.AutoCenter = GetFlag(r, V::AutoCenter);
    s.EffectsSpeed = InRangeOr(GetInt(r, V::EffectsSpeed), 0, 3, 1);
    s.SvgaPalette = InRangeOr(GetInt(r, V::SvgaPalette), 0, 2, 0);
    int32_t delay = GetInt(r, V::SlideDelay);
    // A negative delay, or one above 60000, falls back to 1000.
    s.SlideDelay = delay > 60000 || delay < 0 ? 1000 : delay;
    s.MediaStatusLine = GetFlag(r, V::MediaStatusLine);
    s.MediaTrackBar = GetFlag(r, V::MediaTrackBar);
    s.MediaControls = GetFlag(r, V::MediaControls);
    s.MediaMaxFull = GetFlag(r, V::MediaMaxFull);
    s.MediaAutoPlay = GetFlag(r, V::MediaAutoPlay);
    for (size_t i = 0; i < 3; ++i)
        s.MediaLayout[i] = GetInt(r, V::MediaLayout + 4 * i);
    s.MediaVolume = GetInt(r, V::MediaVolume);
    s.AutoSizeVideo = GetFlag(r, V::AutoSizeVideo);
    s.AlwaysFullScreen = GetFlag(r, V::AlwaysFullScreen);
    s.MediaLayoutPpi = GetInt(r, V::MediaLayoutPpi);
    s.TextPosition = InRangeOr(GetInt(r, V::TextPosition), 0, 2, 0);
    s.UseScreen = GetFlag(r, V::UseScreen);
    s.ScriptJukebox = GetFlag(r, V::ScriptJukebox);
    s.ShowPathBox = GetFlag(r, V::ShowPathBox);
    // A negative step falls back to 3. Any other value, however large, is kept.
    s.PhotoCdStep = GetInt(r, V::PhotoCdStep) < 0 ? 3 : GetInt(r, V::PhotoCdStep);
    s.TurboMode = GetFlag(r, V::TurboMode);
    s.FastPaint = GetFlag(r, V::FastPaint);
    s.MergeBars = GetFlag(r, V::MergeBars);
    s.FullScreenMenus = GetFlag(r, V::FullScreenMenus);
    return s;
}

ViewerSettings::Record ViewerSettings::Encode() const {
    // Starting from Raw keeps the bytes that no field covers as they were read or defaulted.
    Record r = Raw;
    PutRect(r, V::BatchFormRect, BatchFormRect);
    PutRect(r, V::CommentFormRect, CommentFormRect);
    // Of the three viewer rects, only the viewer rect is stored with a non-negative origin.
    PutRect(r, V::ViewerRect, WithAbsoluteOrigin(ViewerRect));
    PutFlag(r, V::ShowMenus, ShowMenus);
    PutFlag(r, V::ShowToolbar, ShowToolbar);
    PutFlag(r, V::ShowStatusbar, ShowStatusbar);
    PutFlag(r, V::ButtonText, ButtonText);
    PutFlag(r, V::FitToWindow, FitToWindow);
    PutFlag(r, V::AutoReduce, AutoReduce);
    PutFlag(r, V::MaxFullScreen, MaxFullScreen);
    PutInt(r, V::FaxQuality, FaxQuality);
    PutInt(r, V::JpegPalette, JpegPalette);
    PutInt(r, V::BackColor, BackColor);
    PutInt(r, V::ComCtlLevel, ComCtlLevel);
    PutFlag(r, V::AutoSize, AutoSize);
    PutFlag(r, V::AutoCenter, AutoCenter);
    PutInt(r, V::EffectsSpeed, EffectsSpeed);
    PutInt(r, V::SvgaPalette, SvgaPalette);
    PutInt(r, V::SlideDelay, SlideDelay > 4000 ? 500 : SlideDelay);
    PutFlag(r, V::MediaStatusLine, MediaStatusLine);
    PutFlag(r, V::MediaTrackBar, MediaTrackBar);
    PutFlag(r, V::MediaControls, MediaControls);
    PutFlag(r, V::MediaMaxFull, MediaMaxFull);
    PutFlag(r, V::MediaAutoPlay, MediaAutoPlay);
    for (size_t i = 0; i < 3; ++i)
        PutInt(r, V::MediaLayout + 4 * i, MediaLayout[i]);
    PutInt(r, V::MediaVolume, MediaVolume);
    PutFlag(r, V::AutoSizeVideo, AutoSizeVideo);
    PutFlag(r, V::AlwaysFullScreen, AlwaysFullScreen);
    PutInt(r, V::MediaLayoutPpi, MediaLayoutPpi);
    PutInt(r, V::TextPosition, TextPosition);
    PutFlag(r, V::UseScreen, UseScreen);
    PutFlag(r, V::ScriptJukebox, ScriptJukebox);
    PutFlag(r, V::ShowPathBox, ShowPathBox);
    PutInt(r, V::PhotoCdStep, PhotoCdStep);
    r[V::TurboMode] = TurboMode ? 1 : 0; // the lowest byte only
    PutFlag(r, V::FastPaint, FastPaint);
    PutFlag(r, V::MergeBars, MergeBars);
    PutFlag(r, V::FullScreenMenus, FullScreenMenus);
    return r;
}

// -------------------------------------------------------------- explorer record

ExplorerSettings ExplorerSettings::Defaults() {
    ExplorerSettings s;
    // Zeroed Raw followed by Encode gives a record that holds each field's member-initialiser
    // value.
    s.Raw.fill(0);
    s.Raw = s.Encode();
    return s;
}

ExplorerSettings ExplorerSettings::Decode(const Record& r) {
    ExplorerSettings s;
    // d holds the member initialisers, which serve as fallbacks for out-of-range fields.
    const ExplorerSettings d;
    s.Raw = r;
    s.ExplorerRect = GetRect(r, E::ExplorerRect);
    s.ShowToolbarX = GetFlag(r, E::ShowToolbarX);
    s.ShowStatusbarX = GetFlag(r, E::ShowStatusbarX);
    s.ButtonTextX = GetFlag(r, E::ButtonTextX);
    s.AutoMinimize = GetFlag(r, E::AutoMinimize);
    s.AutoRefresh = GetFlag(r, E::AutoRefresh);
    s.ShowFolderTree = GetFlag(r, E::ShowFolderTree);
    int32_t width = GetInt(r, E::SidePanelWidth);
    // A negative width takes the default. Zero or any positive width is kept.
    s.SidePanelWidth = width < 0 ? d.SidePanelWidth : width;
    s.ViewStyle = InRangeOr(GetInt(r, E::ViewStyle), 0, 4, d.ViewStyle);
    s.ThumbSizeCode = GetInt(r, E::ThumbSizeCode);
    s.UseViewer = r[E::UseViewer] != 0;
    s.DitherThumbs = r[E::DitherThumbs] != 0;
    s.ThumbColor = GetUInt(r, E::ThumbColor);
    s.ClickStyle = InRangeOr(GetInt(r, E::ClickStyle), 0, 2, d.ClickStyle);
    s.AppliedMark = GetFlag(r, E::AppliedMark);
    s.NetworkSupport = GetFlag(r, E::NetworkSupport);
    return s;
}

ExplorerSettings::Record ExplorerSettings::Encode() const {
    Record r = Raw;
    PutRect(r, E::ExplorerRect, WithAbsoluteOrigin(ExplorerRect));
    PutFlag(r, E::ShowToolbarX, ShowToolbarX);
    PutFlag(r, E::ShowStatusbarX, ShowStatusbarX);
    PutFlag(r, E::ButtonTextX, ButtonTextX);
    PutFlag(r, E::AutoMinimize, AutoMinimize);
    PutFlag(r, E::AutoRefresh, AutoRefresh);
    PutFlag(r, E::ShowFolderTree, ShowFolderTree);
    PutInt(r, E::SidePanelWidth, SidePanelWidth);
    PutInt(r, E::ViewStyle, ViewStyle);
    PutInt(r, E::ThumbSizeCode, ThumbSizeCode);
    r[E::UseViewer] = UseViewer ? 1 : 0;
    r[E::DitherThumbs] = DitherThumbs ? 1 : 0;
    PutInt(r, E::ThumbColor, ThumbColor);
    PutInt(r, E::ClickStyle, ClickStyle);
    PutFlag(r, E::AppliedMark, AppliedMark);
    PutFlag(r, E::NetworkSupport, NetworkSupport);
    return r;
}

// ------------------------------------------------------------------ JPEG record

JpegWizardSettings JpegWizardSettings::Decode(const Record& r) {
    JpegWizardSettings s;
    s.Progressive = r[0] != 0;
    s.Subsample = r[1] != 0;
    // Filter values outside Standard..Clean fall back to Standard. Strength and compression are
    // clamped, so compression is never below 1.
    s.SmoothingFilter = InRangeOr(GetInt(r, 4), Standard, Clean, Standard);
    s.SmoothingStrength = Clamp(GetInt(r, 8), 0, 255);
    s.CompressionFactor = Clamp(GetInt(r, 12), 1, 255);
    return s;
}

JpegWizardSettings::Record JpegWizardSettings::Encode() const {
    // The JPEG record keeps no Raw copy: Encode rebuilds it from zeroed bytes each time.
    Record r{};
    r[0] = Progressive ? 1 : 0;
    r[1] = Subsample ? 1 : 0;
    // Bytes 2 and 3 are always written as 1, and Decode never reads them.
    r[2] = 1;
    r[3] = 1;
    PutInt(r, 4, SmoothingFilter);
    PutInt(r, 8, SmoothingStrength);
    PutInt(r, 12, CompressionFactor);
    return r;
}

int32_t ComCtlLevelFromDosDateTime(uint32_t packed) {
    // The packed value is compared as a plain unsigned number against three rising thresholds.
    // Below the first gives 4, from the first up to the second gives 1, above the second gives 2,
    // and above the third gives 3.
    int32_t level = packed < 518737473u ? 4 : 1;
    if (packed > 558847250u) level = 2;
    if (packed > 594642232u) level = 3;
    return level;
}

// ------------------------------------------------------------- program settings

ProgramSettings::ProgramSettings(int displayBits)
    : Viewer(ViewerSettings::Defaults(displayBits)), Explorer(ExplorerSettings::Defaults()),
      displayBits_(displayBits) {}

void ProgramSettings::SetDisplayBits(int displayBits) {
    displayBits_ = displayBits;
    // Changing the depth discards the current viewer settings and replaces them with that depth's
    // defaults.
    Viewer = ViewerSettings::Defaults(displayBits);
}

void ProgramSettings::LoadSettings(platform::SettingsStore& store) {
    // Both flags are reset first, so a repeated load that now fails reports no record rather than
    // the earlier one.
    viewerExisted_ = false;
    explorerExisted_ = false;
    // Each record is read in its own try, so a throwing store loses only that record. The
    // exception is swallowed and the record counts as absent.
    try {
        ViewerSettings::Record v{};
        if (store.ReadRecord(SettingsKey, ViewerRecordName, v.data(), v.size())) {
            viewerRecord_ = v;
            viewerExisted_ = true;
        }
    } catch (const std::exception&) {
    }
    try {
        ExplorerSettings::Record e{};
        if (store.ReadRecord(SettingsKey, ExplorerRecordName, e.data(), e.size())) {
            explorerRecord_ = e;
            explorerExisted_ = true;
            // The explorer folder is read only when the explorer record exists.
            ExploreDir = store.ReadString(SettingsKey, ExploreDirName, "");
        }
    } catch (const std::exception&) {
    }
}

bool ProgramSettings::ApplyViewerSettings(platform::SettingsStore& store, bool startedWithFile) {
    bool restoreBounds = false;
    if (viewerExisted_) {
        Viewer = ViewerSettings::Decode(viewerRecord_);
        const TRect& b = Viewer.ViewerRect;
        // Bounds are restored only when no file came on the command line and the stored rect has
        // positive width and height.
        restoreBounds = !startedWithFile && b.Width() > 0 && b.Height() > 0;
    } else {
        // With no stored record, the defaults follow the display depth given at construction or by
        // SetDisplayBits.
        Viewer = ViewerSettings::Defaults(displayBits_);
    }
    try {
        OpenDir = store.ReadString(SettingsKey, OpenDirName, "");
        SaveDir = store.ReadString(SettingsKey, SaveDirName, "");
    } catch (const std::exception&) {
    }
    // WalkFolder resets to on before reading, so a missing or unreadable value means on. Any
    // nonzero stored integer also means on.
    WalkFolder = true;
    int64_t megapixels = DefaultMaxMegapixels;
    try {
        if (auto walk = store.ReadInteger(SettingsKey, WalkFolderName)) WalkFolder = *walk != 0;
        if (auto limit = store.ReadInteger(SettingsKey, MaxMegapixelsName)) megapixels = *limit;
    } catch (const std::exception&) {
    }
    // This runs even when the store throws, so the limit is always set, from the default at worst.
    SetMaxMegapixels(megapixels);
    return restoreBounds;
}

bool ProgramSettings::SaveViewerSettings(platform::SettingsStore& store,
                                         const std::string& previousFile) {
    // If no file was opened in this run ("*") and a record exists, nothing is written and false is
    // returned, which leaves the stored settings as they were. On a first run with no record, the
    // settings are written anyway.
    if (previousFile == "*" && viewerExisted_) return false;
    try {
        store.WriteString(SettingsKey, OpenDirName, OpenDir);
        store.WriteString(SettingsKey, SaveDirName, SaveDir);
        store.WriteInteger(SettingsKey, WalkFolderName, WalkFolder ? 1 : 0);
        store.WriteInteger(SettingsKey, MaxMegapixelsName, maxMegapixels_);
        // viewerRecord_ takes the encoded bytes before the write, so a later ApplyViewerSettings
        // decodes these settings even if the write throws.
        viewerRecord_ = Viewer.Encode();
        store.WriteRecord(SettingsKey, ViewerRecordName, viewerRecord_.data(),
                          viewerRecord_.size());
        // The JPEG record is written only after JpegWizard has loaded it in this run, so an
        // untouched store entry is not replaced.
        if (jpegLoaded_) {
            auto jpeg = Jpeg.Encode();
            store.WriteRecord(SettingsKey, JpegWizardRecordName, jpeg.data(), jpeg.size());
        }
    } catch (const std::exception&) {
        // Any failed write returns false, and writes made before it stay in the store.
        return false;
    }
    return true;
}

void ProgramSettings::SetMaxMegapixels(int64_t megapixels) {
    // The value is clamped to 1..MaxMegapixelsLimit first. Zero or a negative value becomes 1,
    // i.e. 1,000,000 pixels, and the product is taken in 64 bits.
    maxMegapixels_ = int32_t(std::clamp<int64_t>(megapixels, 1, MaxMegapixelsLimit));
    SetMaxImagePixels(int64_t(maxMegapixels_) * 1'000'000);
}

void ProgramSettings::ApplyExplorerSettings() {
    Explorer =
        explorerExisted_ ? ExplorerSettings::Decode(explorerRecord_) : ExplorerSettings::Defaults();
}

bool ProgramSettings::SaveExplorerSettings(platform::SettingsStore& store) {
    if (!SaveProfile) return false;
    try {
        explorerRecord_ = Explorer.Encode();
        store.WriteRecord(SettingsKey, ExplorerRecordName, explorerRecord_.data(),
                          explorerRecord_.size());
        // ExploreDir is written even when it is empty.
        store.WriteString(SettingsKey, ExploreDirName, ExploreDir);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

JpegWizardSettings& ProgramSettings::JpegWizard(platform::SettingsStore& store) {
    // The record is loaded on the first call only. Later calls return the same object, edits
    // included, without reading the store.
    if (!jpegLoaded_) {
        // Resetting first means a missing or throwing record leaves the member defaults.
        Jpeg = JpegWizardSettings{};
        try {
            JpegWizardSettings::Record r{};
            if (store.ReadRecord(SettingsKey, JpegWizardRecordName, r.data(), r.size()))
                Jpeg = JpegWizardSettings::Decode(r);
        } catch (const std::exception&) {
        }
        // The flag is set even after a failed read, and it is also what lets SaveViewerSettings
        // write the record.
        jpegLoaded_ = true;
    }
    return Jpeg;
}

std::string ProgramSettings::ExploreDirOrHome() const {
    if (!ExploreDir.empty()) return ExploreDir;
    std::string home = platform::AppFolders::HomeFolder();
    // The result always ends in '/', and an empty home folder becomes just "/".
    if (home.empty() || home.back() != '/') home += '/';
    return home;
}

} // namespace lumora
