/*
 * Carries the ImagingLibrary calls out with the Img functions of the imaging library and the PCD
 * functions of the Photo CD reader. Each call opens the file afresh through a handle local to that
 * call. Each failure copies the matching status text into lastError_, which ShowErrorBox can show
 * later. Both Photo CD calls go through PhotoCdImage, which opens the file, picks the resolution
 * and closes the handle when it leaves scope.
 */
#include "viewer/LibraryImaging.h"

#include "image/ImagingLibrary.h"
#include "image/PhotoCd.h"

#include <algorithm>

namespace lumora {

// Fax quality 1 halves side - 1, 2 takes about a third of it, 3 a quarter, and any other value
// keeps side. Example: side 1001 gives 500, 333 and 250; side 1 gives 1 for each quality, since
// results below 1 are raised to 1.
int FaxPreviewSide(int side, int faxQuality) {
    const int64_t s = side > 1 ? side - 1 : 1;
    int64_t reduced = s;
    switch (faxQuality) {
    case 1:
        reduced = s / 2;
        break;
    case 2:
        reduced = s * 3333 / 10000;
        break;
    case 3:
        reduced = s / 4;
        break;
    default:
        return side;
    }
    return int(std::max<int64_t>(reduced, 1));
}

bool LumoraImagingLibrary::Initialise() {
    return ImgInit();
}

void LumoraImagingLibrary::Restart() {
    ImgShutdown();
    ImgInit();
}

std::optional<LibraryImageInfo> LumoraImagingLibrary::QueryFile(const std::string& path) {
    ImgHandle image = ImgOpenSolo(path);
    TBitmapInfoHeader info{};
    TImgExtraInfo extra;
    if (!image || !ImgGetInfoStruct(image.get(), info, &extra)) {
        lastError_ = ImgGetStatusText();
        return std::nullopt;
    }
    // Planes × bit count when there is more than one plane, as BmpInfo computes it; pages below 1
    // become 1.
    const int bits = info.biPlanes > 1 ? info.biPlanes * info.biBitCount : info.biBitCount;
    return LibraryImageInfo{info.biWidth, info.biHeight, bits, std::max(extra.pageCount, 1)};
}

std::unique_ptr<TDibGraphic> LumoraImagingLibrary::LoadPage(const std::string& path, int page,
                                                            int faxQuality) {
    ImgHandle image = ImgOpenSolo(path);
    TBitmapInfoHeader info{};
    // Page 0 needs no ImgSetPage; any other page is set before the header is read, so the header
    // describes that page.
    if (!image || (page != 0 && !ImgSetPage(image.get(), page)) ||
        !ImgGetInfoStruct(image.get(), info)) {
        lastError_ = ImgGetStatusText();
        return nullptr;
    }
    // Only 1-bit pages are reduced; the copy replaces image, so the rest of the method reads the
    // smaller picture.
    if (info.biBitCount == 1 && faxQuality > 0) {
        ImgHandle grey = ImgCopy(image.get(), FaxPreviewSide(info.biWidth, faxQuality),
                                 FaxPreviewSide(info.biHeight, faxQuality), nullptr, 32);
        if (!grey) {
            lastError_ = ImgGetStatusText();
            return nullptr;
        }
        image = std::move(grey);
    }
    auto picture = std::make_unique<TDibGraphic>();
    if (!ImgGetImage(image.get(), *picture)) {
        lastError_ = ImgGetStatusText();
        return nullptr;
    }
    return picture;
}

namespace {

// An open Photo CD image at a resolution step lowered to what the file holds.
struct PhotoCdImage {
    PCDphotoHdl handle = 0;
    ~PhotoCdImage() {
        if (handle) PCDclose(handle);
    }
    bool Open(const std::string& path, int step, TImageRect& size) {
        if (PCDopen(path, handle) != pcdOk || !handle) return false;
        uint32_t mask = 0;
        int count = 0;
        if (PCDgetCount(handle, mask, count) != pcdOk || count < 1) return false;
        // A step beyond what the file holds is lowered to its last one. Example: step 5 with 3
        // resolutions opens index 2, and a negative step opens 0.
        const int index = std::clamp(step, 0, count - 1);
        return PCDsetResolution(handle, index) == pcdOk && PCDgetSize(handle, size) == pcdOk;
    }
};

} // namespace

std::optional<LibraryImageInfo> LumoraImagingLibrary::QueryPhotoCd(const std::string& path,
                                                                   int step) {
    PhotoCdImage pcd;
    TImageRect size;
    if (!pcd.Open(path, step, size)) {
        lastError_ = PCDgetStatusText();
        return std::nullopt;
    }
    return LibraryImageInfo{size.Width(), size.Height(), 24, 1};
}

std::unique_ptr<TDibGraphic> LumoraImagingLibrary::LoadPhotoCd(const std::string& path, int step) {
    PhotoCdImage pcd;
    TImageRect size;
    TPcdBitmap bitmap;
    if (!pcd.Open(path, step, size) || PCDsetFormat(pcd.handle, pcdRgb24) != pcdOk ||
        PCDloadImage(pcd.handle, nullptr, bitmap) != pcdOk || bitmap.Empty()) {
        lastError_ = PCDgetStatusText();
        return nullptr;
    }
    ImgHandle image = ImgFromDIB(bitmap.dib.data(), bitmap.dib.size());
    PCDfreeBitmap(bitmap);
    auto picture = std::make_unique<TDibGraphic>();
    if (!image || !ImgGetImage(image.get(), *picture)) {
        lastError_ = ImgGetStatusText();
        return nullptr;
    }
    return picture;
}

void LumoraImagingLibrary::ShowErrorBox(platform::Prompts& prompts) const {
    // A failed Img status shows that library's own box; otherwise, as after a Photo CD failure,
    // the stored text is shown.
    if (ImgGetStatus() != imgOk)
        ImgErrBox(prompts);
    else
        prompts.Error(lastError_, "Imaging library");
}

std::unique_ptr<TDibGraphic> LumoraImagingLibrary::Show(const TDibGraphic& picture) {
    auto shown = std::make_unique<TDibGraphic>();
    // Nothing is rendered; the caller keeps the picture and receives a copy assigned from it.
    shown->Assign(&picture);
    return shown;
}

} // namespace lumora
