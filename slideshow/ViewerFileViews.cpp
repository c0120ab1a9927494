/*
 * Carries out the viewer's non-picture file views through FileViewHost: PlayMedia opens and places
 * media over the picture area, ShowText reads a text slide into a pane, DrawVector only warns. One
 * view is shown at a time: PlayMedia and a successful read call Close first, which stops whatever
 * is shown and clears the state. AreaChanged re-places the current view from the saved pane and
 * video size.
 */
#include "slideshow/ViewerFileViews.h"

#include "slideshow/TextSlide.h"
#include "viewer/PathParts.h"

#include <exception>

namespace lumora {

platform::MediaRect TViewerFileViews::PlaceInArea() const {
    // Sound gets an empty rect; video is placed by PlaceVideo from its size, the area and the
    // auto-size setting.
    if (!size_.IsVideo()) return {};
    SlideLook look;
    look.script = false;
    return PlaceVideo({size_.width, size_.height}, look, host_.Area(), settings_.AutoSizeVideo);
}

bool TViewerFileViews::PlayMedia(const std::string& path) {
    // Closing first means a failed open also ends the previous view.
    Close();
    const auto size = media_.Open(path);
    if (!size) {
        const std::string why = media_.LastError();
        prompts_.Error("Cannot play " + FileNameOf(path) + (why.empty() ? "" : "\n" + why));
        return false;
    }
    size_ = *size;
    rect_ = PlaceInArea();
    mediaPath_ = path;
    // Looping follows the auto-play option.
    media_.SetLooping(settings_.MediaAutoPlay);
    media_.Play(rect_);
    // Without "Auto Play" the video waits on its first frame for Space or a click.
    paused_ = !settings_.MediaAutoPlay;
    if (paused_) media_.SetPaused(true);
    return true;
}

void TViewerFileViews::ShowText(const std::string& path) {
    TextPane pane;
    try {
        // Reading happens before Close, so a file that fails leaves the current view shown;
        // paragraphs are joined with '\n'.
        for (const std::string& paragraph : ReadTextSlide(path).paragraphs)
            pane.text += (pane.text.empty() ? "" : "\n") + paragraph;
    } catch (const std::exception& e) {
        prompts_.Error("Cannot show " + FileNameOf(path) + "\n" + e.what());
        return;
    }
    Close();
    const ViewSize area = host_.Area();
    pane.rect = {0, 0, area.Width, area.Height};
    pane.background = host_.Background();
    pane.path = path;
    host_.ShowTextView(pane);
    textPath_ = path;
    // Kept so AreaChanged can show the pane again at a new size.
    pane_ = std::move(pane);
}

void TViewerFileViews::DrawVector(const std::string& path) {
    prompts_.Warning("Cannot show " + FileNameOf(path) + "\n" + VectorUnsupportedText);
}

void TViewerFileViews::Close() {
    if (!mediaPath_.empty()) media_.Stop();
    if (!textPath_.empty()) host_.HideTextView();
    mediaPath_.clear();
    textPath_.clear();
    size_ = {};
    rect_ = {};
    paused_ = false;
}

bool TViewerFileViews::TogglePause() {
    if (mediaPath_.empty()) return false;
    paused_ = !paused_;
    media_.SetPaused(paused_);
    return true;
}

void TViewerFileViews::AreaChanged() {
    if (!textPath_.empty()) {
        const ViewSize area = host_.Area();
        pane_.rect = {0, 0, area.Width, area.Height};
        host_.ShowTextView(pane_);
    }
    if (!size_.IsVideo()) return;
    rect_ = PlaceInArea();
    media_.Place(rect_);
}

} // namespace lumora
