/*
 * Holds the size-and-position dialog's fields as integers. The two factories clamp a starting
 * rectangle, and Reset copies it into the current one that every setter changes. Each setter
 * clamps its value and returns whether no clamping was needed. In size mode with KeepAspect,
 * SetSide rescales the other side from the starting ratio. The percent setters turn a percentage
 * of the starting side into pixels before calling the side setters, and Ok clamps the sides once
 * more.
 */
#include "editing/ResizeDialogModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora {

namespace {

// Nearest integer, halves to even.
int RoundEven(double v) {
    // std::nearbyint follows the current floating-point rounding mode, so halves go to even only
    // under the default mode.
    return int(std::nearbyint(v));
}

} // namespace

TResizeDialogModel TResizeDialogModel::SizeMode(int width, int height) {
    TResizeDialogModel m;
    // Position stays 0 and the limits stay SizeLimit, so only the sides are bounded: width 0
    // becomes 1 and 20000 becomes 16384.
    m.w0_ = std::clamp(width, 1, SizeLimit);
    m.h0_ = std::clamp(height, 1, SizeLimit);
    m.Reset();
    return m;
}

TResizeDialogModel TResizeDialogModel::ClipMode(int x, int y, int width, int height, int limitWidth,
                                                int limitHeight) {
    TResizeDialogModel m;
    m.clip_ = true;
    m.KeepAspect = false;
    m.limitW_ = std::clamp(limitWidth, 1, ClipLimit);
    m.limitH_ = std::clamp(limitHeight, 1, ClipLimit);
    // The limits come first, then the corner inside them, then the sides in the room left: limit
    // 100, x 150 and width 50 give x 99 and width 1.
    m.x0_ = std::clamp(x, 0, m.limitW_ - 1);
    m.y0_ = std::clamp(y, 0, m.limitH_ - 1);
    m.w0_ = std::clamp(width, 1, m.limitW_ - m.x0_);
    m.h0_ = std::clamp(height, 1, m.limitH_ - m.y0_);
    m.Reset();
    return m;
}

void TResizeDialogModel::Reset() {
    x_ = x0_;
    y_ = y0_;
    w_ = w0_;
    h_ = h0_;
}

double TResizeDialogModel::XScale() const {
    // w0_ is at least 1, so this never divides by zero; w0_ 200 and w_ 150 give 75.0.
    return w_ * 100.0 / w0_;
}

double TResizeDialogModel::YScale() const {
    return h_ * 100.0 / h0_;
}

bool TResizeDialogModel::SetSide(bool width, int value) {
    int& side = width ? w_ : h_;
    int& other = width ? h_ : w_;
    const int start = width ? w0_ : h0_, otherStart = width ? h0_ : w0_;
    const int pos = width ? x_ : y_, otherPos = width ? y_ : x_;
    const int limit = clip_ ? (width ? limitW_ : limitH_) - pos : SizeLimit;
    const int otherLimit = clip_ ? (width ? limitH_ : limitW_) - otherPos : SizeLimit;
    bool inRange = value >= 1 && value <= limit;
    // inRange is taken before clamping; std::max keeps the upper bound at least 1 so std::clamp
    // gets a valid range.
    side = std::clamp(value, 1, std::max(1, limit));
    if (!KeepAspect || clip_) return inRange;
    // With a 400 × 300 start, width 200 gives height 200 / 400 × 300 = 150.
    other = RoundEven(double(side) / start * otherStart);
    // An overflowing other side is capped and this side is recomputed from it: with a 1000 × 2000
    // start, width 10000 gives 20000, which is capped to 16384 and brings the width back to 8192,
    // yet true is returned.
    if (other > otherLimit) {
        other = otherLimit;
        side = std::clamp(RoundEven(double(other) / otherStart * start), 1, limit);
    }
    other = std::max(other, 1);
    return inRange;
}

bool TResizeDialogModel::SetWidth(int w) {
    return SetSide(true, w);
}

bool TResizeDialogModel::SetHeight(int h) {
    return SetSide(false, h);
}

bool TResizeDialogModel::SetXScale(double percent) {
    if (!std::isfinite(percent)) return SetWidth(0);
    const int64_t p = int64_t(std::trunc(std::clamp(percent, -1e9, 1e9) * 100));
    // p is in hundredths of a percent, and +5000 rounds half up for positive values: 33.33 % of
    // 300 gives (3333 × 300 + 5000) / 10000 = 100.
    const int64_t w = (p * w0_ + 5000) / 10000;
    // Clamping to -1..SizeLimit + 1 fits an int but keeps out-of-range values outside
    // 1..SizeLimit, so SetWidth still reports them.
    return SetWidth(int(std::clamp<int64_t>(w, -1, SizeLimit + 1)));
}

bool TResizeDialogModel::SetYScale(double percent) {
    if (!std::isfinite(percent)) return SetHeight(0);
    const int64_t p = int64_t(std::trunc(std::clamp(percent, -1e9, 1e9) * 100));
    const int64_t h = (p * h0_ + 5000) / 10000;
    return SetHeight(int(std::clamp<int64_t>(h, -1, SizeLimit + 1)));
}

bool TResizeDialogModel::SetX(int x) {
    // ok is judged against the current width; then x is clamped into the limit and the width
    // shrunk to fit: limit 100, width 30 and x 80 give false and width 20.
    const bool ok = x >= 0 && x + w_ <= limitW_;
    x_ = std::clamp(x, 0, limitW_ - 1);
    w_ = std::min(w_, limitW_ - x_);
    return ok;
}

bool TResizeDialogModel::SetY(int y) {
    const bool ok = y >= 0 && y + h_ <= limitH_;
    y_ = std::clamp(y, 0, limitH_ - 1);
    h_ = std::min(h_, limitH_ - y_);
    return ok;
}

TSizeDialogResult TResizeDialogModel::Ok(int copyMode, unsigned color) const {
    TSizeDialogResult r;
    r.X = x_;
    r.Y = y_;
    r.Width = std::clamp(w_, 1, clip_ ? limitW_ - x_ : SizeLimit);
    r.Height = std::clamp(h_, 1, clip_ ? limitH_ - y_ : SizeLimit);
    r.CopyMode = copyMode;
    r.Color = color;
    return r;
}

} // namespace lumora
