// How the viewer places its picture: magnification, fitting, scroll positions
// across zooms, window sizing, full-screen state and the two mouse tools with
// the selection rectangle. Pure arithmetic over the sizes the window passes in;
// the window applies the results.
#pragma once

#include "viewer/ViewerSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumora {

struct ViewSize {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const ViewSize&) const = default;
};

struct ViewPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const ViewPoint&) const = default;
};

// The smallest window the viewer restores, stores or sizes itself to.
inline constexpr int32_t MinWindowWidth = 320;
inline constexpr int32_t MinWindowHeight = 240;

// a × b / c in 64 bits, rounded to the nearest integer with halves away from
// zero. Returns -1 when c is 0 or the result does not fit in 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// The largest size with the picture's proportions that fits the box and
// touches at least one of its sides. Empty pictures or boxes give 0 × 0.
ViewSize FitRule(ViewSize box, ViewSize picture);

// The window's client area and the bars that take room from the picture.
struct ViewArea {
    int32_t ClientWidth = 0;
    int32_t ClientHeight = 0;
    int32_t ToolbarHeight = 0;
    bool ToolbarVisible = false;
    int32_t PathBoxHeight = 0;
    bool PathBoxVisible = false;
    int32_t StatusbarHeight = 0;
    bool StatusbarVisible = false;
    int32_t ScrollBarWidth = 16; // the platform's scroll-bar thickness

    // Heights of the visible bars.
    int32_t BarsHeight() const;
    // Client area minus the visible bars (never negative).
    ViewSize PictureArea() const;
};

// Where the picture control sits and how the scroll box is set up.
struct ViewLayout {
    ViewSize Display;      // size of the picture control (the stretched bitmap)
    ViewPoint Origin;      // its position in the scroll box (centring when fitted)
    ViewSize Box;          // size of the scroll box
    bool ScrollBars = false;        // false while fitting
    bool HorizontalBar = false;     // the picture is wider than the area
    bool VerticalBar = false;       // the picture is higher than the area
    bool HandCursor = false;        // the picture can be dragged
    ViewSize Range;                 // scroll ranges (the display size when zoomed)
    ViewPoint Position;             // scroll positions
    ViewSize Visible;               // the scroll box minus its scroll bars
    ViewSize Picture;               // the picture size this layout was made for
};

// The window frame and the screen, for sizing the window to its picture.
struct WindowMetrics {
    int32_t FrameWidth = 0;   // window width minus client width
    int32_t FrameHeight = 0;  // window height minus client height
    int32_t BarsHeight = 0;   // visible tool bar, path box and status bar
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    // The smallest window wanted (the window may need more for its bars).
    int32_t MinWidth = MinWindowWidth;
    int32_t MinHeight = MinWindowHeight;
};

// "Fit window 1:n": the window size for the picture divided by n, or nothing
// when either side would be below 64 (or n is not positive).
std::optional<ViewSize> FitWindowSize(ViewSize picture, int32_t n, const WindowMetrics& m);

// "Adjust": the window bounds for a display of the given size at the
// window's current position, placed by AutoSize and AutoCenter.
TRect AdjustWindow(ViewSize display, const TRect& window, bool autoSize, bool autoCenter,
                   const WindowMetrics& m);

// A restored window reaching past the right or bottom screen edge is moved
// back inside.
TRect KeepInsideScreen(const TRect& window, int32_t screenWidth, int32_t screenHeight);

// Window bounds that are usable on a screen whose free area (without panels)
// is available: at least minimum (MinWindowWidth × MinWindowHeight unless
// the window needs more), at most the area, and moved so the whole window
// lies inside it. Garbage bounds (empty, reversed, huge) come out as a small
// window inside the area.
TRect PlaceOnScreen(const TRect& window, const TRect& available,
                    ViewSize minimum = {MinWindowWidth, MinWindowHeight});

// Selection in display coordinates; Bottom = -1 means none.
struct DisplayRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = -1;
    bool Empty() const { return Bottom == -1; }
    bool operator==(const DisplayRect&) const = default;
};

