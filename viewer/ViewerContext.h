// Everything the viewer's commands work on, gathered so that each command
// (open, save, undo, start and close) can be driven on its own in a test.
#pragma once

#include "editing/Geometry.h"
#include "platform/Cursor.h"
#include "platform/Prompts.h"
#include "platform/TempFile.h"
#include "viewer/ImagingLibrary.h"
#include "viewer/ReadAhead.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerServices.h"
#include "viewer/ViewerSettings.h"

#include <functional>

namespace lumora {

struct DisplayInfo {
    int bitsPerPixel = 24;
    int screenWidth = 1920;
    int screenHeight = 1080;
    bool PaletteDisplay() const { return bitsPerPixel <= 8; }
};

// Window and mode state the routes consult.
struct ViewerState {
    // Client size of the picture area (of the whole window in full screen).
    int areaWidth = 800;
    int areaHeight = 600;
    // The picture area of a window that fills the screen's free area, which
    // is where AutoSize takes a newly opened picture (0: not known).
    int screenAreaWidth = 0;
    int screenAreaHeight = 0;
    bool fullScreen = false;
    bool slideshowRunning = false;
    // Slideshow or batch run: editing commands record nothing and make no backup.
    bool suppressRecording = false;
    bool halfResolutionJpeg = false;
    bool albumEditing = false;
    // The view gamma ×100 (100 = 1.0).
    int viewGamma = 100;
    // The aspect mode pictures are shown in, in the viewer and in slideshows:
    // as stored, or widened and brought within the picture area.
    TAspectMode aspectMode = TAspectMode::Monitor;
    // Before the first activation.
    bool startingUp = false;
    bool handTool = true;
    bool pageControlsVisible = false;
    bool undoEnabled = false;
    bool multipageEnabled = true;
};

struct ViewerContext {
    TViewerDocument& doc;
    ProgramSettings& settings;
    platform::Prompts& prompts;
    ImagingLibrary& library;
    ViewerServices& services;
    platform::Cursor& cursor;
    DisplayInfo display{};
    ViewerState state{};
    platform::TempPrefix tempPrefix{0};
    // The command-line picture being decoded while the window is built.
    std::shared_ptr<TReadAhead> readAhead = std::make_shared<TReadAhead>();

    // Hooks to the rest of the viewer: clear the undo data (OpenImage), clear
    // the clipboard and the scratch images, apply the view gamma to a
    // freshly decoded picture. Empty hooks do nothing.
    std::function<void()> clearUndo{};
    std::function<void()> clearClipboard{};
    std::function<void(TDibGraphic&)> applyViewGamma{};

    ViewerSettings& Live() { return settings.Viewer; }
};

} // namespace lumora

namespace lumora {

// Bytes the picture needs in memory: width × height × (1/8, 1/2, 1, 2 or 3 by
// depth; 0 for other depths), where 24 bits count as 8 on a palette display
// with AutoReduce on; truncated to a multiple of 4096.
int64_t ImageSizeEstimate(int64_t width, int64_t height, int depth, const DisplayInfo& display,
                          bool autoReduce);
inline int64_t ImageSizeEstimate(ViewerContext& context) {
    return ImageSizeEstimate(context.doc.ImageWidth, context.doc.ImageHeight,
                             context.doc.ImageDepth, context.display, context.Live().AutoReduce);
}

} // namespace lumora
