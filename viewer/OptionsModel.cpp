// Options window model: box states, dependency rules, Ok and Apply.
#include "viewer/OptionsModel.h"

#include <algorithm>

namespace lumora {

namespace {

// One check box's fixed description: the tab it sits on and its caption, where "&" marks the
// mnemonic letter.
struct BoxInfo {
    OptionBox box;
    OptionsTab tab;
    const char* caption;
};

// Lists each of the 34 OptionBox values once, and in this order within each tab, which is the
// order BoxesOf returns. A value without an entry would get AutoSize's tab and caption from
// InfoOf.
constexpr BoxInfo Boxes[] = {
    {OptionBox::AutoSize, OptionsTab::Viewer, "Auto Si&ze"},
    {OptionBox::AutoCenter, OptionsTab::Viewer, "Auto Ce&nter"},
    {OptionBox::MaxFullScreen, OptionsTab::Viewer, "Max &Full screen"},
    {OptionBox::FullScreenMenus, OptionsTab::Viewer, "with Men&us"},
    {OptionBox::StatusBar, OptionsTab::Viewer, "&Status bar"},
    {OptionBox::ButtonText, OptionsTab::Viewer, "&Button text"},
    {OptionBox::ToolBar, OptionsTab::Viewer, "&Tool bar"},
    {OptionBox::Menus, OptionsTab::Viewer, "&Menus"},
    {OptionBox::PathBox, OptionsTab::Viewer, "&Path box"},
    {OptionBox::MergeBars, OptionsTab::Viewer, "M&erge Tool bar and Path box"},
    {OptionBox::WalkFolder, OptionsTab::Viewer, "&Walk the folder of a single picture"},
    {OptionBox::AutoReduce, OptionsTab::Graphics, "Auto &Reduce"},
    {OptionBox::UseScreen, OptionsTab::Graphics, "&Use Screen"},
    {OptionBox::FastRefresh, OptionsTab::Graphics, "&Fast Refresh"},
    {OptionBox::TurboMode, OptionsTab::Graphics, "&Turbo mode"},
    {OptionBox::AutoSizeVideo, OptionsTab::Slideshow, "Auto &Size video"},
    {OptionBox::AlwaysFullScreen, OptionsTab::Slideshow, "Always &Full screen"},
    {OptionBox::ScriptJukebox, OptionsTab::Slideshow, "SSQ &Jukebox"},
    {OptionBox::MediaMaxFullScreen, OptionsTab::Multimedia, "Max &Full screen"},
    {OptionBox::MediaStatusLine, OptionsTab::Multimedia, "&Status line"},
    {OptionBox::MediaTrackBar, OptionsTab::Multimedia, "&Track bar"},
    {OptionBox::MediaControls, OptionsTab::Multimedia, "Player &controls"},
    {OptionBox::MediaAutoPlay, OptionsTab::Multimedia, "Auto &Play + Loop"},
    {OptionBox::ExplorerStatusBar, OptionsTab::Explorer, "&Status bar"},
    {OptionBox::ExplorerButtonText, OptionsTab::Explorer, "&Button text"},
    {OptionBox::ExplorerToolBar, OptionsTab::Explorer, "&Tool bar"},
    {OptionBox::FolderTree, OptionsTab::Explorer, "&Folder tree"},
    {OptionBox::AutoMinimize, OptionsTab::Explorer, "Auto &Minimize"},
    {OptionBox::AutoRefresh, OptionsTab::Explorer, "Auto &refresh"},
    {OptionBox::DitherThumbs, OptionsTab::Explorer, "&Dither Thumbs"},
    {OptionBox::SaveProfile, OptionsTab::Explorer, "Save &profile"},
    {OptionBox::UseViewer, OptionsTab::Explorer, "Use &Viewer"},
    {OptionBox::SingleClick, OptionsTab::Explorer, "Single-clic&k"},
    {OptionBox::UnderlineItems, OptionsTab::Explorer, "&Underline items"},
};

// One numeric control's fixed description; low and high are the inclusive range that SetValue
// limits input to.
struct ValueInfo {
    OptionValue value;
    OptionsTab tab;
    const char* caption;
    int64_t low, high;
};

// The largest 32-bit colour value. In int64_t it stays positive, so colour ranges compare
// correctly with the other ranges.
constexpr int64_t MaxColor = 0xFFFFFFFFll;

// MaxMegapixels starts at 1, so the limit can never be set to zero. ThumbSize is stored here as
// the radio index 0..6, not the settings code.
constexpr ValueInfo Values[] = {
    {OptionValue::BackColor, OptionsTab::Viewer, "", 0, MaxColor},
    {OptionValue::FaxQuality, OptionsTab::Graphics, "Fa&x quality", 0, 3},
    {OptionValue::PhotoCdStep, OptionsTab::Graphics, "&Photo-CD step", 0, 5},
    {OptionValue::JpegPalette, OptionsTab::Graphics, "&JPEG palette", 0, 3},
    {OptionValue::SlideDelay, OptionsTab::Slideshow, "&Delay", 0, 60000},
    {OptionValue::EffectsSpeed, OptionsTab::Slideshow, "Effects &speed", 0, 3},
    {OptionValue::SvgaPalette, OptionsTab::Slideshow, "SVGA &Palette", 0, 2},
    {OptionValue::TextPosition, OptionsTab::Slideshow, "Te&xt position", 0, 2},
    {OptionValue::MediaVolume, OptionsTab::Multimedia, "&Volume", 0, 1000},
    {OptionValue::ThumbColor, OptionsTab::Explorer, "Thumb &color", 0, MaxColor},
    {OptionValue::ThumbSize, OptionsTab::Explorer, "Thumb si&ze", 0, 6},
    {OptionValue::MaxMegapixels, OptionsTab::Graphics, MaxPictureOptionCaption, 1,
     MaxMegapixelsLimit},
};

// Linear search of the table; an unlisted box falls back to the first entry.
const BoxInfo& InfoOf(OptionBox box) {
    for (const auto& b : Boxes)
        if (b.box == box) return b;
    return Boxes[0];
}

// Linear search of the table; an unlisted value falls back to the first entry.
const ValueInfo& InfoOf(OptionValue value) {
    for (const auto& v : Values)
        if (v.value == value) return v;
    return Values[0];
}

// Boxes that change the screen layout; they stay as they are while a
// full-screen view is active.
bool ChangesScreenLayout(OptionBox box) {
    // These eight boxes are the ones Box disables while a full-screen view is active.
    switch (box) {
    case OptionBox::MaxFullScreen:
    case OptionBox::FullScreenMenus:
    case OptionBox::StatusBar:
    case OptionBox::ButtonText:
    case OptionBox::ToolBar:
    case OptionBox::Menus:
    case OptionBox::PathBox:
    case OptionBox::MergeBars:
        return true;
    default:
        return false;
    }
}

} // namespace

// Copies the viewer and explorer settings and the three separate values, so no edit reaches the
// live settings before Apply. The UseScreen rule below matches the one in Enforce.
OptionsModel::OptionsModel(const ProgramSettings& live, const OptionsEnvironment& env)
    : v_(live.Viewer), e_(live.Explorer), saveProfile_(live.SaveProfile),
      walkFolder_(live.WalkFolder), maxMegapixels_(live.MaxMegapixels()), env_(env) {
    // A choice the display cannot honour is shown unchecked.
    if (!(v_.AutoReduce && env_.DisplayBits >= 15)) v_.UseScreen = false;
}

// Returns an empty caption for a value outside the enum.
std::string OptionsModel::TabCaption(OptionsTab tab) {
    switch (tab) {
    case OptionsTab::Viewer: return "Viewer";
    case OptionsTab::Graphics: return "Graphics";
    case OptionsTab::Slideshow: return "Slideshow";
    case OptionsTab::Multimedia: return "Multimedia";
    case OptionsTab::Explorer: return "Explorer";
    }
    return {};
}

// Builds a new list on each call, in table order.
std::vector<OptionBox> OptionsModel::BoxesOf(OptionsTab tab) {
    std::vector<OptionBox> out;
    for (const auto& b : Boxes)
        if (b.tab == tab) out.push_back(b.box);
    return out;
}

// Reads only the working copy. SingleClick and UnderlineItems share ClickStyle: 0 checks neither,
// 1 checks SingleClick, and 2 checks both.
bool OptionsModel::Checked(OptionBox box) const {
    switch (box) {
    case OptionBox::AutoSize: return v_.AutoSize;
    case OptionBox::AutoCenter: return v_.AutoCenter;
    case OptionBox::MaxFullScreen: return v_.MaxFullScreen;
    case OptionBox::FullScreenMenus: return v_.FullScreenMenus;
    case OptionBox::StatusBar: return v_.ShowStatusbar;
    case OptionBox::ButtonText: return v_.ButtonText;
    case OptionBox::ToolBar: return v_.ShowToolbar;
    case OptionBox::Menus: return v_.ShowMenus;
    case OptionBox::PathBox: return v_.ShowPathBox;
    case OptionBox::MergeBars: return v_.MergeBars;
    case OptionBox::WalkFolder:
        return walkFolder_;
    case OptionBox::AutoReduce: return v_.AutoReduce;
    case OptionBox::UseScreen: return v_.UseScreen;
    case OptionBox::FastRefresh: return v_.FastPaint;
    case OptionBox::TurboMode: return v_.TurboMode;
    case OptionBox::AutoSizeVideo: return v_.AutoSizeVideo;
    case OptionBox::AlwaysFullScreen: return v_.AlwaysFullScreen;
    case OptionBox::ScriptJukebox: return v_.ScriptJukebox;
    case OptionBox::MediaMaxFullScreen: return v_.MediaMaxFull;
    case OptionBox::MediaStatusLine: return v_.MediaStatusLine;
    case OptionBox::MediaTrackBar: return v_.MediaTrackBar;
    case OptionBox::MediaControls: return v_.MediaControls;
    case OptionBox::MediaAutoPlay: return v_.MediaAutoPlay;
    case OptionBox::ExplorerStatusBar: return e_.ShowStatusbarX;
    case OptionBox::ExplorerButtonText: return e_.ButtonTextX;
    case OptionBox::ExplorerToolBar: return e_.ShowToolbarX;
    case OptionBox::FolderTree: return e_.ShowFolderTree;
    case OptionBox::AutoMinimize: return e_.AutoMinimize;
    case OptionBox::AutoRefresh: return e_.AutoRefresh;
    case OptionBox::DitherThumbs: return e_.DitherThumbs;
    case OptionBox::SaveProfile: return saveProfile_;
    case OptionBox::UseViewer: return e_.UseViewer;
    case OptionBox::SingleClick: return e_.ClickStyle >= 1;
    case OptionBox::UnderlineItems: return e_.ClickStyle == 2;
    }
    return false;
}

// Writes the working copy without applying any rule; SetChecked calls Enforce afterwards.
// Unchecking SingleClick sets ClickStyle to 0, which also unchecks UnderlineItems. Unchecking
// UnderlineItems sets it to 1, so single click stays on.
void OptionsModel::Store(OptionBox box, bool on) {
    switch (box) {
    case OptionBox::AutoSize: v_.AutoSize = on; break;
    case OptionBox::AutoCenter: v_.AutoCenter = on; break;
    case OptionBox::MaxFullScreen: v_.MaxFullScreen = on; break;
    case OptionBox::FullScreenMenus: v_.FullScreenMenus = on; break;
    case OptionBox::StatusBar: v_.ShowStatusbar = on; break;
    case OptionBox::ButtonText: v_.ButtonText = on; break;
    case OptionBox::ToolBar: v_.ShowToolbar = on; break;
    case OptionBox::Menus: v_.ShowMenus = on; break;
    case OptionBox::PathBox: v_.ShowPathBox = on; break;
    case OptionBox::MergeBars: v_.MergeBars = on; break;
    case OptionBox::WalkFolder:
        walkFolder_ = on;
        break;
    case OptionBox::AutoReduce: v_.AutoReduce = on; break;
    case OptionBox::UseScreen: v_.UseScreen = on; break;
    case OptionBox::FastRefresh: v_.FastPaint = on; break;
    case OptionBox::TurboMode: v_.TurboMode = on; break;
    case OptionBox::AutoSizeVideo: v_.AutoSizeVideo = on; break;
    case OptionBox::AlwaysFullScreen: v_.AlwaysFullScreen = on; break;
    case OptionBox::ScriptJukebox: v_.ScriptJukebox = on; break;
    case OptionBox::MediaMaxFullScreen: v_.MediaMaxFull = on; break;
    case OptionBox::MediaStatusLine: v_.MediaStatusLine = on; break;
    case OptionBox::MediaTrackBar: v_.MediaTrackBar = on; break;
    case OptionBox::MediaControls: v_.MediaControls = on; break;
    case OptionBox::MediaAutoPlay: v_.MediaAutoPlay = on; break;
    case OptionBox::ExplorerStatusBar: e_.ShowStatusbarX = on; break;
    case OptionBox::ExplorerButtonText: e_.ButtonTextX = on; break;
    case OptionBox::ExplorerToolBar: e_.ShowToolbarX = on; break;
    case OptionBox::FolderTree: e_.ShowFolderTree = on; break;
    case OptionBox::AutoMinimize: e_.AutoMinimize = on; break;
    case OptionBox::AutoRefresh: e_.AutoRefresh = on; break;
    case OptionBox::DitherThumbs: e_.DitherThumbs = on; break;
    case OptionBox::SaveProfile: saveProfile_ = on; break;
    case OptionBox::UseViewer: e_.UseViewer = on; break;
    case OptionBox::SingleClick: e_.ClickStyle = on ? 1 : 0; break;
    case OptionBox::UnderlineItems: e_.ClickStyle = on ? 2 : 1; break;
    }
}

// Starts from the table entry and the current check state, adds the rule for each box, and applies
// the full-screen lock last.
OptionControlState OptionsModel::Box(OptionBox box) const {
    const BoxInfo& info = InfoOf(box);
    OptionControlState s;
    s.Tab = info.tab;
    s.Caption = info.caption;
    s.Checked = Checked(box);
    // Palette mode means an 8-bit display; only then can thumbs be dithered.
    const bool palette = env_.DisplayBits == 8;
    switch (box) {
    // With bars merged, the tool bar and button text boxes are hidden, and the path box takes the
    // caption "&Tool bar" because it stands for both.
    case OptionBox::ToolBar: s.Visible = !v_.MergeBars; break;
    case OptionBox::ButtonText:
        s.Visible = !v_.MergeBars;
        // Button text only matters while the tool bar is shown.
        s.Enabled = v_.ShowToolbar;
        break;
    case OptionBox::PathBox:
        if (v_.MergeBars) s.Caption = "&Tool bar";
        break;
    case OptionBox::FullScreenMenus:
        // Follows whether "Max Full screen" itself can be used.
        s.Enabled = v_.ShowMenus && !env_.FullScreenActive;
        break;
    case OptionBox::AutoCenter: s.Enabled = v_.AutoSize; break;
    // This is the same condition that the constructor and Enforce use to clear UseScreen.
    case OptionBox::UseScreen: s.Enabled = v_.AutoReduce && env_.DisplayBits >= 15; break;
    case OptionBox::DitherThumbs: s.Enabled = palette; break;
    case OptionBox::MediaTrackBar: s.Enabled = v_.MediaControls; break;
    case OptionBox::ExplorerButtonText: s.Enabled = e_.ShowToolbarX; break;
    // Both click-style boxes are hidden at ComCtlLevel 2 or below; the default level of 4 shows
    // them.
    case OptionBox::SingleClick: s.Visible = env_.ComCtlLevel > 2; break;
    case OptionBox::UnderlineItems:
        s.Visible = env_.ComCtlLevel > 2;
        // Underlining needs single-click style (ClickStyle 1 or 2).
        s.Enabled = e_.ClickStyle >= 1;
        break;
    default: break;
    }
    // This runs after the switch so it overrides any Enabled computed there: with full screen
    // active, ToolBar is disabled even when MergeBars is off.
    if (env_.FullScreenActive && ChangesScreenLayout(box)) s.Enabled = false;
    return s;
}

// ThumbSize turns the settings code into a radio index: code 5 gives 3. Codes below 2 read as 0
// and codes above 8 read as 6.
int64_t OptionsModel::ValueOf(OptionValue value) const {
    switch (value) {
    case OptionValue::BackColor: return v_.BackColor;
    case OptionValue::FaxQuality: return v_.FaxQuality;
    case OptionValue::PhotoCdStep: return v_.PhotoCdStep;
    case OptionValue::JpegPalette: return v_.JpegPalette;
    case OptionValue::SlideDelay: return v_.SlideDelay;
    case OptionValue::EffectsSpeed: return v_.EffectsSpeed;
    case OptionValue::SvgaPalette: return v_.SvgaPalette;
    case OptionValue::TextPosition: return v_.TextPosition;
    case OptionValue::MediaVolume: return v_.MediaVolume;
    case OptionValue::ThumbColor: return e_.ThumbColor;
    case OptionValue::ThumbSize: return std::clamp(e_.ThumbSizeCode - 2, 0, 6);
    case OptionValue::MaxMegapixels:
        return maxMegapixels_;
    }
    return 0;
}

// Only the two palette values depend on the display. Every other value stays enabled and visible,
// and Checked stays false.
OptionControlState OptionsModel::Value(OptionValue value) const {
    const ValueInfo& info = InfoOf(value);
    OptionControlState s;
    s.Tab = info.tab;
    s.Caption = info.caption;
    if (value == OptionValue::JpegPalette || value == OptionValue::SvgaPalette)
        s.Enabled = env_.DisplayBits == 8;
    return s;
}

// Uses Box so that the same enabled, visible and current-state rules the window shows also decide
// the click. Enforce runs after Store so a click's effects follow it: checking MergeBars also
// clears ToolBar and ButtonText.
bool OptionsModel::SetChecked(OptionBox box, bool checked) {
    OptionControlState s = Box(box);
    // With MergeBars on, ToolBar is hidden, so SetChecked(ToolBar, true) returns false and
    // changed_ stays as it was.
    if (!s.Enabled || !s.Visible || s.Checked == checked) return false;
    Store(box, checked);
    Enforce();
    changed_ = true;
    return true;
}

// The value is limited first and then compared, so only a real change sets changed_: SlideDelay
// 70000 becomes 60000 and returns false if it was already 60000.
bool OptionsModel::SetValue(OptionValue value, int64_t v) {
    if (!Value(value).Enabled) return false;
    const ValueInfo& info = InfoOf(value);
    v = std::clamp(v, info.low, info.high);
    if (v == ValueOf(value)) return false;
    // The two colours are written from v rather than i, because their range reaches 0xFFFFFFFF,
    // which int32_t cannot hold.
    auto i = static_cast<int32_t>(v);
    switch (value) {
    case OptionValue::BackColor: v_.BackColor = static_cast<uint32_t>(v); break;
    case OptionValue::FaxQuality: v_.FaxQuality = i; break;
    case OptionValue::PhotoCdStep: v_.PhotoCdStep = i; break;
    case OptionValue::JpegPalette: v_.JpegPalette = i; break;
    case OptionValue::SlideDelay: v_.SlideDelay = i; break;
    case OptionValue::EffectsSpeed: v_.EffectsSpeed = i; break;
    case OptionValue::SvgaPalette: v_.SvgaPalette = i; break;
    case OptionValue::TextPosition: v_.TextPosition = i; break;
    case OptionValue::MediaVolume: v_.MediaVolume = i; break;
    case OptionValue::ThumbColor: e_.ThumbColor = static_cast<uint32_t>(v); break;
    // Turns the radio index back into the settings code: index 3 stores 5.
    case OptionValue::ThumbSize: e_.ThumbSizeCode = i + 2; break;
    case OptionValue::MaxMegapixels:
        maxMegapixels_ = i;
        break;
    }
    changed_ = true;
    return true;
}

// These rules only clear boxes. Turning MergeBars off does not bring back ToolBar or ButtonText,
// and turning AutoSize on does not bring back AutoCenter.
void OptionsModel::Enforce() {
    if (v_.MergeBars) {
        v_.ShowToolbar = false;
        v_.ButtonText = false;
    }
    if (!v_.AutoSize) v_.AutoCenter = false;
    if (!(v_.AutoReduce && env_.DisplayBits >= 15)) v_.UseScreen = false;
}

// Copies field by field. A new setting edited by this window must be added here as well, or Ok and
// Apply will not store it.
void OptionsModel::Apply(ProgramSettings& live) {
    // Only what the window edits: bounds and other fields the program keeps
    // up to date meanwhile are left alone.
    ViewerSettings& v = live.Viewer;
    v.ShowMenus = v_.ShowMenus;
    v.ShowToolbar = v_.ShowToolbar;
    v.ShowStatusbar = v_.ShowStatusbar;
    v.ButtonText = v_.ButtonText;
    v.AutoReduce = v_.AutoReduce;
    v.MaxFullScreen = v_.MaxFullScreen;
    v.FaxQuality = v_.FaxQuality;
    v.JpegPalette = v_.JpegPalette;
    v.BackColor = v_.BackColor;
    v.AutoSize = v_.AutoSize;
    v.AutoCenter = v_.AutoCenter;
    v.EffectsSpeed = v_.EffectsSpeed;
    v.SvgaPalette = v_.SvgaPalette;
    v.SlideDelay = v_.SlideDelay;
    v.MediaStatusLine = v_.MediaStatusLine;
    v.MediaTrackBar = v_.MediaTrackBar;
    v.MediaControls = v_.MediaControls;
    v.MediaMaxFull = v_.MediaMaxFull;
    v.MediaAutoPlay = v_.MediaAutoPlay;
    v.MediaVolume = v_.MediaVolume;
    v.AutoSizeVideo = v_.AutoSizeVideo;
    v.AlwaysFullScreen = v_.AlwaysFullScreen;
    v.TextPosition = v_.TextPosition;
    v.UseScreen = v_.UseScreen;
    v.ScriptJukebox = v_.ScriptJukebox;
    v.ShowPathBox = v_.ShowPathBox;
    v.PhotoCdStep = v_.PhotoCdStep;
    v.TurboMode = v_.TurboMode;
    v.FastPaint = v_.FastPaint;
    v.MergeBars = v_.MergeBars;
    v.FullScreenMenus = v_.FullScreenMenus;

    // ThumbSizeCode is copied as the code, since SetValue already stored index plus 2.
    ExplorerSettings& e = live.Explorer;
    e.ShowToolbarX = e_.ShowToolbarX;
    e.ShowStatusbarX = e_.ShowStatusbarX;
    e.ButtonTextX = e_.ButtonTextX;
    e.AutoMinimize = e_.AutoMinimize;
    e.AutoRefresh = e_.AutoRefresh;
    e.ShowFolderTree = e_.ShowFolderTree;
    e.ThumbSizeCode = e_.ThumbSizeCode;
    e.UseViewer = e_.UseViewer;
    e.DitherThumbs = e_.DitherThumbs;
    e.ThumbColor = e_.ThumbColor;
    e.ClickStyle = e_.ClickStyle;
    // These three values are kept outside the two settings structures, so each is written on its
    // own; the megapixel limit goes through its setter.
    live.SaveProfile = saveProfile_;
    live.WalkFolder = walkFolder_;
    live.SetMaxMegapixels(maxMegapixels_);
    // Clearing the flag disables "&Apply" until the next change.
    changed_ = false;
}

} // namespace lumora