// Selection in picture coordinates (right and bottom exclusive), the
// rectangle the editing commands read.
struct PictureRect {
    int32_t SelLeft = 0;
    int32_t SelTop = 0;
    int32_t SelRight = 0;
    int32_t SelBottom = 0;
    bool operator==(const PictureRect&) const = default;
};

enum class MouseTool { Hand, Select };
enum class MouseButton { Left, Right };

// What the window changes when full screen is entered or left.
struct FullScreenState {
    bool Active = false;
    TRect SavedRect;            // window bounds before entering
    bool MenusHidden = false;   // the first FullScreenMenuCount top-level menus
    bool ToolbarHidden = false;
    bool PathBoxHidden = false;
    bool StatusbarHidden = false;
};

// What the bars looked like when full screen was asked for.
struct BarsShown {
    bool MenuBar = true;
    bool Toolbar = true;
    bool PathBox = true;
    bool Statusbar = true;
};

class ViewGeometry {
public:
    static constexpr int32_t MinZoom = 25;
    static constexpr int32_t MaxZoom = 800;
    static constexpr int32_t ZoomStep = 25;
    static constexpr int32_t DialogCancel = -999;
    static constexpr int32_t FullScreenMenuCount = 8;
    static constexpr int32_t MinSelection = 3; // a selection must be wider and higher
    static constexpr const char* ZoomDialogCaption = "Set Magnification (%)";

    explicit ViewGeometry(bool fitToWindow = true) : fit_(fitToWindow) {}

    // ---- magnification and fitting
    int32_t ZoomPercent() const { return zoom_; }
    bool FitToWindow() const { return fit_; }
    bool UpsampledFit() const { return upsampled_; }
    // Zoom factor for pixel alignment: ZoomPercent div 100.
    int32_t ZoomFactor() const { return zoom_ / 100; }

    // After every open: 100 %, hand tool, origin.
    void ResetAfterOpen();
    // "Zoom +" / "Zoom -": return whether the zoom changed. While fitting they
    // leave Fit and step from the fitted magnification, keeping the point
    // under the view centre where it is.
    bool ZoomIn();
    bool ZoomOut();
    // Ctrl+wheel: a zoom step that keeps the picture point under the pointer
    // (viewport coordinates of the scroll box) where it is.
    bool ZoomAt(bool in, ViewPoint pointer);
    // The magnification the fitted picture is shown at (100 without a layout).
    int32_t FittedPercent() const;
    // "&Zoom to" with the dialog's result: rounded down to a multiple of 25
    // and limited to 25..800; DialogCancel changes nothing.
    bool ZoomTo(int32_t dialogResult);
    // "Fit to &window": inverts the setting; switching it off sets 100 %
    // around the point under the view centre.
    void ToggleFit();
    void SetFitToWindow(bool on) { fit_ = on; }
    // "&Upsampled fit": returns whether the picture must be fitted again.
    bool ToggleUpsampled();

    // "&Zoom to" waits for Fit to be off; "Zoom +" and "Zoom -" always work.
    bool ZoomCommandsEnabled() const { return !fit_; }
    // Status bar zoom panel: "Fit" or ZoomPercent + "%".
    std::string ZoomPanelText() const;

    // Lays out the picture for the current mode. When zooming, the scroll
    // positions of the previous layout are carried over as percentages of
    // their ranges. slideshow: small pictures always keep their size.
    const ViewLayout& Layout(const ViewArea& area, ViewSize picture, bool slideshow = false);
    const ViewLayout& Current() const { return layout_; }
    // The user scrolled (scroll bars or the hand tool).
    void SetScrollPosition(ViewPoint position);

    // ---- window sizing commands
    // The display size "Adjust" sizes the window for. Zoomed: the picture at
    // the current magnification (not the last layout, which may still be the
    // previous picture's). Fitting: the picture fitted into the largest picture
    // area the screen leaves (small pictures keep their size unless the fit
    // is upsampled), so the window follows each picture's proportions rather
    // than shrinking a little more with every open.
    ViewSize AdjustDisplaySize(ViewSize picture, const WindowMetrics& m) const;
    // "1:n": the new window size, and Fit switched on, or nothing (the window
    // is maximised or minimised, or the size is below 64).
    std::optional<ViewSize> FitWindow(int32_t n, ViewSize picture, const WindowMetrics& m,
                                      bool maximisedOrMinimised);

