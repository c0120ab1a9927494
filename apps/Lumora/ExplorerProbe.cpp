/*
 * Times how long the explorer takes to show a folder in thumbnail view, once two environment
 * variables name an output file and a folder. InstallIfRequested creates the probe and, after a
 * short delay, Visit switches the view, hooks the list-paint callback, arms a 30-second timeout
 * and starts the clock before changing folder. Each list paint goes to Painted, which finishes on
 * the first one reporting visible thumbnails; Finish unhooks the callback, writes the report
 * atomically and leaves the event loop.
 */
#include "ExplorerProbe.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "explorer/ui/FileForm.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace lumora {

namespace {

// Monotonic seconds as a double, so changes to the wall clock cannot skew the measured interval.
double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string Line(const char* name, double value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=%.6f\n", name, value);
    return text;
}

} // namespace

bool ExplorerProbe::InstallIfRequested(TFileForm& form) {
    const char* output = std::getenv("LUMORA_EXPLORER_PROBE");
    const char* folder = std::getenv("LUMORA_EXPLORER_PROBE_FOLDER");
    // Either variable unset or empty leaves the form untouched.
    if (!output || !*output || !folder || !*folder) return false;
    auto* probe = new ExplorerProbe(form, output, folder);
    // The window is shown and idle before the clock starts.
    QTimer::singleShot(200, &form, [probe] { probe->Visit(); });
    return true;
}

ExplorerProbe::ExplorerProbe(TFileForm& form, std::string output, std::string folder)
    : form_(form), output_(std::move(output)), folder_(std::move(folder)) {}

void ExplorerProbe::Visit() {
    form_.SetViewStyle(TFileForm::vsThumbnails);
    form_.onListPainted = [this] { Painted(); };
    QTimer::singleShot(30000, &form_, [this] {
        if (waiting_) Finish("timed_out=1\n");
    });
    // Set before the folder change, so a paint raised during ChangeFolder already counts.
    waiting_ = true;
    start_ = Now();
    form_.Explorer().ChangeFolder(folder_);
}

void ExplorerProbe::Painted() {
    if (!waiting_) return;
    int visible = 0;
    // Paints before every visible item has its picture, or with no item visible, are ignored and
    // the wait goes on.
    if (!form_.VisibleThumbnailsShown(&visible) || visible == 0) return;
    const double seconds = Now() - start_;
    Finish(Line("revisit_seconds", seconds) + "visible_items=" + std::to_string(visible) +
           "\nlisted_items=" + std::to_string(form_.Explorer().Order().size()) + "\n");
}

void ExplorerProbe::Finish(const std::string& report) {
    waiting_ = false;
    form_.onListPainted = nullptr;
    try {
        WriteFileAtomically(output_,
                            [&report](TStream& out) { out.Write(report.data(), report.size()); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Lumora: cannot write %s: %s\n", output_.c_str(), e.what());
    }
    // Straight out of the event loop: closing the windows would only hide
    // the viewer while the explorer is open.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace lumora
