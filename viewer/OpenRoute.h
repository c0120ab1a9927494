// Opening files in the viewer: the Open command with and without its dialog,
// dropped files, decoding the current file into the viewer image by its
// format's route, page navigation, and the question before a modified
// picture is discarded.
#pragma once

#include "viewer/ImageInfo.h"
#include "viewer/ViewGeometry.h"
#include "viewer/ViewerContext.h"

#include <memory>
#include <string>

namespace lumora {

// Above this estimate BMP files are read straight from the file.
inline constexpr int64_t LargeImageBytes = 16384000;

// The colour behind transparent PNG pixels for the background colour
// setting (system colours: white).
uint32_t PictureBackground(uint32_t setting);

enum class CloseControl { Other, OpenButton };

enum PageTag : int { PageFirst = 0, PageNext = 1, PagePrevious = -1, PageLast = 999 };

// The picture as an aspect mode shows it in an area of the given size: its
// width made from its height for the TV, cinema and wide modes, then the
// whole brought within the area keeping its proportions when larger; true
// colour. Null when the picture stays as it is.
std::unique_ptr<TDibGraphic> AspectPicture(const TDibGraphic& picture, TAspectMode mode,
                                           ViewSize area);

class TOpenRoute {
public:
    explicit TOpenRoute(ViewerContext& context) : c_(context) {}

    // The Open command. With the dialog the user chooses files; without it
    // CurrentFile is opened. Returns whether a picture was opened.
    bool BtnOpenClick(bool withDialog);
    // Opens CurrentFile without a dialog (Reload, list navigation, drop,
    // command line).
    bool BtnOpenEx();
    bool mnuReloadClick() { return BtnOpenEx(); }
    // A dropped or passed file.
    void DragOpen(const std::string& path);

    // Decodes CurrentFile into the viewer image. On failure the previous
    // picture and its information stay and CurrentFile reverts.
    bool OpenImage();
    // The per-format loader; nullptr on failure.
    std::unique_ptr<TDibGraphic> LoadWithCodec(bool multiPage, int page);

    // Page navigation by tag (PageFirst, PageNext, PagePrevious, PageLast).
    bool mnuPageChange(int tag);

    // Asks before a modified picture is discarded: Yes or No.
    platform::Button CloseNow(CloseControl control = CloseControl::Other);

    // The JPEG decode scale for a picture about to be opened: for the area it
    // will be shown in, which is the screen's free area when the window is
    // sized to each picture (AutoSize), else the current picture area.
    int JpegScale(int width, int height) const;

    // Decodes the shown JPEG again at scale (1, 2, 4, 8) into the viewer
    // image, without touching the view. Only for an unmodified reduced
    // decode and a finer scale; false when nothing was done or it failed.
    bool RedecodeJpeg(int scale);

    // The Open dialog's filter: every picture type the viewer opens, in both cases.
    std::string OpenFilter() const;

    // Why the last open failed ("" after a success), and the file.
    const std::string& LastFailure() const { return lastFailure_; }
    const std::string& LastFailedFile() const { return lastFailedFile_; }
    void ForgetFailure() {
        lastFailure_.clear();
        lastFailedFile_.clear();
    }

private:
    // One file chosen in the Open dialog.
    bool BtnOpenChosen(const std::string& path);
    // Classifies and opens CurrentFile.
    bool OpenCurrent();
    bool OpenClassified(int16_t classification, const FileImageInfo& info);
    std::unique_ptr<TDibGraphic> DecodeJpeg(bool& ddb, bool& damaged);
    std::unique_ptr<TDibGraphic> ThroughLibrary(std::unique_ptr<TDibGraphic> picture);
    std::unique_ptr<TDibGraphic> LoadBmp();
    void AfterOpen();
    // Tells the user that path could not be opened and why: a message box
    // naming the file (the imaging library's own box for its failures) and
    // the status bar. A failed first file leaves no caption behind.
    void OpenFailed(const std::string& path, const std::string& reason, bool libraryBox = false);

    // The shown picture's information while a new file is being opened.
    struct SavedInfo {
        int32_t width = 0;
        int32_t height = 0;
        int16_t depth = 0;
        int pages = 1;
        int page = 0;
        bool marked = false;
    };

    ViewerContext& c_;
    SavedInfo saved_{};
    bool infoReplaced_ = false;
    std::string lastFailure_;
    std::string lastFailedFile_;
};

// The message for a picture above the size limit, naming the option that raises it.
// The status bar after a JPEG that decoded with warnings.
inline constexpr const char* JpegDamagedText = "File is incomplete or damaged";

std::string PictureTooLargeText(int64_t width, int64_t height, int64_t maxPixels);

} // namespace lumora
