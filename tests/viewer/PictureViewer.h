// A whole viewer for command tests: headless services over a settings store in
// a temporary folder, showing a patterned 24-bit picture once its deferred
// open has run.
#pragma once

#include "ViewerFixture.h"
#include "platform/FileSettingsStore.h"
#include "platform/ManualScheduler.h"
#include "viewer/ListChooser.h"
#include "viewer/ProgramStart.h"
#include "viewer/Viewer.h"

#include <memory>
#include <string>

namespace lumora::test {

struct NoChooser : ListChooserUi {
    bool Run(TListChooser&) override { return false; }
};

struct PictureViewer {
    TempDir dir;
    platform::ScriptedPrompts prompts{platform::ScriptedPrompts::EmptyQueue::Fail};
    platform::FileSettingsStore store{dir.File("config")};
    platform::ManualScheduler scheduler;
    platform::HeadlessCursor cursor;
    NoChooser chooser;
    platform::RunningMarker marker{dir.File("run")};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    std::unique_ptr<TViewer> viewer;

    PictureViewer(int width, int height, DisplayInfo display = {}) {
        EXPECT_TRUE(StartProgram(settings, store, marker));
        const std::string picture =
            WritePicture<TBmpGraphic>(dir, "photo.bmp", width, height, ifRGB24);
        viewer = std::make_unique<TViewer>(
            ViewerServicesIn{prompts, store, scheduler, cursor, chooser, marker, library, display},
            settings);
        viewer->FormCreate({picture});
        viewer->FormActivate();
        scheduler.AdvanceBy(DeferredOpenMs);
    }
};

} // namespace lumora::test
