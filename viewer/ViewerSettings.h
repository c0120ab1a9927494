// The program's persistent settings: the viewer record "VControls6014"
// (148 bytes), the explorer record "EControls6014" (84 bytes), the folder
// strings and the JPEG compressor record "JPGwiz1" (16 bytes), all under the
// key "Software\Tessaly\Brix Explorer" of the settings store.
//
// Records are fixed byte layouts (little-endian integers, one byte per flag).
// Every field is encoded and decoded at its offset; bytes that no field owns
// are kept as they were read and written back unchanged.
#pragma once

#include "image/ImageGuard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumora {

namespace platform {
class SettingsStore;
}

inline constexpr const char* SettingsKey = "Software\\Tessaly\\Brix Explorer";
inline constexpr const char* ViewerRecordName = "VControls6014";
inline constexpr const char* ExplorerRecordName = "EControls6014";
inline constexpr const char* JpegWizardRecordName = "JPGwiz1";
inline constexpr const char* ExploreDirName = "ExploreDir";
inline constexpr const char* OpenDirName = "OpenDir";
inline constexpr const char* SaveDirName = "SaveDir";
// Settings kept beside the records (integers), so the records keep their layouts.
inline constexpr const char* WalkFolderName = "WalkFolder";
inline constexpr const char* MaxMegapixelsName = "MaxMegapixels";
// The picture-size limit in megapixels: its default and the largest value
// offered (beyond it a picture needs more memory than any desktop has).
inline constexpr int32_t DefaultMaxMegapixels = int32_t(DefaultMaxImagePixels / 1'000'000);
inline constexpr int32_t MaxMegapixelsLimit = 2000;
// The Options window's caption of that limit (Graphics tab).
inline constexpr const char* MaxPictureOptionCaption = "Largest picture (&megapixels)";

// A system-colour code (high bit set) naming the window background colour;
// colours without the high bit are 0x00BBGGRR.
inline constexpr uint32_t SystemColorWindow = 0x80000005u;

// Window bounds as stored in the records: four signed 32-bit integers.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return static_cast<int32_t>(int64_t(Right) - Left); }
    int32_t Height() const { return static_cast<int32_t>(int64_t(Bottom) - Top); }
    bool operator==(const TRect&) const = default;
};

// |v| without overflow (the most negative value gives the most positive).
int32_t AbsoluteCoordinate(int32_t v);

// The live viewer settings; field names and defaults are those of the record.
struct ViewerSettings {
    static constexpr size_t RecordSize = 148;
    using Record = std::array<uint8_t, RecordSize>;

