#include "viewer/ui/ShowWindow.h"

#include "viewer/ui/WebForm.h"

#include "platform/qt/MediaModule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lumora {

namespace {

QColor ToQColor(uint32_t color) {
    return QColor(int((color >> 16) & 0xFF), int((color >> 8) & 0xFF), int(color & 0xFF));
}

uint32_t FromQColor(const QColor& c) {
    return MakeColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

} // namespace

// ------------------------------------------------------------------ the window

TShowWindow::TShowWindow(TWebForm& form) : QWidget(nullptr), form_(form) {
    setObjectName("ShowWindow");
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::BlankCursor);
    clock_.start();
    probeFile_ = qEnvironmentVariable("LUMORA_SHOW_PROBE").toStdString();
    if (qEnvironmentVariableIsSet("LUMORA_SHOW_PROBE_SLIDES"))
        probeSlides_ = std::max(1, qEnvironmentVariableIntValue("LUMORA_SHOW_PROBE_SLIDES"));
    text_ = new QTextEdit(this);
    text_->setObjectName("ShowText");
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    text_->setFrameStyle(0);
    text_->setFocusPolicy(Qt::NoFocus);
    text_->hide();
    // A change of the display's mode ends the show.
    auto changed = [this] {
        if (player_) player_->DisplayChanged();
        Wake();
    };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, changed);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
    for (QScreen* screen : QGuiApplication::screens())
        connect(screen, &QScreen::geometryChanged, this, changed);
}

TShowWindow::~TShowWindow() = default;

void TShowWindow::Wake() {
    if (waiting_) waiting_->quit();
}

void TShowWindow::Pump(int64_t ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Frames are due to the millisecond; a coarse timer may come late.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(std::min<int64_t>(ms, 1000)));
    QEventLoop* outer = waiting_;
    waiting_ = &loop;
    loop.exec();
    waiting_ = outer;
}

bool TShowWindow::Busy() {
    return form_.Viewer().Document().CriticalProcess;
}

void TShowWindow::EnterShow(bool fullScreen, uint32_t background) {
    QScreen* screen = form_.screen() ? form_.screen() : QGuiApplication::primaryScreen();
    const qreal rate = screen ? screen->refreshRate() : 60.0;
    refreshMs_ = rate >= 20 ? 1000.0 / rate : 1000.0 / 60;
    painted_ = 0;
    nextFrame_ = -1;
    QRect area;
    if (fullScreen && screen) {
        area = screen->geometry();
    } else {
        // Over the viewer's picture area.
        QWidget* picture = form_.centralWidget();
        area = QRect(picture->mapToGlobal(QPoint(0, 0)), picture->size());
    }
    canvas_ = QImage(area.size(), QImage::Format_RGB32);
    canvas_.fill(ToQColor(background));
    setGeometry(area);
    if (fullScreen)
        showFullScreen();
    else
        show();
    raise();
    activateWindow();
    setFocus();
    // The show paints once the window has its size.
    for (int i = 0; i < 50 && (size() != area.size() || !isVisible()); ++i)
        Pump(10);
    if (canvas_.size() != size()) {
        canvas_ = QImage(size(), QImage::Format_RGB32);
        canvas_.fill(ToQColor(background));
    }
    form_.Viewer().Context().state.slideshowRunning = true;
    if (prompts_) prompts_->SetParent(this);
}

void TShowWindow::LeaveShow() {
    text_->hide();
    hide();
    if (prompts_) prompts_->SetParent(&form_);
    form_.Viewer().Context().state.slideshowRunning = false;
    form_.setWindowTitle(QString::fromStdString(form_.Viewer().Document().WindowCaption));
    form_.activateWindow();
}

void TShowWindow::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
    form_.setWindowTitle(QString::fromStdString(text));
}

void TShowWindow::ShowFrame(const TDibGraphic& screen, const TImageRect& changed) {
    ShowFrameParts(screen, {changed});
}

