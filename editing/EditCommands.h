// The editing commands of the viewer as data: where each lives in the menus,
// its caption and shortcut, how it asks for its values (the filter dialog's
// kind, title and sliders, or no dialog), its busy text, what it records for
// a batch script, which steps of the common frame it takes, and the values
// it starts from. TEditSession turns a command and a picture into the
// dialog's starting record, runs the command with the values the dialog
// left, and remembers the values each command keeps for the run.
#pragma once

#include "editing/AutoCorrections.h"
#include "editing/EditingState.h"
#include "editing/Histogram.h"
#include "editing/PointOps.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace lumora {

// A menu that holds editing commands: its object name, caption and the menu
// it hangs in ("" for a top-level menu).
struct TEditMenu {
    const char* Name;
    const char* Caption;
    const char* Parent;
};

// How a command gets its values.
enum class TEditAsk {
    None,   // runs at once
    Filter, // the filter dialog of its kind
    Value,  // the small value dialog (one slider, optional presets)
};

struct TEditSlider {
    int Min = 0;
    int Max = 0;
    int Position = 0;
    int LargeStep = 1;
    int SmallStep = 1;
    const char* MinLabel = "";
    const char* MaxLabel = "";
};

// Steps of the common frame a command takes.
enum TEditStep : unsigned {
    esDisplayCheck = 1u << 0,  // the 256-colour warning
    esUndoCopy = 1u << 1,      // the backup before the change
    esForce24 = 1u << 2,       // the picture becomes 24 bits first
    esPalettePrompt = 1u << 3, // "Convert to 256 colors?" afterwards on palette displays
    esCancelKeeps = 1u << 4,   // Cancel ends without Undo (nothing changed yet)
    esFrame = esDisplayCheck | esUndoCopy | esForce24 | esPalettePrompt,
    esNoDisplayCheck = esUndoCopy | esForce24 | esPalettePrompt,
};

// What a command does, for the runner's switch.
enum class TEditOp {
    GammaRGB,
    GammaSupress,
    GammaSaturation,
    Brightness,
    Shift,
    Zero,
    Contrast,
    ParametricEQ, // channel in Channel (−1 all)
    TuneHLS,
    WhiteBalance,
    Posterize,
    ReplaceRGB, // Channel 0 foreground, 1 background
    Negative,
    RgbMax,
    UnWash,
    Attenuate,
    UnCook,
    ZeroMap,
    AutoWhite,
    AutoBalance,
    Duplicate,
    Combine, // Channel: the TCombineMode
    Swap,
    MeanRemoval,
    HighPassMedium,
    HighPassLight,
    Soften,
    DeFocus,
    Gaussian,
    Outlier,
    Despeckle,
    UnSpot,
    Clean,
    UnsharpMask,
    Defog,
    MaskEdges,
    Mosaic,
    RandomNoise,
    AirBrush,
    Artifacts,
    Average,
    Interlace,
    Descreen, // Channel: −1 light (Soften 7), else the DeScreen5x5 mode
    Enrich,
    DeLace,
    AutoClean,
    AutoSharpen,
    Enhance, // Channel: the TEnhanceCommand
    AutoContrast,
    AutoLighting,
    AutoSaturate,
    Map, // Channel: the TMapCommand
    Normalize,
    Equalize,
    Optimize,
    Limit, // Channel: −1 all, else the channel
    Center,
    AutoGamma,
    AutoFlash,
    RgbInfo,
    Histogram,
    Analyze,
};

inline constexpr int NoTag = INT_MIN;

struct TEditCommand {
    const char* Name;    // "mnuGamma1"
    const char* Caption; // "&Global"
    const char* Menu;    // the TEditMenu it lives in
    const char* Shortcut;
    TEditOp Op;
    int Channel;
    TEditAsk Ask;
    int Kind; // filter dialog kind (0 without the filter dialog)
    const char* Title;
    int SliderCount;
    TEditSlider Sliders[3];
    // Sliders 2 and 3 have their own ranges and labels.
    bool OwnLabels;
    const char* BusyText;
    // What the command records itself: the whole line for commands without
    // values ("NEGATIVE"), the word before "=" for those that record their
    // values ("POSTERIZE"); "" when it records nothing or the dialog records.
    const char* Record;
    unsigned Steps;
    // The value the command starts its first slider from until it has been
    // used, then the last value used (NoTag: the slider's own start).
    int Tag;
    // The remembered second value ("effect", Interlace's field); NoTag: none.
    int Effect;
};

