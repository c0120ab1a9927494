// Lumora: the settings are read before any window exists; while a script
// slideshow of this program runs, a new start ends at once. Otherwise the
// viewer window opens on the file the command line names (all parameters
// joined with blanks into one path) and the event loop runs.
#include "StartupProbe.h"

#include "platform/FileSettingsStore.h"
#include "platform/RunningMarker.h"
#include "viewer/LibraryImaging.h"
#include "viewer/ProgramStart.h"
#include "viewer/ui/WebForm.h"

#include <QApplication>
#include <QScreen>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace lumora;
    QApplication app(argc, argv);

    const QScreen* screen = QGuiApplication::primaryScreen();
    platform::FileSettingsStore store;
    platform::RunningMarker marker;
    ProgramSettings settings(screen ? screen->depth() : 24);
    if (!StartProgram(settings, store, marker)) return 0;

    QCoreApplication::setApplicationName(ApplicationTitle);
    LumoraImagingLibrary library;
    // QApplication has taken its own options out of argv; the rest is the path.
    const std::vector<std::string> parameters(argv + 1, argv + argc);
    TWebForm form(settings, store, marker, library, parameters);
    StartupProbe::InstallIfRequested(form);
    form.show();
    return app.exec();
}