    TRect BatchFormRect;                 // 0
    TRect CommentFormRect;               // 16
    TRect ViewerRect;                    // 32, Left/Top stored as absolute values
    bool ShowMenus = true;               // 48 "&Menus"
    bool ShowToolbar = true;             // 49
    bool ShowStatusbar = true;           // 50
    bool ButtonText = true;              // 51 "&Button text"
    bool FitToWindow = true;             // 52
    bool AutoReduce = false;             // 53 "Auto &Reduce"
    bool MaxFullScreen = true;           // 54 "Max &Full screen"
    int32_t FaxQuality = 2;              // 56 "Fa&x quality" 0..3
    int32_t JpegPalette = 3;             // 60 "&JPEG palette" 0..3
    uint32_t BackColor = SystemColorWindow; // 64
    int32_t ComCtlLevel = 4;             // 68, written, never read back
    bool AutoSize = true;                // 72 "Auto Si&ze"
    bool AutoCenter = true;              // 73 "Auto Ce&nter"
    int32_t EffectsSpeed = 1;            // 76 "Effects &speed" 0..3
    int32_t SvgaPalette = 0;             // 80 "SVGA &Palette" 0..2
    int32_t SlideDelay = 500;            // 84 "&Delay" position
    bool MediaStatusLine = false;        // 88 "&Status line"
    bool MediaTrackBar = true;           // 89 "&Track bar"
    bool MediaControls = true;           // 90 "Player &controls"
    bool MediaMaxFull = true;            // 91 "Max &Full screen" (player)
    bool MediaAutoPlay = true;           // 92 "Auto &Play + Loop"
    std::array<int32_t, 3> MediaLayout{}; // 96, 100, 104
    int32_t MediaVolume = 500;           // 108 "&Volume"
    bool AutoSizeVideo = true;           // 112 "Auto &Size video"
    bool AlwaysFullScreen = true;        // 113 "Always &Full screen"
    // 116: the screen's pixels per inch the media player laid itself out for.
    // The program never updates it; it is written back as read.
    int32_t MediaLayoutPpi = 0;
    int32_t TextPosition = 0;            // 120 "Te&xt position": 0 Auto, 1 Top, 2 Bottom
    bool UseScreen = false;              // 124 "&Use Screen"
    bool ScriptJukebox = false;          // 125 "SSQ &Jukebox"
    bool ShowPathBox = true;             // 126 path box
    int32_t PhotoCdStep = 3;             // 128 "&Photo-CD step"
    bool TurboMode = false;              // 136 (lowest byte) "&Turbo mode"
    bool FastPaint = true;               // 144 "&Fast Refresh"
    bool MergeBars = false;              // 145 "M&erge Tool bar and Path box"
    bool FullScreenMenus = false;        // 146 "with Men&us"

    // The bytes last read (or the default record); fields are written over
    // them, so reserved bytes survive a read/write cycle.
    Record Raw{};

    // The defaults that apply when no record exists. FastPaint is on only
    // for displays of more than 8 bits per pixel.
    static ViewerSettings Defaults(int displayBits = 24);

    // Decoding applies the clamps: FaxQuality to 0..3, JpegPalette outside
    // 0..3 to 3, SlideDelay above 60000 (or negative) to 1000, and the other
    // choice indices outside their ranges to their defaults.
    static ViewerSettings Decode(const Record& record);
    // Left and Top of ViewerRect are stored as absolute values; a SlideDelay
    // above 4000 is stored as 500.
    Record Encode() const;
};

// The live explorer settings.
struct ExplorerSettings {
    static constexpr size_t RecordSize = 84;
    using Record = std::array<uint8_t, RecordSize>;

    TRect ExplorerRect;                  // 0, Left/Top stored as absolute values
    bool ShowToolbarX = true;            // 16
    bool ShowStatusbarX = true;          // 17
    bool ButtonTextX = true;             // 18
    bool AutoMinimize = false;           // 19 "Auto &Minimize"
    bool AutoRefresh = true;             // 20 "Auto &refresh"
    bool ShowFolderTree = true;          // 21 "&Folder tree"
    int32_t SidePanelWidth = 200;        // 24
    int32_t ViewStyle = 4;               // 28: 0 list, 1 small icons, 2 details, 3 large icons, 4 thumbnails
    int32_t ThumbSizeCode = 3;           // 32: "Thumb si&ze" choice + 2
    bool UseViewer = true;               // 36 (lowest byte) "Use &Viewer"
    bool DitherThumbs = false;           // 40 (lowest byte) "&Dither Thumbs"
    uint32_t ThumbColor = SystemColorWindow; // 44 "Thumb &color"
    int32_t ClickStyle = 0;              // 48: 0 double-click, 1 single-click, 2 with underline
    bool AppliedMark = false;            // 53, set by the explorer when it applies its record
    bool NetworkSupport = false;         // 54

    Record Raw{};

    static ExplorerSettings Defaults();
    // ViewStyle and ClickStyle outside their ranges and a negative side-panel
    // width read as their defaults.
    static ExplorerSettings Decode(const Record& record);
    Record Encode() const;
};

