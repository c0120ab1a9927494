// The viewer window's side of the views of audio, video and text files
// (TViewerFileViews): the text pane and the video over the picture area.
#pragma once

#include "slideshow/ViewerFileViews.h"

#include <QObject>

#include <memory>

class QTextEdit;

namespace lumora {

class TWebForm;

class TFileViewsUi : public QObject, public FileViewHost {
public:
    explicit TFileViewsUi(TWebForm& form);
    ~TFileViewsUi() override;

    TViewerFileViews& Views() { return *views_; }
    platform::Media& Media() { return *media_; }
    QTextEdit* TextView() const { return text_; }

    // FileViewHost
    ViewSize Area() override;
    uint32_t Background() override;
    void ShowTextView(const TextPane& pane) override;
    void HideTextView() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWebForm& form_;
    QTextEdit* text_ = nullptr;
    std::unique_ptr<platform::Media> media_;
    std::unique_ptr<TViewerFileViews> views_;
};

} // namespace lumora
