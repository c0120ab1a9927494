// The Options window's model: a working copy of the live settings, the state
// of every box (checked, enabled, shown, caption) with the rules that tie the
// boxes together, and "Ok" / "&Apply".
#pragma once

#include "viewer/ViewerSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

enum class OptionsTab { Viewer, Graphics, Slideshow, Multimedia, Explorer };

enum class OptionBox {
    // Viewer
    AutoSize,
    AutoCenter,
    MaxFullScreen,
    FullScreenMenus,
    StatusBar,
    ButtonText,
    ToolBar,
    Menus,
    PathBox,
    MergeBars,
    WalkFolder,
    // Graphics
    AutoReduce,
    UseScreen,
    FastRefresh,
    TurboMode,
    // Slideshow
    AutoSizeVideo,
    AlwaysFullScreen,
    ScriptJukebox,
    // Multimedia
    MediaMaxFullScreen,
    MediaStatusLine,
    MediaTrackBar,
    MediaControls,
    MediaAutoPlay,
    // Explorer
    ExplorerStatusBar,
    ExplorerButtonText,
    ExplorerToolBar,
    FolderTree,
    AutoMinimize,
    AutoRefresh,
    DitherThumbs,
    SaveProfile,
    UseViewer,
    SingleClick,
    UnderlineItems,
};

enum class OptionValue {
    BackColor,     // Viewer
    FaxQuality,    // Graphics, 0..3
    PhotoCdStep,   // Graphics
    JpegPalette,   // Graphics, 0..3
    SlideDelay,    // Slideshow "&Delay"
    EffectsSpeed,  // Slideshow, 0..3 ("Faster", "Normal", "Slower", "Slowest")
    SvgaPalette,   // Slideshow, 0..2
    TextPosition,  // Slideshow, 0..2 ("Auto", "Top", "Bottom")
    MediaVolume,   // Multimedia "&Volume"
    ThumbColor,    // Explorer
    ThumbSize,     // Explorer radio index (ThumbSizeCode - 2), 0..6
    MaxMegapixels, // Graphics: the largest picture opened, 1..MaxMegapixelsLimit
};

struct OptionControlState {
    bool Checked = false; // check boxes only
    bool Enabled = true;
    bool Visible = true;
    std::string Caption;
    OptionsTab Tab = OptionsTab::Viewer;
};

// What the window needs to know about the display and the viewer.
struct OptionsEnvironment {
    int32_t DisplayBits = 24;
    int32_t ComCtlLevel = 4;
    bool FullScreenActive = false;
};

class OptionsModel {
public:
    static constexpr const char* Caption = "Options";

    // Shows the live settings.
    OptionsModel(const ProgramSettings& live, const OptionsEnvironment& env);

    static std::string TabCaption(OptionsTab tab);
    static std::vector<OptionBox> BoxesOf(OptionsTab tab);

    OptionControlState Box(OptionBox box) const;
    OptionControlState Value(OptionValue value) const;
    int64_t ValueOf(OptionValue value) const;

    // A click on a box; the dependency rules are applied afterwards. Clicks on
    // disabled or hidden boxes are ignored. Returns whether anything changed.
    bool SetChecked(OptionBox box, bool checked);
    // Out-of-range values are limited to the control's range.
    bool SetValue(OptionValue value, int64_t v);

    // "&Apply" is enabled only after a change since opening or the last apply.
    bool ApplyEnabled() const { return changed_; }
    // "&Apply": writes the working copy into the live settings.
    void Apply(ProgramSettings& live);
    // "Ok": the same, the window then closes.
    void Ok(ProgramSettings& live) { Apply(live); }

    const ViewerSettings& Viewer() const { return v_; }
    const ExplorerSettings& Explorer() const { return e_; }

private:
    bool Checked(OptionBox box) const;
    void Store(OptionBox box, bool checked);
    void Enforce();

    ViewerSettings v_;
    ExplorerSettings e_;
    bool saveProfile_;
    bool walkFolder_;
    int32_t maxMegapixels_;
    OptionsEnvironment env_;
    bool changed_ = false;
};

} // namespace lumora