// "JPGwiz1": the JPEG compressor's choices.
struct JpegWizardSettings {
    static constexpr size_t RecordSize = 16;
    using Record = std::array<uint8_t, RecordSize>;
    enum Smoothing : int32_t { Standard = 0, Parametric = 1, Clean = 2 };

    bool Progressive = false;            // 0
    bool Subsample = false;              // 1
    // 2, 3: always written as 1
    int32_t SmoothingFilter = Standard;  // 4
    int32_t SmoothingStrength = 0;       // 8, 0..255
    int32_t CompressionFactor = 48;      // 12, 1..255

    // Out-of-range values are clamped (filter outside 0..2 reads as Standard).
    static JpegWizardSettings Decode(const Record& record);
    Record Encode() const;
};

// The common-controls level from the packed DOS date-time of the system's
// controls library (only consulted when the level found is below 3).
int32_t ComCtlLevelFromDosDateTime(uint32_t packedDateTime);

// Everything the program persists under SettingsKey, with the load-at-start
// and save-at-close rules. Failures of the store are never reported: a value
// that cannot be read leaves the defaults, a write that fails is skipped.
class ProgramSettings {
public:
    explicit ProgramSettings(int displayBits = 24);
    // The display depth when it is known only after the records were read
    // (before ApplyViewerSettings): the defaults follow it.
    void SetDisplayBits(int displayBits);

    // Program start, before any window: reads both records (only values of
    // exactly their size count) and, with the explorer record, "ExploreDir".
    void LoadSettings(platform::SettingsStore& store);

    // Viewer creation: live settings from the record (clamped) or the
    // defaults, then "OpenDir" and "SaveDir". Returns whether the stored
    // window bounds should be restored: only when a record existed, the
    // program was started without a file, and the bounds are not empty.
    bool ApplyViewerSettings(platform::SettingsStore& store, bool startedWithFile);

    // Viewer close. previousFile is the document's PreviousFile ("*" while no
    // file was opened in the run). Writes only when a file was opened or no
    // viewer record existed at start. Returns whether it wrote.
    bool SaveViewerSettings(platform::SettingsStore& store, const std::string& previousFile);

    // Explorer creation: live explorer settings from the record or defaults.
    void ApplyExplorerSettings();
    // Explorer close: writes "EControls6014" and "ExploreDir" when SaveProfile
    // is on. Returns whether it wrote.
    bool SaveExplorerSettings(platform::SettingsStore& store);

    // The JPEG compressor's settings, read from the store on first use.
    JpegWizardSettings& JpegWizard(platform::SettingsStore& store);
    bool JpegWizardUsed() const { return jpegLoaded_; }

    // The explorer's start folder: ExploreDir, or the home folder when empty.
    std::string ExploreDirOrHome() const;

    ViewerSettings Viewer;
    ExplorerSettings Explorer;
    JpegWizardSettings Jpeg;
    std::string ExploreDir;
    std::string OpenDir;
    std::string SaveDir;
    // "Save &profile": on at every start, can be switched off for the run.
    bool SaveProfile = true;
    // "Walk the folder of a single picture".
    bool WalkFolder = true;
    // The largest picture the readers accept, in megapixels (1..MaxMegapixelsLimit).
    int32_t MaxMegapixels() const { return maxMegapixels_; }
    // Sets the limit (clamped) and hands it to the image readers' size guard.
    void SetMaxMegapixels(int64_t megapixels);

    bool ViewerRecordExisted() const { return viewerExisted_; }
    bool ExplorerRecordExisted() const { return explorerExisted_; }
    int DisplayBits() const { return displayBits_; }

private:
    int displayBits_;
    bool viewerExisted_ = false;
    bool explorerExisted_ = false;
    bool jpegLoaded_ = false;
    int32_t maxMegapixels_ = DefaultMaxMegapixels;
    ViewerSettings::Record viewerRecord_{};
    ExplorerSettings::Record explorerRecord_{};
};

} // namespace lumora
