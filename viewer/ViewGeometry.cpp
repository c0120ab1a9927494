// View geometry: fit rule, zoom layout, window sizing, full screen, mouse tools.
#include "viewer/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumora {

namespace {

// Saturates instead of wrapping, so every 64-bit result below lands in int32 range: 3,000,000,000
// becomes 2,147,483,647.
int32_t Narrow(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// n / 100 rounded to the nearest integer, ties to even (n >= 0).
int64_t PercentOfRoundEven(int64_t value, int64_t percent) {
    int64_t n = value * percent;
    int64_t q = n / 100, r = n % 100;
    // Ties go to the even result: 3 px at 50 % gives n=150, q=1 odd, so 2; 5 px at 50 % gives 250,
    // q=2 even, so it stays 2.
    if (r > 50 || (r == 50 && (q & 1))) ++q;
    return q;
}

// Rounds a non-negative coordinate down to a multiple of step.
int32_t SnapDown(int32_t v, int32_t step) {
    if (v < 0) return 0;
    // Negative input gives 0, and a step of 1 or less leaves v alone: 13 with step 4 gives 12.
    return step > 1 ? v - v % step : v;
}

int64_t ScaleDown(int64_t v, int64_t num, int64_t den) {
    // Truncates; a zero or negative denominator maps everything to 0.
    return den > 0 ? v * num / den : 0;
}

ViewSize Magnified(ViewSize picture, int32_t percent) {
    // Negative sides count as 0 before magnifying.
    return {Narrow(PercentOfRoundEven(std::max(picture.Width, 0), percent)),
            Narrow(PercentOfRoundEven(std::max(picture.Height, 0), percent))};
}

} // namespace

// Rounds halves away from zero on the magnitudes: (7, 1, 2) gives 4 and (-7, 1, 2) gives -4.
// Returns -1 when c is 0 or the quotient exceeds the int32 maximum.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t n = int64_t(a) * b;
    int64_t d = c;
    bool negative = (n < 0) != (d < 0);
    uint64_t un = n < 0 ? uint64_t(-n) : uint64_t(n);
    uint64_t ud = d < 0 ? uint64_t(-d) : uint64_t(d);
    uint64_t q = (un + ud / 2) / ud; // halves away from zero
    if (q > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
    return negative ? -int32_t(q) : int32_t(q);
}

ViewSize FitRule(ViewSize box, ViewSize picture) {
    if (box.Width <= 0 || box.Height <= 0 || picture.Width <= 0 || picture.Height <= 0)
        return {0, 0};
    // 64-bit doubling: each side stays below twice the box side times the
    // picture's aspect ratio, far within range.
    int64_t w = picture.Width, h = picture.Height;
    // Doubles both sides, keeping the aspect ratio, until neither is smaller than the box. For a
    // box of 800×600 and a picture of 300×400: 600×800, then 1200×1600.
    while (w < box.Width || h < box.Height) {
        w *= 2;
        h *= 2;
    }
    auto mulDiv = [](int64_t a, int64_t b, int64_t c) -> int64_t {
        return (a * b + c / 2) / c; // all operands positive here
    };
    int64_t width, height;
    // The wider side is set to the box; square pictures take the height branch. In the example
    // above, height becomes 600 and width becomes 1200·600/1600 = 450.
    if (h < w) {
        width = box.Width;
        height = mulDiv(h, box.Width, w);
    } else {
        height = box.Height;
        width = mulDiv(w, box.Height, h);
    }
    if (width > box.Width) {
        height = mulDiv(height, box.Width, width);
        width = box.Width;
    }
    // These two corrections pull back whichever side overshoots. For a box of 800×200 and a
    // picture of 400×300: doubled to 800×600, the width is set to 800 and the height to 600, then
    // the height is clamped to 200 and the width becomes 267.
    if (height > box.Height) {
        width = mulDiv(width, box.Height, height);
        height = box.Height;
    }
    return {Narrow(width), Narrow(height)};
}

int32_t ViewArea::BarsHeight() const {
    int64_t bars = 0;
    // Only visible bars count, and each negative height counts as 0.
    if (ToolbarVisible) bars += std::max(ToolbarHeight, 0);
    if (PathBoxVisible) bars += std::max(PathBoxHeight, 0);
    if (StatusbarVisible) bars += std::max(StatusbarHeight, 0);
    return Narrow(bars);
}

ViewSize ViewArea::PictureArea() const {
    // The bars are taken from the client height, and the area never goes negative.
    return {std::max(ClientWidth, 0), Narrow(std::max<int64_t>(int64_t(ClientHeight) - BarsHeight(), 0))};
}

// ------------------------------------------------------------------ commands

void ViewGeometry::ResetAfterOpen() {
    // SelectHandTool also erases any selection.
    zoom_ = 100;
    SelectHandTool();
    layout_.Position = {0, 0};
    // A new picture starts at its top-left corner.
    layout_.Range = {0, 0};
    // A pointer focus from the old picture must not steer the first layout of the new one.
    focus_.reset();
}

int32_t ViewGeometry::FittedPercent() const {
    const ViewSize& d = layout_.Display;
    const ViewSize& p = layout_.Picture;
    // The longer side gives the finer ratio.
    if (p.Width >= p.Height && p.Width > 0) return std::max(MulDiv(d.Width, 100, p.Width), 1);
    if (p.Height > 0) return std::max(MulDiv(d.Height, 100, p.Height), 1);
    return 100;
}

void ViewGeometry::KeepPointAt(ViewPoint pointer) {
    const ViewLayout& l = layout_;
    if (l.Display.Width <= 0 || l.Display.Height <= 0) {
        focus_.reset();
        return;
    }
    Focus f;
    f.Pointer = pointer;
    // Stores the picture point under the pointer as a fraction of the display, clamped to 0..1.
    // Position 100, pointer 50, origin 0 and width 600 give 0.25; ZoomLayout puts that fraction
    // back under the pointer.
    f.X = std::clamp(double(int64_t(l.Position.X) + pointer.X - l.Origin.X) / l.Display.Width, 0.0,
                     1.0);
    f.Y = std::clamp(double(int64_t(l.Position.Y) + pointer.Y - l.Origin.Y) / l.Display.Height, 0.0,
                     1.0);
    focus_ = f;
}

// Centre tells ZoomLayout to use the middle of the new visible area rather than the old pointer
// coordinates.
void ViewGeometry::KeepCentre() {
    KeepPointAt({layout_.Visible.Width / 2, layout_.Visible.Height / 2});
    if (focus_) focus_->Centre = true;
}

bool ViewGeometry::LeaveFitByStep(bool in, std::optional<ViewPoint> pointer) {
    const int32_t fitted = FittedPercent();
    // Inward goes to the next multiple of ZoomStep above the fitted percent; outward goes to the
    // largest multiple strictly below it. With a step of 10, a fitted 40 % becomes 50 % or 30 %.
    int32_t z = in ? (fitted / ZoomStep + 1) * ZoomStep : (fitted - 1) / ZoomStep * ZoomStep;
    z = std::clamp(z, MinZoom, MaxZoom);
    // The focus must be taken while layout_ still holds the fitted layout, before fit_ changes.
    if (pointer)
        KeepPointAt(*pointer);
    else
        KeepCentre();
    fit_ = false;
    zoom_ = z;
    return true;
}

bool ViewGeometry::ZoomIn() {
    SelectHandTool();
    if (fit_) return LeaveFitByStep(true, std::nullopt);
    // false means nothing changed. With no focus, ZoomLayout keeps the scroll positions' share of
    // the ranges.
    if (zoom_ >= MaxZoom) return false;
    zoom_ += ZoomStep;
    return true;
}

bool ViewGeometry::ZoomOut() {
    SelectHandTool();
    if (fit_) return LeaveFitByStep(false, std::nullopt);
    if (zoom_ <= MinZoom) return false;
    zoom_ -= ZoomStep;
    return true;
}

bool ViewGeometry::ZoomAt(bool in, ViewPoint pointer) {
    SelectHandTool();
    if (fit_) return LeaveFitByStep(in, pointer);
    if (in ? zoom_ >= MaxZoom : zoom_ <= MinZoom) return false;
    // Recorded against the current layout before the zoom changes.
    KeepPointAt(pointer);
    zoom_ += in ? ZoomStep : -ZoomStep;
    return true;
}

bool ViewGeometry::ZoomTo(int32_t dialogResult) {
    SelectHandTool();
    // SelectHandTool has already run even when nothing changes.
    if (fit_ || dialogResult == DialogCancel) return false;
    int32_t z = std::clamp(dialogResult, MinZoom, MaxZoom);
    // Clamped, then rounded down to a multiple of ZoomStep. false when the result equals the
    // current zoom.
    z -= z % ZoomStep;
    if (z == zoom_) return false;
    zoom_ = z;
    return true;
}

void ViewGeometry::ToggleFit() {
    SelectHandTool();
    fit_ = !fit_;
    if (!fit_) {
        zoom_ = 100;
        // What was in the middle of the fitted view stays in the middle.
        KeepCentre();
    } else {
        // Entering fit drops any focus, since FitLayout does not use it.
        focus_.reset();
    }
}

bool ViewGeometry::ToggleUpsampled() {
    upsampled_ = !upsampled_;
    // Returns whether a relayout is needed: only FitLayout reads the flag.
    return fit_;
}

std::string ViewGeometry::ZoomPanelText() const {
    return fit_ ? "Fit" : std::to_string(zoom_) + "%";
}

// -------------------------------------------------------------------- layout

ViewLayout ViewGeometry::FitLayout(const ViewArea& area, ViewSize picture, bool slideshow) const {
    ViewLayout l;
    ViewSize a = area.PictureArea();
    ViewSize d = FitRule(a, picture);
    bool small = picture.Width < a.Width && picture.Height < a.Height;
    // A picture smaller than the area on both axes is shown at its own size unless upsampling is
    // on, and always at its own size in a slideshow.
    if (small && (!upsampled_ || slideshow)) d = picture;
    d.Width = std::clamp(d.Width, 0, a.Width);
    d.Height = std::clamp(d.Height, 0, a.Height);
    l.Display = d;
    // Centres the display: an area of 1000×700 with a display of 800×600 gives an origin of (100,
    // 50). Position is left at its default.
    l.Origin = {(a.Width - d.Width) / 2, (a.Height - d.Height) / 2};
    l.Box = a;
    l.Visible = a;
    return l;
}

ViewLayout ViewGeometry::ZoomLayout(const ViewArea& area, ViewSize picture) const {
    // Remember the positions as percentages of the old ranges.
    const ViewLayout& old = layout_;
    // Position 500 in a range of 2000 is remembered as 25; a new range of 4000 puts it back at
    // 1000.
    int32_t pctX = old.Range.Width > 0 ? MulDiv(old.Position.X, 100, old.Range.Width) : 0;
    int32_t pctY = old.Range.Height > 0 ? MulDiv(old.Position.Y, 100, old.Range.Height) : 0;

    ViewLayout l;
    l.ScrollBars = true;
    l.Display = Magnified(picture, zoom_);
    l.Range = l.Display;

    // Scroll box: the picture area, cut to whole magnified pixels at 200 %
    // and more.
    ViewSize a = area.PictureArea();
    int32_t f = ZoomFactor();
    l.Box = a;
    // At a factor of 2 or more the box is cut to whole magnified pixels: 1001 at factor 4 becomes
    // 1000.
    if (f >= 2) {
        l.Box.Width -= a.Width % f;
        l.Box.Height -= a.Height % f;
    }

    // A bar along one side takes room from the other direction.
    int32_t bar = std::max(area.ScrollBarWidth, 0);
    l.HorizontalBar = l.Display.Width > l.Box.Width;
    l.VerticalBar = l.Display.Height > l.Box.Height;
    // One bar can force the other: box 800×600, bar 16, display 1000×590. The horizontal bar
    // leaves 584 rows, so the vertical bar appears too.
    if (l.HorizontalBar && !l.VerticalBar) l.VerticalBar = l.Display.Height > l.Box.Height - bar;
    if (l.VerticalBar && !l.HorizontalBar) l.HorizontalBar = l.Display.Width > l.Box.Width - bar;
    l.HandCursor = l.HorizontalBar || l.VerticalBar;
    ViewSize visible = l.Box;
    if (l.VerticalBar) visible.Width = std::max(visible.Width - bar, 0);
    if (l.HorizontalBar) visible.Height = std::max(visible.Height - bar, 0);

    // An axis that does not scroll is pinned at 0. Otherwise the position is clamped to range
    // minus the seen size, then snapped to the zoom factor.
    auto place = [f](int64_t pos, int32_t range, int32_t seen, bool scrolls) {
        if (!scrolls) return 0;
        int64_t last = std::max(range - seen, 0);
        pos = std::clamp<int64_t>(pos, 0, last);
        if (f >= 2) pos = SnapDown(Narrow(pos), f);
        return Narrow(pos);
    };
    // Either the picture point under the focus stays under it, or the
    // positions keep their share of the ranges.
    int64_t wantX = MulDiv(pctX, l.Range.Width, 100);
    int64_t wantY = MulDiv(pctY, l.Range.Height, 100);
    // Laid out again at the same size (a resize, a command, a finer decode):
    // the view stays exactly where it is.
    if (old.Range == l.Range) {
        wantX = old.Position.X;
        wantY = old.Position.Y;
    }
    // A focus overrides both choices. Fraction 0.25 in a range of 4000 with the pointer at 50
    // gives 950.
    if (focus_) {
        const ViewPoint at =
            focus_->Centre ? ViewPoint{visible.Width / 2, visible.Height / 2} : focus_->Pointer;
        wantX = std::llround(focus_->X * l.Range.Width) - at.X;
        wantY = std::llround(focus_->Y * l.Range.Height) - at.Y;
    }
    l.Visible = visible;
    l.Position = {place(wantX, l.Range.Width, visible.Width, l.HorizontalBar),
                  place(wantY, l.Range.Height, visible.Height, l.VerticalBar)};
    return l;
}

const ViewLayout& ViewGeometry::Layout(const ViewArea& area, ViewSize picture, bool slideshow) {
    layout_ = fit_ ? FitLayout(area, picture, slideshow) : ZoomLayout(area, picture);
    layout_.Picture = picture;
    // A focus serves a single layout; later relayouts keep the position.
    focus_.reset();
    return layout_;
}

void ViewGeometry::SetScrollPosition(ViewPoint position) {
    // Only the lower bound is enforced here.
    layout_.Position = {std::max(position.X, 0), std::max(position.Y, 0)};
}

// ------------------------------------------------------------- window sizing

std::optional<ViewSize> FitWindowSize(ViewSize picture, int32_t n, const WindowMetrics& m) {
    if (n <= 0) return std::nullopt;
    // n divides the picture. For 1600×1200 with n=2, frames 16 and 40, bars 60 and a 1920×1080
    // screen, the result is 816×700. Either side below 64 gives no size.
    int64_t width = std::min<int64_t>(int64_t(picture.Width / n) + m.FrameWidth, m.ScreenWidth);
    int64_t height = std::min<int64_t>(int64_t(m.FrameHeight) + picture.Height / n + m.BarsHeight,
                                       m.ScreenHeight);
    if (width < 64 || height < 64) return std::nullopt;
    return ViewSize{Narrow(width), Narrow(height)};
}

TRect AdjustWindow(ViewSize display, const TRect& window, bool autoSize, bool autoCenter,
                   const WindowMetrics& m) {
    // Never smaller than a usable window, never larger than the screen.
    auto side = [](int64_t wanted, int32_t minimum, int32_t screen) {
        // The minimum is itself capped at the screen, so a minimum of 200 on a 150-pixel screen
        // gives 150.
        return Narrow(
            std::min<int64_t>(std::max<int64_t>(wanted, std::min(minimum, screen)), screen));
    };
    int32_t w = side(int64_t(display.Width) + m.FrameWidth, m.MinWidth, m.ScreenWidth);
    int32_t h =
        side(int64_t(m.FrameHeight) + display.Height + m.BarsHeight, m.MinHeight, m.ScreenHeight);
    int64_t left = window.Left, top = window.Top;
    if (autoSize) {
        // With autoSize the window is shifted back so it ends at the screen edge, and autoCenter
        // overrides that. Without autoSize only the clamp to 0 below applies.
        if (left + w > m.ScreenWidth) left = int64_t(m.ScreenWidth) - w;
        if (top + h > m.ScreenHeight) top = int64_t(m.ScreenHeight) - h;
        if (autoCenter) {
            left = (int64_t(m.ScreenWidth) - w) / 2;
            top = (int64_t(m.ScreenHeight) - h) / 2;
        }
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    return {Narrow(left), Narrow(top), Narrow(left + w), Narrow(top + h)};
}

TRect KeepInsideScreen(const TRect& window, int32_t screenWidth, int32_t screenHeight) {
    // Only moves the window; its size stays as given.
    int64_t w = int64_t(window.Right) - window.Left, h = int64_t(window.Bottom) - window.Top;
    int64_t left = window.Left, top = window.Top;
    if (left + w > screenWidth) left = screenWidth - w;
    if (top + h > screenHeight) top = screenHeight - h;
    // A window larger than the screen keeps its title bar reachable.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    return {Narrow(left), Narrow(top), Narrow(left + w), Narrow(top + h)};
}

TRect PlaceOnScreen(const TRect& window, const TRect& available, ViewSize minimum) {
    const int64_t areaWidth = std::max<int64_t>(int64_t(available.Right) - available.Left, 0);
    const int64_t areaHeight = std::max<int64_t>(int64_t(available.Bottom) - available.Top, 0);
    // The minimum never exceeds the area, so a tiny screen still gets a window.
    const int64_t minWidth =
        std::min<int64_t>(std::max<int64_t>(minimum.Width, MinWindowWidth), areaWidth);
    const int64_t minHeight =
        std::min<int64_t>(std::max<int64_t>(minimum.Height, MinWindowHeight), areaHeight);
    // Unlike KeepInsideScreen, this resizes the window. std::clamp is given valid bounds because
    // minWidth was capped at areaWidth: a 1500-wide window in an area 1280 wide becomes 1280.
    const int64_t w = std::clamp<int64_t>(int64_t(window.Right) - window.Left, minWidth, areaWidth);
    const int64_t h =
        std::clamp<int64_t>(int64_t(window.Bottom) - window.Top, minHeight, areaHeight);
    int64_t left = window.Left, top = window.Top;
    if (left + w > available.Right) left = available.Right - w;
    if (top + h > available.Bottom) top = available.Bottom - h;
    // The left and top edges are clamped last, so the top-left corner always stays inside the
    // available area.
    left = std::max<int64_t>(left, available.Left);
    top = std::max<int64_t>(top, available.Top);
    return {Narrow(left), Narrow(top), Narrow(left + w), Narrow(top + h)};
}

ViewSize ViewGeometry::AdjustDisplaySize(ViewSize picture, const WindowMetrics& m) const {
    // When fitting, this is the fit for a client area as large as the screen less frame and bars;
    // the upsampling flag applies, since slideshow is false.
    if (!fit_) return Magnified(picture, zoom_);
    ViewArea screen;
    screen.ClientWidth = Narrow(int64_t(m.ScreenWidth) - m.FrameWidth);
    screen.ClientHeight = Narrow(int64_t(m.ScreenHeight) - m.FrameHeight - m.BarsHeight);
    return FitLayout(screen, picture, false).Display;
}

std::optional<ViewSize> ViewGeometry::FitWindow(int32_t n, ViewSize picture,
                                                const WindowMetrics& m, bool maximisedOrMinimised) {
    SelectHandTool();
    // Does nothing while maximised or minimised. fit_ is switched on only when a size comes back.
    if (maximisedOrMinimised) return std::nullopt;
    auto size = FitWindowSize(picture, n, m);
    if (size) fit_ = true;
    return size;
}

// ---------------------------------------------------------------- full screen

void ViewGeometry::ToggleFullScreen(const TRect& window, const ViewerSettings& s,
                                    const BarsShown& bars) {
    SelectHandTool();
    layout_.Position = {0, 0};
    if (!full_.Active) {
        FullScreenState next;
        next.Active = true;
        next.SavedRect = window;
        // Without MaxFullScreen every hidden flag stays false. Menus and toolbar are hidden only
        // when full screen does not keep them and they are showing now.
        if (s.MaxFullScreen) {
            next.MenusHidden = !s.FullScreenMenus && bars.MenuBar;
            next.ToolbarHidden = !s.MergeBars && s.ShowToolbar && bars.Toolbar;
            next.PathBoxHidden = bars.PathBox;
            next.StatusbarHidden = bars.Statusbar;
        }
        full_ = next;
    } else {
        // The hidden flags stay as they were so the window knows what to
        // show again.
        full_.Active = false;
    }
}

// ---------------------------------------------------------------- mouse tools

void ViewGeometry::EraseSelection() {
    selection_ = {};
    selectionValid_ = false;
}

void ViewGeometry::SelectHandTool() {
    tool_ = MouseTool::Hand;
    // Clearing leftDown_ ends any drag in progress. Only the hand tool erases the selection.
    leftDown_ = false;
    EraseSelection();
}

void ViewGeometry::SelectSelectTool() {
    tool_ = MouseTool::Select;
    leftDown_ = false;
}

int32_t ViewGeometry::SnapStep(int32_t bitsPerPixel, bool moving) const {
    // An anchor snaps to 8 only at 1 bit, while a moving corner snaps to 8 at any depth up to 7. A
    // 4-bit anchor therefore falls through to the zoom rule.
    if (moving ? bitsPerPixel <= 7 : bitsPerPixel == 1) return 8;
    // The zoom factor only means something while not fitting.
    if (!fit_ && ZoomFactor() >= 2) return ZoomFactor();
    return 1;
}

void ViewGeometry::MouseDown(MouseButton button, ViewPoint p, int32_t bitsPerPixel) {
    if (button != MouseButton::Left) return;
    leftDown_ = true;
    if (tool_ == MouseTool::Hand) {
        // Hand drags keep the raw point, while select drags erase the old selection and snap the
        // anchor.
        anchor_ = p;
    } else {
        EraseSelection();
        int32_t step = SnapStep(bitsPerPixel, false);
        anchor_ = {SnapDown(p.X, step), SnapDown(p.Y, step)};
    }
}

std::optional<ViewPoint> ViewGeometry::MouseMove(ViewPoint p, bool leftHeld, int32_t bitsPerPixel) {
    // Moves count only while the button is held and this object saw it go down.
    if (!leftHeld || !leftDown_) return std::nullopt;
    if (tool_ == MouseTool::Hand) {
        // p is in picture-control coordinates, and the control moves with
        // the scroll position. Where the position is limited (at 0 or at the
        // end) the recorded point moves along with the mouse, so the picture
        // follows it again as soon as the drag turns back.
        const ViewSize& visible = layout_.Visible;
        auto axis = [](int32_t pos, int32_t range, int32_t seen, int32_t mouse, int32_t& anchor) {
            int64_t last = std::max<int64_t>(int64_t(range) - seen, 0);
            // Pos 100, range 1000, seen 400, anchor 50, mouse 80: next is 70 and the anchor stays
            // 50. At pos 0 the same move clamps next to 0 and the anchor becomes 80.
            int64_t next = std::clamp<int64_t>(int64_t(pos) - (int64_t(mouse) - anchor), 0, last);
            anchor = Narrow(int64_t(mouse) - pos + next);
            return Narrow(next);
        };
        // The vertical position is applied before the horizontal one.
        int32_t y = axis(layout_.Position.Y, layout_.Range.Height, visible.Height, p.Y, anchor_.Y);
        int32_t x = axis(layout_.Position.X, layout_.Range.Width, visible.Width, p.X, anchor_.X);
        layout_.Position = {x, y};
        return layout_.Position;
    }
    int32_t step = SnapStep(bitsPerPixel, true);
    ViewPoint c{SnapDown(p.X, step), SnapDown(p.Y, step)};
    // Normalised so Left ≤ Right and Top ≤ Bottom whichever way the drag went.
    selection_ = {std::min(anchor_.X, c.X), std::min(anchor_.Y, c.Y), std::max(anchor_.X, c.X),
                  std::max(anchor_.Y, c.Y)};
    return std::nullopt;
}

ViewGeometry::ReleaseResult ViewGeometry::MouseUp(MouseButton button, bool shift, ViewSize picture) {
    ReleaseResult result;
    if (button != MouseButton::Left) return result;
    bool wasDown = leftDown_;
    leftDown_ = false;
    // Only a select drag with a non-empty rectangle can make a selection.
    if (!wasDown || tool_ != MouseTool::Select || selection_.Empty()) return result;
    // Both sides must strictly exceed MinSelection. A smaller rectangle stays in selection_ but is
    // marked not valid.
    if (selection_.Right - selection_.Left > MinSelection &&
        selection_.Bottom - selection_.Top > MinSelection) {
        selectionValid_ = true;
        pictureSelection_ = ToPicture(selection_, picture);
        result.SelectionMade = true;
        result.ZoomToRegion = shift;
    } else {
        selectionValid_ = false;
    }
    return result;
}

void ViewGeometry::SetPictureSelection(const PictureRect& r, ViewSize picture) {
    pictureSelection_ = r;
    // The display rectangle is derived from the picture one using the current layout.
    selection_ = ToDisplay(r, picture);
    selectionValid_ = true;
}

PictureRect ViewGeometry::ToPicture(const DisplayRect& r, ViewSize picture) const {
    PictureRect p;
    int64_t w = std::max(picture.Width, 0), h = std::max(picture.Height, 0);
    if (fit_) {
        int64_t dw = layout_.Display.Width, dh = layout_.Display.Height;
        // Fit: the display is scaled to the picture, truncating, and +1 makes right and bottom
        // exclusive. With picture 4000 and display 800, left 100 gives 500 and right 200 gives
        // 1001.
        p.SelLeft = Narrow(ScaleDown(r.Left, w, dw));
        p.SelTop = Narrow(ScaleDown(r.Top, h, dh));
        p.SelRight = Narrow(ScaleDown(r.Right, w, dw) + 1);
        p.SelBottom = Narrow(ScaleDown(r.Bottom, h, dh) + 1);
    } else {
        // The layout may be of the picture's full size while the raster is a
        // reduced decode of it.
        const ViewSize& full = layout_.Picture;
        auto toX = [&](int64_t v) { return full.Width > 0 ? ScaleDown(v, w, full.Width) : v; };
        auto toY = [&](int64_t v) { return full.Height > 0 ? ScaleDown(v, h, full.Height) : v; };
        // Zoom: the coordinate is divided by the zoom, then mapped from the layout's picture size
        // to the raster's. At 200 %, 300 gives 150, and a 4000-wide layout over a 2000-wide raster
        // makes it 75.
        p.SelLeft = Narrow(toX(ScaleDown(r.Left, 100, zoom_)));
        p.SelTop = Narrow(toY(ScaleDown(r.Top, 100, zoom_)));
        p.SelRight = Narrow(toX(ScaleDown(r.Right, 100, zoom_)) + 1);
        p.SelBottom = Narrow(toY(ScaleDown(r.Bottom, 100, zoom_)) + 1);
    }
    // Clipped to the raster, so the +1 cannot pass its edge.
    p.SelRight = Narrow(std::min<int64_t>(p.SelRight, w));
    p.SelBottom = Narrow(std::min<int64_t>(p.SelBottom, h));
    return p;
}

DisplayRect ViewGeometry::ToDisplay(const PictureRect& p, ViewSize picture) const {
    DisplayRect r;
    if (fit_) {
        int64_t dw = layout_.Display.Width, dh = layout_.Display.Height;
        // The inverse of ToPicture without the +1. A picture side of 0 maps to 0 through
        // ScaleDown.
        r.Left = Narrow(ScaleDown(p.SelLeft, dw, picture.Width));
        r.Top = Narrow(ScaleDown(p.SelTop, dh, picture.Height));
        r.Right = Narrow(ScaleDown(p.SelRight, dw, picture.Width));
        r.Bottom = Narrow(ScaleDown(p.SelBottom, dh, picture.Height));
    } else {
        const ViewSize& full = layout_.Picture;
        auto fromX = [&](int64_t v) {
            return full.Width > 0 && picture.Width > 0 ? ScaleDown(v, full.Width, picture.Width)
                                                       : v;
        };
        auto fromY = [&](int64_t v) {
            return full.Height > 0 && picture.Height > 0 ? ScaleDown(v, full.Height, picture.Height)
                                                         : v;
        };
        r.Left = Narrow(ScaleDown(fromX(p.SelLeft), zoom_, 100));
        r.Top = Narrow(ScaleDown(fromY(p.SelTop), zoom_, 100));
        r.Right = Narrow(ScaleDown(fromX(p.SelRight), zoom_, 100));
        r.Bottom = Narrow(ScaleDown(fromY(p.SelBottom), zoom_, 100));
    }
    return r;
}

} // namespace lumora
