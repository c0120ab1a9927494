/*
 * Gives the UI tests one QApplication for the whole run through a gtest global environment, which
 * builds it before the first test, tears it down after the last, and drops one offscreen-platform
 * message. WhenModal and Poll watch, from timers, for a modal window that was not already active
 * when WhenModal was called, and pass it to a callback. WhenModal must be called before the call
 * whose exec() shows the box, because the checks only run once that event loop turns. ViewerWindow
 * loads settings from a temporary store, lets the caller adjust them, then builds and shows a
 * TWebForm.
 */
#include "UiTestSupport.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

// Qt Multimedia's FFmpeg backend keeps a few FFmpeg allocations until the
// process ends; the leak checker is told so, and only about those libraries.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libavutil.so\nleak:libavcodec.so\nleak:libavformat.so\n"
           "leak:libffmpegmediaplugin.so\nleak:libQt6Multimedia.so\n"
           // What hangs off those: the video frames' images and their painters.
           "leak:QImageData::create\nleak:QPlatformBackingStore::QPlatformBackingStore\n"
           "leak:QRasterPaintEngine::init\nleak:QImage::paintEngine\nleak:libqoffscreen.so\n";
}

namespace lumora::test {

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The offscreen platform reports this for every window it shows.
        qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // Only messages containing this text are dropped; every other message is formatted
                // and written to stderr.
                if (text.contains("propagateSizeHints")) return;
                fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
            });
        // These are static because QApplication keeps using argc and argv for as long as it
        // exists.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Registration runs during static initialisation, so the environment is in place before
// RUN_ALL_TESTS; gtest then owns the object.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Ignores the modal that was already active when WhenModal ran (before), so only a new one
// triggers action. Each retry is 10 ms apart, so 200 tries come to about two seconds.
void Poll(std::function<void(QWidget*)> action, QWidget* before, int triesLeft) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != before && modal->isVisible()) {
        action(modal);
        return;
    }
    if (triesLeft == 0) {
        ADD_FAILURE() << "no modal window appeared";
        // Closing the leftover modal ends its exec(), so the blocked caller returns and the test
        // reports the failure instead of hanging.
        if (modal) modal->close();
        return;
    }
    QTimer::singleShot(10, [action = std::move(action), before, triesLeft] {
        Poll(action, before, triesLeft - 1);
    });
}

} // namespace

void WhenModal(std::function<void(QWidget*)> action) {
    QWidget* before = QApplication::activeModalWidget();
    // With a zero delay, the first check runs once the caller's exec() starts turning the event
    // loop.
    QTimer::singleShot(0, [action = std::move(action), before] { Poll(action, before, 200); });
}

void ClickChild(QWidget* window, const char* name) {
    auto* button = window->findChild<QAbstractButton*>(name);
    // ASSERT returns only from ClickChild, not from the test calling it.
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

ViewerWindow::ViewerWindow(const std::vector<std::string>& parameters,
                           const std::function<void(ProgramSettings&)>& adjust) {
    settings.LoadSettings(store);
    // adjust sees the settings as loaded from the store and runs before TWebForm is built, so the
    // window starts with the changed values.
    if (adjust) adjust(settings);
    form = std::make_unique<TWebForm>(settings, store, marker, library, parameters);
    form->setGeometry(10, 10, 640, 480);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void ViewerWindow::Open(const std::string& path) {
    Viewer().DragOpen(path);
    form->Refresh();
}

} // namespace lumora::test