void TShowWindow::ShowFrameParts(const TDibGraphic& screen, const std::vector<TImageRect>& parts) {
    if (canvas_.size() != QSize(screen.Width(), screen.Height())) {
        canvas_ = QImage(screen.Width(), screen.Height(), QImage::Format_RGB32);
        canvas_.fill(Qt::black);
    }
    // Only the pixels that really changed go to the display: a step of most
    // transitions changes a part of the picture, and sending pixels is what
    // costs. Each part is converted into the canvas, and the box around what
    // differed is painted as one rectangle: the display takes one large
    // rectangle at a steady pace where many thin ones (blinds) stall it.
    int minX = screen.Width(), maxX = -1, minY = screen.Height(), maxY = -1;
    for (const TImageRect& part : parts) {
        const int left = std::max(0, part.left), right = std::min(screen.Width(), part.right);
        const int top = std::max(0, part.top), bottom = std::min(screen.Height(), part.bottom);
        for (int y = top; y < bottom; ++y) {
            const uint8_t* from = screen.ScanLine(y);
            auto* row = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
            auto pixel = [from](int x) {
                return qRgb(from[3 * x + 2], from[3 * x + 1], from[3 * x]);
            };
            // The first and the last pixel that differ, then everything
            // between them converted without a test per pixel.
            int first = left;
            while (first < right && row[first] == pixel(first))
                ++first;
            if (first == right) continue;
            int last = right - 1;
            while (last > first && row[last] == pixel(last))
                --last;
            for (int x = first; x <= last; ++x)
                row[x] = pixel(x);
            minX = std::min(minX, first);
            maxX = std::max(maxX, last);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // One frame per refresh of the display, on the display's own period
    // (a whole number of milliseconds would run ahead of it and drop
    // frames); the events (Esc) get their turn on every frame. A show that
    // fell behind starts its pace afresh instead of catching up in a burst.
    const double now = double(NowMs());
    if (nextFrame_ < 0 || now > nextFrame_ + refreshMs_) nextFrame_ = now;
    Pump(int64_t(std::ceil(nextFrame_ - now)));
    nextFrame_ += refreshMs_;
    if (maxX >= minX) repaint(QRect(minX, minY, maxX - minX + 1, maxY - minY + 1));
    ++painted_;
}

void TShowWindow::paintEvent(QPaintEvent* event) {
    // Rectangle by rectangle: drawing the box around an exposed region
    // through a clip of many parts costs many times more.
    QPainter painter(this);
    painter.setClipping(false);
    for (const QRect& r : event->region())
        painter.drawImage(r, canvas_, r);
}

void TShowWindow::ShowTextPane(const TextPane& pane) {
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Base, ToQColor(pane.background));
    const QColor bg = ToQColor(pane.background);
    palette.setColor(QPalette::Text, bg.lightness() < 128 ? Qt::white : Qt::black);
    text_->setPalette(palette);
    QFont font = text_->font();
    font.setPixelSize(std::max(14, height() / 40));
    text_->setFont(font);
    text_->setPlainText(QString::fromStdString(pane.text));
    text_->setGeometry(pane.rect.left, pane.rect.top, pane.rect.Width(), pane.rect.Height());
    text_->show();
    text_->raise();
}

void TShowWindow::HideTextPane() {
    text_->hide();
}

void TShowWindow::ShowHelp(int context) {
    form_.ShowHelpPage(context);
}

void TShowWindow::AfterShow(ShowMode mode, const std::string& lastShown) {
    TViewer& v = form_.Viewer();
    if (mode == ShowMode::List && !lastShown.empty()) {
        v.Document().SetCurrentFile(lastShown);
        v.BtnOpenEx();
    }
    form_.Refresh();
}

void TShowWindow::CloseProgram() {
    QTimer::singleShot(0, &form_, [form = &form_] { form->CloseProgram(); });
}

void TShowWindow::Moment(ShowMoment moment) {
    if (probeFile_.empty()) return;
    static const char* const names[] = {"start", "wait-end", "frame", "transition-end"};
    probe_ += std::string(names[int(moment)]) + " " + std::to_string(NowMs()) + "\n";
    if (moment == ShowMoment::WaitEnded && ++waitsEnded_ >= probeSlides_) {
        if (std::FILE* f = std::fopen(probeFile_.c_str(), "w")) {
            std::fputs(probe_.c_str(), f);
            std::fclose(f);
        }
        // The measurement is done: the program ends here, as the start-up probe's does.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

void TShowWindow::keyPressEvent(QKeyEvent* event) {
    // The viewer's other keys do nothing while a show runs.
    if (event->key() == Qt::Key_Escape && player_) player_->KeyEscape();
    Wake();
}

void TShowWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!player_) return;
    if (event->button() == Qt::RightButton)
        player_->MouseReleased(ShowMouseButton::Right);
    else if (event->button() == Qt::MiddleButton)
        player_->MouseReleased(ShowMouseButton::Middle);
    else if (event->button() == Qt::LeftButton)
        player_->MouseReleased(ShowMouseButton::Left);
    Wake();
}

bool TShowWindow::eventFilter(QObject* watched, QEvent* event) {
    // Esc ends the show from whichever of the program's windows the keyboard
    // reaches: the show window before the window system has made it active,
    // the viewer or the explorer. It is claimed before the viewer's own Esc
    // shortcut sees it; a message box keeps its own Esc.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !QApplication::activeModalWidget()) {
        const bool take = type == QEvent::KeyPress;
        if (player_ && player_->State() != ShowState::Idle) {
            if (take) {
                player_->KeyEscape();
                Wake();
            }
            event->accept();
            return true;
        }
        if (escapeBeforeShow && escapeBeforeShow(take)) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TShowWindow::closeEvent(QCloseEvent* event) {
    if (player_ && player_->State() != ShowState::Idle) {
        player_->KeyEscape();
        Wake();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// --------------------------------------------------------------- the commands

TSlideshowUi::TSlideshowUi(TWebForm& form)
    : form_(form), prompts_(&form), window_(std::make_unique<TShowWindow>(form)) {
    prompts_.SetHelpHandler([this](int context) { form_.ShowHelpPage(context); });
    window_->SetPrompts(&prompts_);
    media_ = platform::MakeMedia(window_.get());
    player_ = std::make_unique<TSlideshowPlayer>(
        ShowServices{*window_, prompts_, *media_, marker_, &drawing_, &form_.store_},
        OptionsFromSettings());
    window_->SetPlayer(player_.get());
    window_->escapeBeforeShow = [this](bool take) {
        if (!firstScript_ || form_.Viewer().Start().ScriptToRun().empty()) return false;
        if (take) startCancelled_ = true;
        return true;
    };
    qApp->installEventFilter(window_.get());
}

TSlideshowUi::~TSlideshowUi() {
    qApp->removeEventFilter(window_.get());
    window_->SetPlayer(nullptr);
}

ShowOptions TSlideshowUi::OptionsFromSettings() const {
    const ViewerSettings& s = form_.Viewer().Settings().Viewer;
    ShowOptions o;
    o.alwaysFullScreen = s.AlwaysFullScreen;
    o.autoSizeVideo = s.AutoSizeVideo;
    o.jukebox = s.ScriptJukebox;
    o.slideWaitMs = std::clamp<int64_t>(s.SlideDelay, 0, 3600000);
    o.textPosition = s.TextPosition;
    o.effectSpeed = s.EffectsSpeed;
    o.listGamma = form_.Viewer().Context().state.viewGamma;
    o.aspect = form_.Viewer().Context().state.aspectMode;
    const QPalette palette = form_.palette();
    const uint32_t back = s.BackColor;
    o.viewerBackground =
        (back & 0x80000000u) ? FromQColor(palette.color(QPalette::Base)) : ColorRefToColor(back);
    o.windowColour = FromQColor(palette.color(QPalette::Base));
    o.captionTextColour = FromQColor(palette.color(QPalette::Text));
    return o;
}

void TSlideshowUi::PlayScript(const std::string& path) {
    if (Running()) return;
    ShowOptions options = OptionsFromSettings();
    // The script the program was started with: full screen, and the
    // program closes after it.
    const std::string& startScript = form_.Viewer().Start().ScriptToRun();
    options.startedForScript = firstScript_ && !startScript.empty() && startScript == path;
    firstScript_ = false;
    if (options.startedForScript && startCancelled_) {
        // Esc before the show appeared: the show the program was started for is called off.
        window_->CloseProgram();
        return;
    }
    player_->SetOptions(options);
    player_->StartScriptShow(path);
}

void TSlideshowUi::RunList() {
    if (Running()) return;
    firstScript_ = false;
    player_->SetOptions(OptionsFromSettings());
    TBookmarkList& list = form_.Viewer().Bookmarks();
    player_->StartListShow(list.Entries(), list.CurrentIndex());
}

void TSlideshowUi::SelectScript() {
    if (Running()) return;
    auto chosen = prompts_.AskOpenFile({.title = "Select SSQ script",
                                        .filter = "SSQ (Slide Sequence Slideshow)|*.ssq",
                                        .defaultExtension = "ssq"});
    if (chosen && !chosen->paths.empty()) PlayScript(chosen->paths.front());
}

void TSlideshowUi::ChooseEffects() {
    EffectTable table;
    table.ReadSelection(form_.store_);
    QDialog dialog(&form_);
    dialog.setObjectName("EffectChoice");
    dialog.setWindowTitle(
        QString("Select from %1 Transitions Effects").arg(EffectTable::Count - 1));
    auto* list = new QListWidget(&dialog);
    list->setObjectName("EffectList");
    const std::vector<int> selected = table.Selected();
    for (size_t code = 0; code < table.Names().size(); ++code) {
        auto* item = new QListWidgetItem(QString::fromStdString(table.Names()[code]), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool on = std::find(selected.begin(), selected.end(), int(code)) != selected.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(460, 520);
    if (dialog.exec() != QDialog::Accepted) return;
    std::vector<int> codes;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->checkState() == Qt::Checked) codes.push_back(row);
    table.Select(codes);
    try {
        table.WriteSelection(form_.store_);
    } catch (const std::exception& e) {
        prompts_.Error(e.what());
    }
}

void TSlideshowUi::Stop() {
    if (player_) player_->KeyEscape();
}

} // namespace lumora
