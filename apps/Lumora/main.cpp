// Lumora: the settings are read before any window exists; while a script
// slideshow of this program runs, a new start ends at once. Otherwise the
// viewer window opens on the file the command line names (all parameters
// joined with blanks into one path), the explorer window opens second, and
// the event loop runs.
#include "ExplorerProbe.h"
#include "StartupProbe.h"

#include "explorer/ui/FileForm.h"
#include "platform/FileSettingsStore.h"
#include "platform/RunningMarker.h"
#include "viewer/LibraryImaging.h"
#include "viewer/ProgramStart.h"
#include "viewer/ui/WebForm.h"

#include <QApplication>
#include <QScreen>

#include <cstdlib>
#include <memory>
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

    // The explorer hands files to the viewer: one opens there, several
    // become its bookmark list. The start-up probe times the viewer alone.
    std::unique_ptr<TFileForm> explorer;
    if (!std::getenv("LUMORA_STARTUP_PROBE")) {
        ViewerLink link;
        link.show = [&form] {
            form.show();
            form.raise();
            form.activateWindow();
        };
        link.open = [&form](const std::string& path) {
            form.Viewer().DragOpen(path);
            form.Refresh();
            form.show();
            form.raise();
            form.activateWindow();
            return form.Viewer().Document().CurrentFile == path;
        };
        link.bookmarkCount = [&form] { return form.Viewer().Bookmarks().Count(); };
        link.addBookmarks = [&form](const std::vector<std::string>& paths, bool clearFirst) {
            if (clearFirst) form.Viewer().Bookmarks().Clear();
            if (!paths.empty()) form.Viewer().Bookmarks().InsertAfterCurrent(paths);
            form.Refresh();
        };
        link.options = [&form] { form.OptionsCommand(); };
        explorer = std::make_unique<TFileForm>(settings, store, std::move(link));
        // Closing the viewer while the explorer shows only hides it; the
        // program ends with the viewer, which closes the explorer.
        TFileForm* files = explorer.get();
        form.explorerVisible = [files] { return files->isVisible() && !files->Closing(); };
        form.onOptionsApplied = [files] { files->ApplyOptions(); };
        form.onClosed = [files] {
            if (files->isVisible()) files->close();
        };
        files->onClosed = [&form] {
            if (!form.isVisible()) form.close();
        };
        explorer->show();
        ExplorerProbe::InstallIfRequested(*explorer);
        // A picture named on the command line keeps the viewer in front.
        if (!parameters.empty()) form.raise();
    }
    return app.exec();
}
