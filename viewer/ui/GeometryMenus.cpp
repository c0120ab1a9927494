// The geometry and compositing commands of the viewer: rotate, resize, crop,
// borders, text marks, colour reduction, red eye and masks.
#include "editing/ui/FXdlg.h"
#include "editing/ui/ResizeForm.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtDrawing.h"
#include "viewer/GeometryCommands.h"
#include "viewer/RecordedCommands.h"
#include "viewer/ui/PictureControl.h"
#include "viewer/ui/WebForm.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

namespace lumora {

// The commands receive pointers to drawing and filterDialog in BuildGeometryMenus, so those two
// members must live as long as commands does. Keeping all three in one object ties their lifetimes
// together.
struct TGeometryWindow {
    TGeometryWindow(TViewer& viewer, QWidget* window) : commands(viewer), filterDialog(window) {}
    TGeometryCommands commands;
    platform::QtDrawing drawing;
    TQtFilterDialogRunner filterDialog;
};

namespace {

// The submenu of menu called objectName, made with caption when missing.
QMenu* SubMenu(QMenu* menu, const char* objectName, const QString& caption) {
    // A submenu is matched by object name or by caption, and the first match is returned. A
    // submenu built elsewhere under the same caption is therefore reused rather than duplicated.
    for (QAction* a : menu->actions())
        if (a->menu() && (a->menu()->objectName() == objectName || a->menu()->title() == caption))
            return a->menu();
    // A submenu is made only when nothing matched. It gets the object name so that later calls
    // find it by name.
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(objectName);
    return sub;
}

} // namespace

void TWebForm::BuildGeometryMenus() {
    // geometry_ must exist before any lambda below runs, because zoomOnSelection and the aspect
    // menu's aboutToShow read geometry_->commands at call time.
    geometry_ = std::make_shared<TGeometryWindow>(*viewer_, this);
    TGeometryCommands& g = geometry_->commands;
    g.drawing = &geometry_->drawing;
    g.filterDialog = &geometry_->filterDialog;
    g.recorder = &RecordedCommands();
    g.askSize = [this](const TSizeDialogRequest& r) { return ExecuteResizeForm(this, r); };
    g.askValue = [this](const TValueDialogSetup& s) { return ExecuteValueForm(this, s); };
    // Returns false only when the font dialog is cancelled. Cancelling the colour dialog keeps the
    // old colour and still returns true.
    g.askFont = [this](platform::DrawFont& font, platform::DrawColor& color) {
        QFont start(QString::fromStdString(font.family));
        start.setPixelSize(font.pixelHeight);
        start.setBold(font.bold);
        start.setItalic(font.italic);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, start, this, "Font");
        if (!ok) return false;
        font.family = chosen.family().toStdString();
        font.bold = chosen.bold();
        font.italic = chosen.italic();
        font.underline = chosen.underline();
        // Pixel size wins. A point-sized font is converted at 96 per 72 and rounded, so 12 pt
        // gives 16.0 + 0.5, stored as 16, and 10 pt gives 13.33 + 0.5, stored as 13. If neither
        // size is positive, pixelHeight keeps its old value.
        if (chosen.pixelSize() > 0)
            font.pixelHeight = chosen.pixelSize();
        else if (chosen.pointSizeF() > 0)
            font.pixelHeight = int(chosen.pointSizeF() * 96 / 72 + 0.5);
        const QColor c =
            QColorDialog::getColor(QColor(color.red, color.green, color.blue), this, "Font color");
        // QColor components are 0..255, so the uint8_t casts lose nothing.
        if (c.isValid()) color = {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
        return true;
    };
    // On cancel this returns false and leaves color untouched.
    g.askColor = [this](platform::DrawColor& color) {
        const QColor c = QColorDialog::getColor(QColor(color.red, color.green, color.blue), this,
                                                "Outline color");
        if (!c.isValid()) return false;
        color = {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
        return true;
    };
    g.toClipboard = [](const TDibGraphic& p) { return platform::ImgToClipboard(p); };
    g.fromClipboard = [](TDibGraphic& p) { return platform::ImgFromClipboard(p); };
    g.clipboardHasPicture = [] { return platform::ClipboardHasImage(); };
    const uint32_t back = settings_.Viewer.BackColor;
    // Only values up to 0xFFFFFF are passed on. Anything larger, such as 0x80000005, becomes 0.
    g.background = back <= 0xFFFFFF ? back : 0;

    // Shift at the release of a selection zooms onto it.
    auto zoomOnSelection = [this] {
        // The region is computed against the current viewport size. When the commands return no
        // region, nothing changes.
        auto region = geometry_->commands.ZoomOnSelection(sky95_->viewport()->width(),
                                                          sky95_->viewport()->height());
        if (!region) return;
        // Fit-to-window is switched off before the explicit zoom is applied. Refresh runs before
        // scrolling so the scroll bars already have the new zoom's ranges; QScrollBar clamps
        // setValue to its range, so setting the values earlier could cut them down to the old
        // ranges.
        if (viewer_->Geometry().FitToWindow()) viewer_->ToggleFit();
        viewer_->ZoomTo(region->Zoom);
        Refresh();
        sky95_->horizontalScrollBar()->setValue(region->ScrollX);
        sky95_->verticalScrollBar()->setValue(region->ScrollY);
    };
    // The handler already installed is kept and runs first, so earlier listeners still see every
    // release.
    auto previous = sky95_->onSelectionDone;
    sky95_->onSelectionDone = [this, previous,
                               zoomOnSelection](const ViewGeometry::ReleaseResult& result) {
        if (previous) previous(result);
        // Zooming happens only when a selection was made and the release asked for a zoom.
        if (result.SelectionMade && result.ZoomToRegion) zoomOnSelection();
    };

    QMenu* image = TopMenu("mnuImage", "&Image");
    // c is the address of commands inside the object held by geometry_. Each action captures c by
    // value, so the actions rely on geometry_ keeping that object.
    TGeometryCommands* c = &g;
    // add captures locals by reference, which works because it is used only while this function
    // runs.
    auto add = [&](QMenu* menu, const char* name, const char* caption, std::function<void()> f,
                   const QKeySequence& key = {}) {
        return AddAction(menu, name, QString::fromUtf8(caption), std::move(f), key);
    };
    image->addSeparator();

    QMenu* rotate = SubMenu(image, "mnuRotate", "R&otate / Mirror");
    // The angle argument matches the caption in hundredths of a degree: 9000 is "90 deg." and
    // 27000 is "270 deg.".
    add(rotate, "mnuRotate90", "&90 deg.", [c] { c->Rotate(9000); });
    add(rotate, "mnuRotate270", "&270 deg.", [c] { c->Rotate(27000); });
    add(rotate, "mnuRotate1", "&Normal", [c] { c->Rotate(0); });
    add(rotate, "mnuRotateFine1", "&Fine", [c] { c->Rotate(-1); });
    rotate->addSeparator();
    add(rotate, "mnuMirrorVert1", "Mirror &Vertical", [c] { c->Mirror(true); });
    add(rotate, "mnuMirrorHorz1", "Mirror &Horizontal", [c] { c->Mirror(false); });

    QMenu* size = SubMenu(image, "mnuSize", "Si&ze");
    add(size, "mnuResize1", "&Interpolate (fast)", [c] { c->Resize(TSizeCommand::Resize); });
    add(size, "mnuResample1", "&Resample (smooth)", [c] { c->Resize(TSizeCommand::Resample); });
    QMenu* autoMenu = SubMenu(image, "mnuAuto", "A&uto");
    // The viewport size is read when the item is chosen, not when the menu is built.
    add(autoMenu, "mnuAutoDownsample", "Resi&ze", [this, c] {
        c->AutoResize({sky95_->viewport()->width(), sky95_->viewport()->height()});
    });

    QMenu* selection = SubMenu(image, "mnuSelection", "Se&lection");
    add(selection, "mnuCrop", "C&rop", [c] { c->Crop(); });
    add(selection, "mnuTrim1", "&Trim", [c] { c->Trim(); });
    QMenu* copy = SubMenu(selection, "mnuCopyTo1", "&Copy");
    add(copy, "mnuCopyMask", "&Selection", [c] { c->CopySelection(); });
    QMenu* paste = SubMenu(selection, "mnuPasteTo1", "&Paste");
    add(paste, "mnuPasteMask1", "&Selection", [c] { c->PasteSelection(); });
    // Holding Shift while choosing the item passes true.
    add(selection, "mnuRegion1", "&Mask",
        [c] { c->NumericSelection(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
    add(selection, "mnuSelectAll", "Select &all", [c] { c->NumericSelection(false, true); });
    // This is the same lambda the Shift-release handler uses, so the item and the mouse gesture
    // zoom identically.
    add(selection, "mnuZoomRegionClick", "Zoom &region", zoomOnSelection);
    add(image, "mnuRedEye1", "&Red Eye", [c] { c->RedEyeCommand(); });
    // The selection items follow the selection tool.
    auto selectionItems = [this] {
        const bool on = viewer_->Geometry().SelectionItemsEnabled();
        for (const char* name : {"mnuCrop", "mnuTrim1", "mnuCopyMask", "mnuPasteMask1",
                                 "mnuRedEye1", "mnuZoomRegionClick"})
            actions_.at(name)->setEnabled(on);
        actions_.at("mnuPasteMask1")->setEnabled(on && platform::ClipboardHasImage());
    };
    // Both menus are hooked because Red Eye sits directly in Image while Crop and the others sit
    // in Selection.
    connect(selection, &QMenu::aboutToShow, this, selectionItems);
    connect(image, &QMenu::aboutToShow, this, selectionItems);

    add(image, "mnuBorder1", "&Border", [c] { c->Border(); });
    QMenu* mark = SubMenu(image, "mnuTextMark", "Te&xt Mark");
    add(mark, "tmTopLeft1", "Top &left", [c] { c->TextMarkCommand(TTextMarkCorner::TopLeft); });
    add(mark, "tmTopRight1", "Top &right", [c] { c->TextMarkCommand(TTextMarkCorner::TopRight); });
    add(mark, "tmBottomLeft1", "&Bottom left",
        [c] { c->TextMarkCommand(TTextMarkCorner::BottomLeft); });
    add(mark, "tmBottomRight1", "Bottom ri&ght",
        [c] { c->TextMarkCommand(TTextMarkCorner::BottomRight); });
    mark->addSeparator();
    add(mark, "mnuChangeFont", "&Properties", [c] { c->ChangeFont(); });
    add(mark, "mnuOutlineColor", "&Outline color", [c] { c->OutlineColor(); });

    add(image, "mnuGray1", "Gra&y shades", [c] { c->Reduce(TReduceItem::GrayShades); });
    QMenu* reduce = SubMenu(image, "mnuReduceTo", "Re&duce to");
    add(reduce, "mnu8poster", "2&56 colors (poster)", [c] { c->Reduce(TReduceItem::Poster256); });
    add(reduce, "mnu8bpp1", "&256 colors", [c] { c->Reduce(TReduceItem::Colors256); });
    add(reduce, "mnu8gray", "256 grays (dither)", [c] { c->Reduce(TReduceItem::Gray256); });
    add(reduce, "mnu4poster", "1&6 colors (poster)", [c] { c->Reduce(TReduceItem::Poster16); });
    add(reduce, "mnu4bpp1", "&16 colors", [c] { c->Reduce(TReduceItem::Colors16); });
    add(reduce, "mnu1bpp1", "&B/W", [c] { c->Reduce(TReduceItem::BlackWhite); });

    QMenu* masks = SubMenu(image, "mnuMasks", "Mas&ks");
    add(masks, "mnuMaskShadows1", "&Shadows", [c] { c->Mask(TMaskKind::Shadows); });
    add(masks, "mnuMaskHighlights1", "&Highlights", [c] { c->Mask(TMaskKind::Highlights); });
    add(masks, "mnuMaskMidtones1", "&Midtones", [c] { c->Mask(TMaskKind::Midtones); });
    add(masks, "mnuMaskContrast1", "&Contrast", [c] { c->Mask(TMaskKind::Contrast); });
    add(masks, "mnuMaskGrayscale1", "&Grayscale", [c] { c->MaskGrayscaleCommand(); });
    masks->addSeparator();
    add(masks, "mnuMaskColors1", "Mask &Backcolors", [c] { c->ColorMask(false); });
    add(masks, "mnuMaskForeColors1", "Mask &Forecolors", [c] { c->ColorMask(true); });
    add(masks, "mnuReplaceForeground", "&HLS foreground", [c] { c->ReplaceHls(false); });
    add(masks, "mnuReplaceBackground", "HL&S background", [c] { c->ReplaceHls(true); });

    QMenu* aspect = SubMenu(image, "mnuAspectModes", "&View aspect");
    auto aspectItem = [&](const char* name, const char* caption, TAspectMode mode) {
        QAction* a = add(aspect, name, caption, [c, mode] { c->Aspect(mode); });
        // These items are only made checkable here. Which one shows a check is decided in
        // aboutToShow, not on click.
        a->setCheckable(true);
    };
    aspectItem("mnuAspect", " &1:1 Monitor", TAspectMode::Monitor);
    aspectItem("mnuAutoResample", " 1:1 &Best fit", TAspectMode::BestFit);
    aspectItem("mnuAspect43", " &4:3 TV", TAspectMode::Tv);
    aspectItem("mnuAspect73", " &7:3 Cinema", TAspectMode::Cinema);
    aspectItem("mnuAspect169", "16:&9 Wide", TAspectMode::Wide);
    aspect->addSeparator();
    QAction* half = add(aspect, "mnuScaleJPG", "&Half JPEG ", [c] { c->HalfJpeg(); });
    half->setCheckable(true);
    // Each aspect item is checked exactly when the command's current mode equals it, and Half JPEG
    // follows the viewer context's halfResolutionJpeg. The checks are recomputed each time the
    // menu opens.
    connect(aspect, &QMenu::aboutToShow, this, [this] {
        const TAspectMode mode = geometry_->commands.AspectMode();
        actions_.at("mnuAspect")->setChecked(mode == TAspectMode::Monitor);
        actions_.at("mnuAutoResample")->setChecked(mode == TAspectMode::BestFit);
        actions_.at("mnuAspect43")->setChecked(mode == TAspectMode::Tv);
        actions_.at("mnuAspect73")->setChecked(mode == TAspectMode::Cinema);
        actions_.at("mnuAspect169")->setChecked(mode == TAspectMode::Wide);
        actions_.at("mnuScaleJPG")->setChecked(viewer_->Context().state.halfResolutionJpeg);
    });
}

} // namespace lumora
