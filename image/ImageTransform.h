// Image transforms with progress reporting; TNegativeTransform inverts a picture.
#pragma once

#include "image/DibGraphic.h"

#include <functional>
#include <string>

namespace lumora {

// Called with a percentage 0..100.
using TProgressEvent = std::function<void(int percent)>;

class TImageTransform {
public:
    virtual ~TImageTransform() = default;
    virtual std::string ClassName() const { return "TImageTransform"; }

    // Transforms image: through a temporary destination in the base.
    virtual void Apply(TDibGraphic& image);
    // Writes the transformed source into dest; the base fails.
    virtual void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest);

    void SetOnProgress(TProgressEvent event) { onProgress_ = std::move(event); }

protected:
    // Reports clamp((position − minimum) × 100 div (maximum − minimum), 0, 100)
    // when it differs from the last reported percentage. An empty range counts
    // as complete.
    void Progress(int64_t position, int64_t minimum, int64_t maximum);
    void ResetProgress() { lastPercent_ = 255; }

private:
    TProgressEvent onProgress_;
    int lastPercent_ = 255;
};

// Photographic negative: grey and black-and-white rows are complemented
// byte by byte, 24-bit pixels channel by channel, and colour palettes entry by entry.
class TNegativeTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TNegativeTransform"; }
    void Apply(TDibGraphic& image) override;
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;
};

} // namespace lumora
