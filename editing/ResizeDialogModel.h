// The decisions of the size-and-position dialog (TResizeForm): the size mode
// of Resize and Resample with Keep Aspect Ratio and the percent fields, and
// the clip mode of the numeric selection and the border. The window only
// shows the numbers held here and beeps when a setter says so.
#pragma once

#include <string>

namespace lumora {

struct TSizeDialogResult {
    int X = 0;
    int Y = 0;
    int Width = -1; // -1 and -1: cancelled
    int Height = -1;
    int CopyMode = 0;
    unsigned Color = 0; // 0x00BBGGRR
    bool Cancelled() const { return Width == -1 && Height == -1; }
};

class TResizeDialogModel {
public:
    static constexpr int SizeLimit = 16384;
    static constexpr int ClipLimit = 32760;

    // Size mode: the picture's width and height start the fields.
    static TResizeDialogModel SizeMode(int width, int height);
    // Clip mode: position and size within limitWidth × limitHeight.
    static TResizeDialogModel ClipMode(int x, int y, int width, int height, int limitWidth,
                                       int limitHeight);

    bool Clip() const { return clip_; }
    int X() const { return x_; }
    int Y() const { return y_; }
    int Width() const { return w_; }
    int Height() const { return h_; }
    // The percent fields: the sides against the starting sides.
    double XScale() const;
    double YScale() const;
    bool KeepAspect = true;

    // Each returns false when the value had to be limited (the window beeps).
    bool SetWidth(int w);
    bool SetHeight(int h);
    // percent typed into "&XScale:" / "&YScale:".
    bool SetXScale(double percent);
    bool SetYScale(double percent);
    bool SetX(int x);
    bool SetY(int y);
    // "&Reset": the starting values.
    void Reset();
    // OK: both sides limited to their maxima.
    TSizeDialogResult Ok(int copyMode, unsigned color) const;
    static TSizeDialogResult Cancel() { return {}; }

private:
    bool SetSide(bool width, int value);
    bool clip_ = false;
    int x0_ = 0, y0_ = 0, w0_ = 1, h0_ = 1;
    int x_ = 0, y_ = 0, w_ = 1, h_ = 1;
    int limitW_ = SizeLimit, limitH_ = SizeLimit;
};

// What the size dialog is opened with.
struct TSizeDialogRequest {
    std::string Title; // "Image Resize", "Image Resample", "Adjust Selection", "Set Border"
    TResizeDialogModel Model = TResizeDialogModel::SizeMode(1, 1);
    int CopyMode = 0;
    bool CopyModeFixed = true; // the list is fixed at "Normal" (8 bits and more)
    bool ColorSwatch = false;  // "Set Border"'s "Color"
    unsigned Color = 0;        // 0x00BBGGRR
};

} // namespace lumora
