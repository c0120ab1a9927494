#include "StartupProbe.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "viewer/ui/WebForm.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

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
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double ticks = std::strtod(field.c_str(), nullptr);
    return Seconds(CLOCK_BOOTTIME) - ticks / double(sysconf(_SC_CLK_TCK));
}

std::string Line(const char* name, double value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=%.6f\n", name, value);
    return text;
}

} // namespace

void StartupProbe::InstallIfRequested(TWebForm& form) {
    const char* output = std::getenv("LUMORA_STARTUP_PROBE");
    if (!output || !*output) return;
    const char* list = std::getenv("LUMORA_STEP_PROBE");
    auto* probe = new StartupProbe(form, output, list ? list : "");
    form.onPicturePainted = [probe] { probe->Painted(); };
}

StartupProbe::StartupProbe(TWebForm& form, std::string output, std::string list)
    : form_(form), output_(std::move(output)), list_(std::move(list)) {}

void StartupProbe::Painted() {
    if (!started_) {
        started_ = true;
        report_ += Line("startup_seconds", SinceProcessStart());
        report_ += Line("painted_at", Seconds(CLOCK_REALTIME));
        if (list_.empty()) {
            Finish();
            return;
        }
        QTimer::singleShot(0, &form_, [this] {
            form_.Viewer().Bookmarks().Load(list_);
            form_.Refresh();
            steps_ = form_.Viewer().Bookmarks().Count();
            if (steps_ < 2) {
                Finish();
                return;
            }
            QTimer::singleShot(0, &form_, [this] { NextStep(); });
        });
        return;
    }
    if (!waiting_) return;
    waiting_ = false;
    report_ += Line("step_seconds", Seconds(CLOCK_MONOTONIC) - stepStart_);
    if (++done_ >= steps_) {
        Finish();
        return;
    }
    QTimer::singleShot(0, &form_, [this] { NextStep(); });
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
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace lumora