    // ---- full screen
    const FullScreenState& FullScreen() const { return full_; }
    // Enter or leave; window is the current bounds when entering.
    void ToggleFullScreen(const TRect& window, const ViewerSettings& settings,
                          const BarsShown& bars);
    // Bounds to restore after leaving (the rectangle saved on entering).
    const TRect& RestoredRect() const { return full_.SavedRect; }
    std::string FullScreenCaption() const { return full_.Active ? "Normal window" : "Full screen"; }
    // "Fit to", "&Window", the layout presets and "Adjust" work only in the
    // normal window; the "Screen" button is down in full screen.
    bool NormalWindowCommandsEnabled() const { return !full_.Active; }
    bool ScreenButtonDown() const { return full_.Active; }
    // After leaving: whether the status bar is shown again.
    bool StatusbarAfterLeaving(const ViewerSettings& settings) const {
        return settings.ShowStatusbar;
    }

    // ---- mouse tools
    MouseTool Tool() const { return tool_; }
    void SelectHandTool();
    void SelectSelectTool();
    // "&Trim", "C&rop", the selection items of Copy and Paste, "&Red Eye".
    bool SelectionItemsEnabled() const { return selectionValid_; }
    const DisplayRect& Selection() const { return selection_; }
    const PictureRect& PictureSelection() const { return pictureSelection_; }
    // A selection a command sets (the numeric selection, Red Eye's shorter
    // block): stored, shown, and the selection items enabled.
    void SetPictureSelection(const PictureRect& r, ViewSize picture);

    // Snapping step for a point: 8 for 1-bit pictures (while moving, for 7
    // bits or fewer), else the zoom factor when zoomed 200 % or more, else 1.
    int32_t SnapStep(int32_t bitsPerPixel, bool moving) const;

    void MouseDown(MouseButton button, ViewPoint p, int32_t bitsPerPixel);
    // With the left button held. Hand tool: returns the new scroll positions,
    // vertical applied before horizontal. Select tool: updates the rectangle.
    std::optional<ViewPoint> MouseMove(ViewPoint p, bool leftHeld, int32_t bitsPerPixel);
    struct ReleaseResult {
        bool SelectionMade = false; // more than 3 × 3 pixels
        bool ZoomToRegion = false;  // Shift was held
    };
    ReleaseResult MouseUp(MouseButton button, bool shift, ViewSize picture);

    // Display to picture coordinates for the current mode, right and bottom
    // limited to the picture.
    PictureRect ToPicture(const DisplayRect& r, ViewSize picture) const;
    // Picture to display (to redraw a selection after a zoom).
    DisplayRect ToDisplay(const PictureRect& r, ViewSize picture) const;

private:
    ViewLayout FitLayout(const ViewArea& area, ViewSize picture, bool slideshow) const;
    ViewLayout ZoomLayout(const ViewArea& area, ViewSize picture) const;
    void EraseSelection();
    // Steps from the fitted magnification and leaves Fit.
    // pointer: the point to keep (Ctrl+wheel), else the view's middle.
    bool LeaveFitByStep(bool in, std::optional<ViewPoint> pointer);
    // The next layout keeps the picture point now under pointer where it is.
    void KeepPointAt(ViewPoint pointer);
    // The same for the middle of the view (which scroll bars may move).
    void KeepCentre();

    struct Focus {
        ViewPoint Pointer;   // in the scroll box
        bool Centre = false; // the pointer is the middle of the visible part
        double X = 0, Y = 0; // the picture point under it, as fractions of the display
    };

    int32_t zoom_ = 100;
    std::optional<Focus> focus_;
    bool fit_;
    bool upsampled_ = false;
    ViewLayout layout_;
    FullScreenState full_;
    MouseTool tool_ = MouseTool::Hand;
    bool leftDown_ = false;
    ViewPoint anchor_;
    DisplayRect selection_;
    PictureRect pictureSelection_;
    bool selectionValid_ = false;
};

} // namespace lumora
