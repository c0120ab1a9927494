// Lumora: the settings are read before the toolkit starts; while a script
// slideshow of this program runs, a new start ends at once. Otherwise the
// picture the command line names (all parameters joined with blanks into one
// path) starts decoding on a second thread and the viewer window opens on
// it; the explorer window is made when it is first shown.
#include "ExplorerProbe.h"
#include "StartupProbe.h"

#include "common/ExitCleanup.h"
#include "explorer/ui/FileForm.h"
#include "platform/FileSettingsStore.h"
#include "platform/RunningMarker.h"
#include "viewer/LibraryImaging.h"
#include "viewer/ProgramStart.h"
#include "viewer/ReadAhead.h"
#include "viewer/ui/WebForm.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Places window so that its frame fills area.
void TileWindow(QWidget& window, const QRect& area) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    // The frame's parts around the client area (none before it is mapped).
    const int extraWidth = frame.width() - inner.width();
    const int extraHeight = frame.height() - inner.height();
    window.showNormal();
    window.move(area.topLeft());
    window.resize(std::max(1, area.width() - extraWidth), std::max(1, area.height() - extraHeight));
}

} // namespace

int main(int argc, char** argv) {
    using namespace lumora;
    platform::FileSettingsStore store;
    platform::RunningMarker marker;
    ProgramSettings settings;
    if (!StartProgram(settings, store, marker)) return 0;
    // The toolkit takes a while to start: the picture decodes meanwhile. The
    // toolkit's own options are still in argv here; joined with them the
    // parameters name no file, and the viewer decodes the picture itself.
    auto readAhead = std::make_shared<TReadAhead>();
    ReadAheadCommandLine(*readAhead, std::vector<std::string>(argv + 1, argv + argc), settings,
                         store);

    QApplication app(argc, argv);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        settings.SetDisplayBits(screen->depth());
    QCoreApplication::setApplicationName(ApplicationTitle);
    LumoraImagingLibrary library;
    // QApplication has taken its own options out of argv; the rest is the path.
    const std::vector<std::string> parameters(argv + 1, argv + argc);
    TWebForm form(settings, store, marker, library, parameters, readAhead);
    StartupProbe* probe = StartupProbe::InstallIfRequested(form);
    form.show();

    // The explorer hands files to the viewer: one opens there, several
    // become its bookmark list. It is made when it is first shown: at
    // start-up without a file, once the viewer shows, else by the viewer's
    // "E&xplorer" command or a folder typed into its path box.
    std::unique_ptr<TFileForm> explorer;
    auto makeExplorer = [&](const std::string& folder) {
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
        explorer = std::make_unique<TFileForm>(settings, store, std::move(link), folder);
        // Closing the viewer while the explorer shows only hides it; the
        // program ends with the viewer, which closes the explorer.
        TFileForm* files = explorer.get();
        files->onClosed = [&form] {
            if (!form.isVisible()) form.close();
        };
        if (probe) probe->WatchExplorer(*files);
        ExplorerProbe::InstallIfRequested(*files);
    };
    form.explorerVisible = [&explorer] {
        return explorer && explorer->isVisible() && !explorer->Closing();
    };
    form.onOptionsApplied = [&explorer] {
        if (explorer) explorer->ApplyOptions();
    };
    form.onClosed = [&explorer] {
        if (explorer && explorer->isVisible()) explorer->close();
    };
    form.showExplorer = [&](const std::string& folder) {
        if (!explorer)
            makeExplorer(folder);
        else if (!folder.empty())
            explorer->OpenFolder(folder);
        explorer->showNormal();
        explorer->raise();
        explorer->activateWindow();
    };
    // The viewer on the left half of the screen's free area, the explorer on
    // the right.
    form.tileWindows = [&] {
        const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
        if (!screen || !explorer) return;
        const QRect free = screen->availableGeometry();
        const int half = free.width() / 2;
        TileWindow(form, QRect(free.left(), free.top(), half, free.height()));
        TileWindow(*explorer, QRect(free.left() + half, free.top(), free.width() - half,
                                    free.height()));
    };
    form.onStartupShown = [&] {
        if (probe && !explorer) probe->NoExplorer();
    };
    const int status = app.exec();
    // Both windows stored what they keep as they closed; what is left is
    // taking the windows, the toolkit and the picture apart, which the user
    // would wait for at every exit. The explorer's workers are stopped, then
    // the process ends at once with its temporary files removed; a picture
    // still offered on the clipboard goes through the toolkit's own shutdown,
    // which hands it over.
    explorer.reset();
    if (!QGuiApplication::clipboard()->ownsClipboard()) RemoveRegisteredFilesAndExit(status);
    return status;
}
