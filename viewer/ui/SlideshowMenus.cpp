// The slideshow commands of the viewer.
#include "viewer/ui/ShowWindow.h"
#include "viewer/ui/WebForm.h"

#include <QAction>
#include <QMenu>

namespace lumora {

// The TSlideshowUi is created before the viewer hooks are set, because they call into it. The
// lambdas hold a raw pointer to it, which is valid for as long as slideshow_ keeps the object.
void TWebForm::BuildSlideshowMenus() {
    slideshow_ = std::make_unique<TSlideshowUi>(*this);
    TSlideshowUi* show = slideshow_.get();
    // Scripts opened by any route (open, drag and drop, the command line) play.
    viewer_->playScript = [show](const std::string& path) { show->PlayScript(path); };
    viewer_->runSlideshow = [show] { show->RunList(); };
    // Slideshow, &Run, the R key and Instant slideshow all start the show through the bookmark
    // list's Run, not through TSlideshowUi directly.
    auto run = [this] { viewer_->Bookmarks().Run(); };

    bookmarksMenu_->addSeparator();
    QAction* slideshow = AddAction(bookmarksMenu_, "mnuSlideshow", "Slideshow", run);
    QAction* runItem = AddAction(bookmarksMenu_, "mnuRun", "&Run", run, QKeySequence("Ctrl+R"));
    // The enabled states come from the bookmark list each time the menu opens. This runs alongside
    // the Sort handler that BuildMenus connects to the same menu.
    connect(bookmarksMenu_, &QMenu::aboutToShow, this, [this, slideshow, runItem] {
        const BookmarksMenuState state = viewer_->Bookmarks().BookmarksMenuDropDown();
        slideshow->setEnabled(state.slideshow);
        runItem->setEnabled(state.run);
    });
    // The key R alone, and the tool button.
    AddAction(nullptr, "keyRun", "Run slideshow", run, QKeySequence(Qt::Key_R));
    // With no menu, the action lives only on the window; BuildBars later fetches it by name for
    // the Slideshow tool button.
    QAction* instant = AddAction(nullptr, "mnuInstantSlideshow", "Instant slideshow", run);
    instant->setIconText("Slideshow");
    instant->setToolTip("Instant slideshow");

    QMenu* menu = TopMenu("mnuSlideshowMenu", "Slide&show");
    AddAction(menu, "mnuSelectScript", "Select SSQ &script...", [show] { show->SelectScript(); });
    AddAction(menu, "mnuSelectEffects", "Transition &effects...",
              [show] { show->ChooseEffects(); });
}

} // namespace lumora
