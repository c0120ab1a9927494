// One QApplication for the whole test program, a way to act on the modal
// window a call is about to show, and a shown viewer window to drive.
#pragma once

#include "platform/FileSettingsStore.h"
#include "support/TestSupport.h"
#include "viewer/ui/WebForm.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora::test {

// Runs action on the next modal window that shows up (polling the event loop
// while the caller's exec() runs). Gives up after about two seconds, closing
// whatever modal window is there so a test cannot hang.
void WhenModal(std::function<void(QWidget*)> action);

// Clicks the child button called name of window.
void ClickChild(QWidget* window, const char* name);

// A viewer window over a settings store in a temporary folder, shown and
// exposed at a fixed place and size; adjust changes the settings read before
// the window is made.
struct ViewerWindow {
    TempDir dir;
    platform::FileSettingsStore store{dir.File("config")};
    platform::RunningMarker marker{dir.File("run")};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    std::unique_ptr<TWebForm> form;

    explicit ViewerWindow(const std::vector<std::string>& parameters = {},
                          const std::function<void(ProgramSettings&)>& adjust = {});
    TViewer& Viewer() { return form->Viewer(); }
    // Opens path as a drop would, and repaints.
    void Open(const std::string& path);
};

} // namespace lumora::test
