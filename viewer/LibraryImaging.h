// The viewer's imaging-library calls carried out by the program's imaging
// library (image/ImagingLibrary.h) and Photo CD reader (image/PhotoCd.h).
#pragma once

#include "viewer/ImagingLibrary.h"

namespace lumora {

class LumoraImagingLibrary : public ImagingLibrary {
public:
    bool Initialise() override;
    void Restart() override;
    std::optional<LibraryImageInfo> QueryFile(const std::string& path) override;
    std::optional<LibraryImageInfo> QueryPhotoCd(const std::string& path, int step) override;
    // 1-bit pages with a fax quality above 0 are scaled to grey: width and
    // height less one, halved (1), times 3333/10000 (2) or quartered (3).
    std::unique_ptr<TDibGraphic> LoadPage(const std::string& path, int page,
                                          int faxQuality) override;
    std::unique_ptr<TDibGraphic> LoadPhotoCd(const std::string& path, int step) override;
    std::unique_ptr<TDibGraphic> Show(const TDibGraphic& picture) override;
    std::string LastError() const override { return lastError_; }
    // The library's own box (ImgErrBox) for the status of the failed call.
    void ShowErrorBox(platform::Prompts& prompts) const override;

private:
    std::string lastError_;
};

// The reduced size of a 1-bit page shown at a fax quality (1..3).
int FaxPreviewSide(int side, int faxQuality);

} // namespace lumora
