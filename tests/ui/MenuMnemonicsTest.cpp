// Access keys in the viewer's menus: within one menu (and along the menu bar)
// each key should lead to one entry. Captions that must stay as they are may
// share a key; those clashes are listed here, and any other clash fails.
#include "viewer/ui/WebForm.h"

#include "UiTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace lumora;

namespace {

// The access key of a caption: the character after a single "&", lower case;
// 0 when there is none.
QChar AccessKey(const QString& caption) {
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QChar();
}

// "menu: key: caption | caption" for every key that leads to more than one
// entry of a menu, through every submenu.
void CollectClashes(const QString& where, const QList<QAction*>& actions,
                    std::set<std::string>& clashes) {
    std::map<QChar, QStringList> byKey;
    for (QAction* a : actions) {
        if (a->isSeparator() || a->text().isEmpty()) continue;
        const QChar key = AccessKey(a->text());
        if (!key.isNull()) byKey[key] << a->text();
        if (QMenu* sub = a->menu())
            CollectClashes(where + " > " + sub->title(), sub->actions(), clashes);
    }
    for (const auto& [key, captions] : byKey)
        if (captions.size() > 1)
            clashes.insert((where + ": " + key + ": " + captions.join(" | ")).toStdString());
}

} // namespace

TEST(MenuMnemonics, OnlyTheListedCaptionsShareAnAccessKey) {
    test::ViewerWindow w;
    // Asking for an editing command builds the late menus, as the first paint does.
    ASSERT_NE(w.form->Action("mnuAutoContrast"), nullptr);
    std::set<std::string> clashes;
    CollectClashes("menu bar", w.form->menuBar()->actions(), clashes);

    // Captions that come as they are and share a key in their menu.
    const std::set<std::string> allowed = {
        "menu bar > &Bookmarks: l: &Last | &Load",
        "menu bar > &Bookmarks: r: &Recycle | &Run",
        "menu bar > &Image > A&uto: c: Auto&Contrast | &Clean",
        "menu bar > &Image > A&uto: s: Auto&Saturate | &Sharpen",
        "menu bar > &Image > E&ffects: a: &Airbrush | &Artifacts",
        "menu bar > &Image > Mas&ks: h: &Highlights | &HLS foreground",
        "menu bar > &Image > Mas&ks: s: &Shadows | HL&S background",
        "menu bar > &Image > Se&lection: r: C&rop | Zoom &region",
        "menu bar > &Image: y: Anal&yze | Gra&y shades",
        "menu bar > &View: s: &Select tool | &Status bar",
        "menu bar > &View: w: Fit to &window | &Window",
    };
    std::vector<std::string> unexpected;
    for (const std::string& clash : clashes)
        if (!allowed.count(clash)) unexpected.push_back(clash);
    for (const std::string& clash : unexpected)
        ADD_FAILURE() << clash;
    // A listed clash that is gone should leave the list.
    for (const std::string& clash : allowed)
        EXPECT_TRUE(clashes.count(clash)) << "no longer a clash: " << clash;
}
