// Somnia: the command line decides (screensaver/ScreenSaver.h); this file
// gives it the message boxes and the file dialog. Qt starts only when one of
// them is shown, so the usual run (open the script and end) needs no window.
#include "screensaver/DesktopOpen.h"
#include "screensaver/DisplayProbe.h"
#include "screensaver/ScreenSaver.h"
#include "screensaver/ShowMarker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class QtDesktop : public somnia::Desktop {
public:
    QtDesktop(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    void Warn(const std::string& text) override {
        if (!StartGui()) {
            std::fprintf(stderr, "%s: %s\n", somnia::Title, text.c_str());
            return;
        }
        QMessageBox::warning(nullptr, somnia::Title, QString::fromStdString(text));
    }

    std::optional<std::string> ChooseScript(const std::string& current) override {
        if (!StartGui()) {
            std::fprintf(stderr,
                         "%s: no display for the dialog; store a script with "
                         "\"Somnia --config SCRIPT\".\n",
                         somnia::Title);
            return std::nullopt;
        }
        QFileDialog dialog(nullptr, somnia::DialogTitle);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters({"SSQ (Slide Sequence Slideshow) (*.ssq)", "*.* (All files) (*)"});
        dialog.setDefaultSuffix("ssq");
        // The stored script, or the folder it was in when it has gone.
        const QFileInfo stored(QString::fromStdString(current));
        if (!current.empty() && stored.absoluteDir().exists()) {
            dialog.setDirectory(stored.absolutePath());
            if (stored.exists()) dialog.selectFile(stored.fileName());
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    }

    bool ShowRunning() override { return somnia::ShowRunning(); }

    bool OpenScript(const std::string& path) override {
        return somnia::OpenScript(somnia::FindOpenTools(), path);
    }

    void Print(const std::string& text, bool error) override {
        std::fputs(text.c_str(), error ? stderr : stdout);
    }

private:
    bool StartGui() {
        if (!app_ && somnia::CanShowWindows()) {
            app_ = std::make_unique<QApplication>(argc_, argv_);
            QApplication::setApplicationName("Somnia");
        }
        return app_ != nullptr;
    }

    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> app_;
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Qt would take options such as "-platform" out of argv; the command line
    // is Somnia's own, so Qt gets only the program name.
    int qtArgc = 1;
    QtDesktop desktop(qtArgc, argv);
    return somnia::RunSomnia(args, somnia::ScriptSetting(), desktop);
}
