/*
 * Measures start-up: the first painted picture and the first paint of the explorer window are each
 * timed from process start, and with a bookmark list, each Next step is timed to its painted
 * picture. The form's picture-paint callback drives Painted, while the explorer's paint reaches
 * ExplorerPainted through a FirstPaintFilter, or NoExplorer stands in for it. Whichever of the two
 * arrives last calls BothShown, which either finishes or loads the list and starts NextStep. Each
 * later picture paint records one step, and Finish writes the report and closes the program.
 */
#include "StartupProbe.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "viewer/ui/WebForm.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace lumora {

namespace {

double Seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Seconds since this process started (at the kernel's clock-tick resolution).
double SinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Field 22 is the start time in clock ticks after boot; fields are
    // counted after the command name, which may hold blanks.
    const size_t close = stat.rfind(')');
    // Without the closing parenthesis of the command name the start cannot be located, and -1 is
    // reported.
    if (close == std::string::npos) return -1;
    // Skipping the ')' and the blank after it makes the first field read field 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // The body is empty: the loop only reads, and stops with field holding field 22.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double ticks = std::strtod(field.c_str(), nullptr);
    // Boot-time clock now minus start ticks over ticks per second; at 100 ticks per second a start
    // at 1234 ticks is 12.34 s after boot.
    return Seconds(CLOCK_BOOTTIME) - ticks / double(sysconf(_SC_CLK_TCK));
}

std::string Line(const char* name, double value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=%.6f\n", name, value);
    return text;
}

} // namespace

// Passes the first paint of a window on, once.
class FirstPaintFilter : public QObject {
public:
    FirstPaintFilter(QWidget& window, std::function<void()> painted)
        : QObject(&window), painted_(std::move(painted)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted_) {
            // Once this paint has reached the screen.
            QTimer::singleShot(0, watched, std::exchange(painted_, nullptr));
        }
        // Returning false lets the window handle every paint itself.
        return false;
    }

private:
    std::function<void()> painted_;
};

StartupProbe* StartupProbe::InstallIfRequested(TWebForm& form) {
    const char* output = std::getenv("LUMORA_STARTUP_PROBE");
    if (!output || !*output) return nullptr;
    const char* list = std::getenv("LUMORA_STEP_PROBE");
    auto* probe = new StartupProbe(form, output, list ? list : "");
    form.onPicturePainted = [probe] { probe->Painted(); };
    return probe;
}

StartupProbe::StartupProbe(TWebForm& form, std::string output, std::string list)
    : form_(form), output_(std::move(output)), list_(std::move(list)) {}

void StartupProbe::WatchExplorer(QWidget& explorer) {
    new FirstPaintFilter(explorer, [this] { ExplorerPainted(); });
}

void StartupProbe::NoExplorer() {
    if (explorerShown_) return;
    explorerShown_ = true;
    report_ += Line("explorer_seconds", -1);
    if (started_) BothShown();
}

void StartupProbe::Painted() {
    if (!started_) {
        started_ = true;
        report_ += Line("startup_seconds", SinceProcessStart());
        report_ += Line("painted_at", Seconds(CLOCK_REALTIME));
        if (explorerShown_) {
            BothShown();
            return;
        }
        // An explorer that is never painted (covered by the viewer) is not
        // waited for long.
        QTimer::singleShot(3000, &form_, [this] {
            if (explorerShown_) return;
            explorerShown_ = true;
            report_ += Line("explorer_seconds", -1);
            BothShown();
        });
        return;
    }
    // Picture paints that answer no step, such as repaints, are ignored.
    if (!waiting_) return;
    waiting_ = false;
    report_ += Line("step_seconds", Seconds(CLOCK_MONOTONIC) - stepStart_);
    // With 5 bookmarks steps_ is 5, and the probe finishes after the fifth timed step.
    if (++done_ >= steps_) {
        Finish();
        return;
    }
    QTimer::singleShot(0, &form_, [this] { NextStep(); });
}

void StartupProbe::ExplorerPainted() {
    if (explorerShown_) return;
    explorerShown_ = true;
    report_ += Line("explorer_seconds", SinceProcessStart());
    if (started_) BothShown();
}

void StartupProbe::BothShown() {
    if (list_.empty()) {
        Finish();
        return;
    }
    QTimer::singleShot(0, &form_, [this] {
        form_.Viewer().Bookmarks().Load(list_);
        form_.Refresh();
        steps_ = form_.Viewer().Bookmarks().Count();
        // A list of fewer than two bookmarks gives nothing to step between.
        if (steps_ < 2) {
            Finish();
            return;
        }
        QTimer::singleShot(0, &form_, [this] { NextStep(); });
    });
}

void StartupProbe::NextStep() {
    stepStart_ = Seconds(CLOCK_MONOTONIC);
    waiting_ = true;
    // The PgDn command, exactly as the key runs it.
    form_.Action("mnuNext")->trigger();
}

void StartupProbe::Finish() {
    form_.onPicturePainted = nullptr;
    try {
        WriteFileAtomically(output_,
                            [this](TStream& out) { out.Write(report_.data(), report_.size()); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Lumora: cannot write %s: %s\n", output_.c_str(), e.what());
    }
    // Ends as the Exit command does, both windows with it.
    QTimer::singleShot(0, &form_, [this] {
        form_.CloseProgram();
        QCoreApplication::quit();
    });
}

} // namespace lumora
