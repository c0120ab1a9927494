// The viewer's document: which file is shown, what is known about it, the
// viewer image itself, and the texts of the caption and the status bar.
#pragma once

#include "image/DibGraphic.h"
#include "viewer/ViewCopy.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumora {

inline constexpr const char* ProgramCaption = "Lumora 6.71";

// How the viewer image is held: a device-independent raster of the file's
// depth, or converted for the screen (shown as " dib" / " ddb").
enum class ViewerImageKind { Dib, Ddb };

class TViewerDocument {
public:
    TViewerDocument();

    // ---- the file ----
    // "*" while no file was opened in this run.
    static constexpr const char* NoFile = "*";
    std::string CurrentFile;
    std::string PreviousFile = NoFile;
    // Upper-cased extension of CurrentFile with its dot.
    std::string CurrentExt;
    // Sets CurrentFile and CurrentExt (the path keeps its case).
    void SetCurrentFile(const std::string& path);
    // CurrentFile := PreviousFile ("" when that is "*").
    void RevertToPreviousFile();
    // The current file becomes the previous one after a successful open.
    void CommitCurrentFile() { PreviousFile = CurrentFile; }

    // ---- image information ----
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    // Bits per pixel; every value above 15 read from a file is stored as 24.
    int16_t ImageDepth = 0;
    int PageCount = 1;
    int CurrentPage = 0; // 0-based
    // A TIFF the own codec cannot show: it goes to the imaging library.
    bool MarkedForLibrary = false;
    // The imaging library's handle of the current image (0 = none).
    int LibraryHandle = 0;
    // The JPEG decode scale of the last JPEG load and whether it was reduced.
    int JpegScale = 1;
    bool JpegReduced = false;

    // ---- flags ----
    bool ImageModified = false;
    bool CriticalProcess = false;
    bool ReloadEnabled = false;

    // ---- the viewer image ----
    TDibGraphic& Image() { return *image_; }
    const TDibGraphic& Image() const { return *image_; }
    ViewerImageKind ImageKind = ViewerImageKind::Dib;
    // Counts replacements of the viewer image, so a window can tell that it
    // shows another picture.
    uint64_t ImageVersion = 0;
    // Counts the same, except a finer decode of the picture already shown,
    // which leaves the window and the view where they are.
    uint64_t PictureVersion = 0;
    // The reduced copy a fitted view shows (it says which version it shows).
    TViewCopy ViewCopy;
    // Replaces the viewer image by picture (taking it over).
    void SetImage(std::unique_ptr<TDibGraphic> picture);
    // Replaces the viewer image by another decode of the same picture.
    void SetFinerDecode(std::unique_ptr<TDibGraphic> picture);
    // The size the picture is shown at 100 %: the file's own size while the
    // raster is a reduced JPEG decode of it, else the raster's size.
    int32_t ShownWidth() const;
    int32_t ShownHeight() const;
    // Empties the view.
    void ClearImage();

    // ---- texts ----
    // The message panel: "Loading...", "Ready.", "Page n of m", "Saving name ...".
    std::string MessagePanel;
    std::string ZoomPanel = "100%";
    void StatusLoading() { MessagePanel = "Loading..."; }
    void StatusReady() { MessagePanel = "Ready."; }
    void StatusPage() { MessagePanel = PageText(); }
    void StatusSaving(const std::string& fileName) { MessagePanel = "Saving " + fileName + " ..."; }
    // "Page n of m" with n counted from 1.
    std::string PageText() const;
    // width "x" height "(" bits ")", " [1:scale]" when decoded reduced, " ddb" or " dib".
    std::string InfoPanel() const;
    // "name - Lumora 6.71"; just "Lumora 6.71" without a file.
    std::string Caption() const;
    // The window caption as last updated.
    std::string WindowCaption = ProgramCaption;
    void UpdateCaption() { WindowCaption = Caption(); }

    // Width, height and depth from the viewer image (depths above 15 as 24).
    void TakeInfoFromImage();

private:
    std::unique_ptr<TDibGraphic> image_;
};

} // namespace lumora
