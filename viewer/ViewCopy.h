// The reduced copy of the picture that a fitted view shows.
//
// It is made once per picture version and shown size, straight from the
// raster (block means, see BoxShrink), and kept by the document so that
// every paint is a plain copy of its visible part. An editing command can
// have it made beside the operation, row by row as the operation finishes
// them, so the repaint after the command has nothing left to reduce.
#pragma once

#include "image/BoxShrink.h"
#include "image/RowProgress.h"

#include <cstdint>
#include <thread>
#include <vector>

namespace lumora {

// Above this many shown pixels no copy of the whole picture is kept; the
// view draws the visible part from the raster instead.
inline constexpr int64_t MaxViewCopyPixels = int64_t(16) << 20;

// 32-bit pixels (blue, green, red, 255; a 0xFFRRGGBB word), top row first.
struct TViewCopy {
    std::vector<uint8_t> Pixels;
    int Width = 0;
    int Height = 0;
    // The ImageVersion of the picture it shows; UINT64_MAX: none (yet).
    uint64_t Version = UINT64_MAX;

    ptrdiff_t Stride() const { return ptrdiff_t(Width) * 4; }
    bool Shows(uint64_t version, int width, int height) const {
        return Version == version && Width == width && Height == height && !Pixels.empty();
    }
};

// Whether a view of image at width × height is such a reduced copy: a
// true-colour picture shown smaller on both axes, and not too many pixels.
bool ReducedView(const TDibGraphic& image, int width, int height);

// The copy of image (version) at width × height, made in copy when it does
// not show that yet; nullptr unless ReducedView.
const TViewCopy* FittedCopy(const TDibGraphic& image, uint64_t version, int width, int height,
                            TViewCopy& copy);

// Makes copy from image on a thread of its own while a writer is still
// filling image and reporting its rows to progress. The copy shows no
// version until the caller stamps it.
class TViewCopyFollower {
public:
    // Starts when ReducedView(image, width, height); otherwise does nothing.
    TViewCopyFollower(const TDibGraphic& image, int width, int height, TViewCopy& copy,
                      TRowProgress& progress);
    // A follower not finished gives up (the writer abandoned the picture).
    ~TViewCopyFollower();
    TViewCopyFollower(const TViewCopyFollower&) = delete;
    TViewCopyFollower& operator=(const TViewCopyFollower&) = delete;

    // After the writer reported every row: waits for the copy; true when
    // it was made.
    bool Finish();

private:
    TRowProgress& progress_;
    std::thread thread_;
    bool made_ = false;
};

// Makes copy while a writer whose rows are independent of each other fills
// image: the writer hands its rows over (TRowProgress::runRows) and they are
// written and reduced band by band on the view's threads, each band while
// it is still in the cache. The copy shows no version until the caller
// stamps it.
class TViewCopyWriter {
public:
    // Takes the rows when ReducedView(image, width, height); otherwise the
    // writer writes them itself.
    TViewCopyWriter(const TDibGraphic& image, int width, int height, TViewCopy& copy,
                    TRowProgress& progress);
    ~TViewCopyWriter() { progress_.runRows = nullptr; }
    TViewCopyWriter(const TViewCopyWriter&) = delete;
    TViewCopyWriter& operator=(const TViewCopyWriter&) = delete;

    // Whether the writer handed its rows over and the copy was made.
    bool Made() const { return made_; }

private:
    TRowProgress& progress_;
    bool made_ = false;
};

} // namespace lumora