const std::vector<TEditMenu>& EditMenus();
const std::vector<TEditCommand>& EditCommands();
// The command called name; nullptr when there is none.
const TEditCommand* FindEditCommand(const std::string& name);

// The texts of the frame.
inline constexpr const char* PaletteDisplayWarning =
    "256 color displays cannot show subtle changes.\nTrue color video is recommended.  "
    "Continue?\n\n[Ignore] avoids this dialog (for experts).";
inline constexpr const char* PalettePromptText = "Convert to 256 colors?";
inline constexpr const char* DuplicatedText = "Duplicated.";
inline constexpr int DialogCancel = -999;
inline constexpr const char* ScreenGammaWarning =
    "All viewed images will be modified and gamma adjusted;\nsubsequent gamma adjustments will "
    "be cumulative.\n\n[Ignore] avoids this dialog (for experts).";

// The record the dialog opens with.
struct TEditSetup {
    int SliderCount = 1;
    TEditSlider Sliders[3];
    bool OwnLabels = false;
    // The colour shown in the swatch (white balance: the white reference).
    bool HasColor = false;
    TWhiteColor Color;
    // Values the value dialog offers as buttons.
    std::vector<int> Presets;
};

// View → "&Gamma": the screen gamma's value dialog (the slider starts at the
// current value).
const TEditCommand& ScreenGammaCommand();
TEditSetup ScreenGammaSetup(int current);

// What running a command came to.
struct TEditOutcome {
    bool Changed = false;               // the picture was changed
    std::string Warning;                // a warning to show ("" none)
    std::string Recorded;               // the line the command records itself ("" none)
    std::string Status;                 // the status text afterwards ("" for "Ready.")
    std::vector<std::string> InfoLines; // RGB info
};

class TEditSession {
public:
    TEditSession(TEditingState& state, THistogramSet& histogram)
        : state_(state), histogram_(histogram) {}

    TEditingState& State() { return state_; }
    THistogramSet& Histogram() { return histogram_; }

    // The dialog's record for command on image (24 bits): the sliders of the
    // table with the starts from the remembered values or from a measurement
    // of the picture (which also leaves the tables and the histogram set as
    // the command expects them).
    TEditSetup Setup(const TEditCommand& command, const TDibGraphic& image);

    // Runs command on image with V1..V3 of the state (the dialog's values;
    // single-slider dialogs leave their value in all three), remembers the
    // values it keeps, and says what it recorded. The picture must be 24
    // bits where the command forces it.
    TEditOutcome Apply(const TEditCommand& command, TDibGraphic& image);
    // The same for the picture before: the result for before is written into
    // image, a 24-bit raster of before's size whose pixels are not read, and
    // before is left alone. The commands of WritesInto do this without a
    // copy; any other starts from a copy of before. Throws when the two
    // rasters differ in size or are not 24-bit.
    // progress, when given, hears of the finished rows of image (top row
    // first) as far as the command reports them.
    TEditOutcome Apply(const TEditCommand& command, const TDibGraphic& before, TDibGraphic& image,
                       TRowProgress* progress = nullptr);
    // Whether the command writes its result from one raster into another as
    // cheaply as it changes a picture in place.
    static bool WritesInto(const TEditCommand& command);
    // Whether each row the command writes into another raster depends on
    // its row of the picture alone: it then hands its rows to progress's
    // runRows when that is set.
    static bool RowsIndependent(const TEditCommand& command);

    // The remembered first and second values of a command (its table
    // values until it has been used).
    int Tag(const TEditCommand& command) const;
    int Effect(const TEditCommand& command) const;
    // The white reference colour the dialog works with; the dialog may pick another.
    void SetWhite(const TWhiteColor& white) { white_ = white; }
    const TWhiteColor& White() const { return white_; }

private:
    // Apply, from before into image where before is given.
    TEditOutcome Run(const TEditCommand& command, TDibGraphic& image, const TDibGraphic* before,
                     TRowProgress* progress);

    TEditingState& state_;
    THistogramSet& histogram_;
    std::map<std::string, int> tags_;
    std::map<std::string, int> effects_;
    TWhiteColor white_;
    TMapStart mapStart_;
};

} // namespace lumora
