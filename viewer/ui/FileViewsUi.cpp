/*
 * Connects the viewer's file views to Qt widgets on the picture area. The constructor creates a
 * hidden read-only text editor and a media widget, then hands itself to TViewerFileViews as its
 * host. TViewerFileViews calls back here for the area size, the background colour and showing or
 * hiding the text pane. An event filter on the area and its viewport passes resizes on and turns
 * left-button releases into pause toggles while media is shown. The destructor clears the viewer's
 * pointer to the file views.
 */
#include "viewer/ui/FileViewsUi.h"

#include "viewer/ui/PictureControl.h"
#include "viewer/ui/WebForm.h"

#include "platform/qt/MediaModule.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTextEdit>

namespace lumora {

TFileViewsUi::TFileViewsUi(TWebForm& form) : form_(form) {
    TPix* area = form_.Picture();
    text_ = new QTextEdit(area);
    text_->setObjectName("TextView");
    text_->setReadOnly(true);
    text_->setFrameStyle(0);
    text_->hide();
    media_ = platform::MakeMedia(area);
    // Created last, because it is given *this and the media widget as its host, and both must
    // already exist.
    views_ = std::make_unique<TViewerFileViews>(*this, form_.prompts_, *media_,
                                                form_.Viewer().Settings().Viewer);
    // The filter sits on the area and its viewport: resizes are acted on only for the area itself,
    // and a release on either one can toggle the pause.
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
}

TFileViewsUi::~TFileViewsUi() {
    form_.Viewer().SetFileViews(nullptr);
}

ViewSize TFileViewsUi::Area() {
    return {form_.Picture()->width(), form_.Picture()->height()};
}

uint32_t TFileViewsUi::Background() {
    const QColor c = form_.Picture()->viewport()->palette().color(QPalette::Window);
    return MakeColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

void TFileViewsUi::ShowTextView(const TextPane& pane) {
    QPalette palette = text_->palette();
    // The pane colour is read as 0xRRGGBB; for 0x336699 that is red 0x33, green 0x66, blue 0x99,
    // and its lightness below 128 picks white text.
    const QColor back(int((pane.background >> 16) & 0xFF), int((pane.background >> 8) & 0xFF),
                      int(pane.background & 0xFF));
    palette.setColor(QPalette::Base, back);
    palette.setColor(QPalette::Text, back.lightness() < 128 ? Qt::white : Qt::black);
    text_->setPalette(palette);
    text_->setPlainText(QString::fromStdString(pane.text));
    text_->setGeometry(pane.rect.left, pane.rect.top, pane.rect.Width(), pane.rect.Height());
    text_->show();
    text_->raise();
}

void TFileViewsUi::HideTextView() {
    text_->hide();
    // Clearing drops the text, so a hidden pane keeps no stale contents.
    text_->clear();
}

bool TFileViewsUi::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == form_.Picture()) {
        views_->AreaChanged();
    } else if (event->type() == QEvent::MouseButtonRelease && !views_->MediaShown().empty() &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click on the picture area holds the media or lets it go on.
        views_->TogglePause();
        // Returning true consumes the release, so the picture area never sees that click.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumora
