/*
 * Makes the reduced copy that a fitted view paints, in one of three ways: at paint time
 * (FittedCopy), on a separate thread that follows a writer row by row (TViewCopyFollower), or
 * inside the writer's own row bands (TViewCopyWriter). All three decide with ReducedView whether a
 * copy applies and size the buffer with Prepare. Follower and writer leave the version unstamped;
 * the caller stamps it once Finish or Made reports success.
 */
#include "viewer/ViewCopy.h"

#include <system_error>

namespace lumora {

namespace {

// Sizes copy for width × height; its pixels are to be written.
TPixelTarget Prepare(TViewCopy& copy, int width, int height) {
    // Unstamping first means a failed or abandoned shrink leaves a copy that Shows never accepts.
    copy.Version = UINT64_MAX;
    copy.Width = width;
    copy.Height = height;
    // Four bytes per pixel, multiplied in size_t: 4096 × 4096 needs 67,108,864 bytes without int
    // overflow.
    copy.Pixels.resize(size_t(width) * size_t(height) * 4);
    return {copy.Pixels.data(), width, height, copy.Stride(), 4};
}

} // namespace

bool ReducedView(const TDibGraphic& image, int width, int height) {
    return !image.Empty() && image.ImageFormat() == ifRGB24 && width >= 1 && height >= 1 &&
           width <= image.Width() && height <= image.Height() &&
           (width < image.Width() || height < image.Height()) &&
           int64_t(width) * height <= MaxViewCopyPixels;
}

const TViewCopy* FittedCopy(const TDibGraphic& image, uint64_t version, int width, int height,
                            TViewCopy& copy) {
    if (!ReducedView(image, width, height)) return nullptr;
    if (copy.Shows(version, width, height)) return &copy;
    // Only a successful shrink earns the version; on failure Version stays UINT64_MAX.
    if (!BoxShrink(image, Prepare(copy, width, height), ViewShrinkThreads())) return nullptr;
    copy.Version = version;
    return &copy;
}

TViewCopyFollower::TViewCopyFollower(const TDibGraphic& image, int width, int height,
                                     TViewCopy& copy, TRowProgress& progress)
    : progress_(progress) {
    copy.Version = UINT64_MAX;
    if (!ReducedView(image, width, height)) return;
    const TPixelTarget target = Prepare(copy, width, height);
    try {
        thread_ = std::thread(
            [this, &image, target] { made_ = BoxShrinkFollowing(image, target, progress_); });
    } catch (const std::system_error&) {
        // No thread: the view makes its copy when it paints.
    }
}

TViewCopyFollower::~TViewCopyFollower() {
    if (!thread_.joinable()) return;
    // Abandoning the progress before the join makes the thread give up instead of waiting for rows
    // that will not come.
    progress_.Abandon();
    thread_.join();
}

bool TViewCopyFollower::Finish() {
    if (thread_.joinable()) thread_.join();
    return made_;
}

TViewCopyWriter::TViewCopyWriter(const TDibGraphic& image, int width, int height,
                                 TViewCopy& copy, TRowProgress& progress)
    : progress_(progress) {
    copy.Version = UINT64_MAX;
    if (!ReducedView(image, width, height)) return;
    const TPixelTarget target = Prepare(copy, width, height);
    progress.runRows = [this, &image, target](int rows,
                                              const std::function<void(int, int)>& write) {
        // Only a run over the whole height is taken over; any other run is written in one band by
        // the writer's own routine, and made_ stays false.
        if (rows != image.Height()) {
            write(0, rows);
            return;
        }
        made_ = BoxShrinkWriting(image, target, ViewShrinkThreads(), write);
    };
}

} // namespace lumora
