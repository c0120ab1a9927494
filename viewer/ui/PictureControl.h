// The viewer's picture control: the scroll box and the picture in it. It
// draws the viewer image where the view geometry puts it (fitted and centred,
// or magnified with scroll bars), scrolls with the hand tool, draws the
// selection rectangle of the select tool, and hands mouse input to the
// geometry. It decides nothing about sizes itself.
#pragma once

#include "viewer/ViewGeometry.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <functional>

namespace lumora {

class TViewer;

class TPix : public QAbstractScrollArea {
public:
    explicit TPix(TViewer& viewer, QWidget* parent = nullptr);

    // Lays the picture out again for the current mode and control size.
    void Relayout();
    // The viewer image was replaced or changed: drop the scaled copy.
    void PictureChanged();
    void SetBackground(QColor color);

    // The picture area this control offers (its own size).
    ViewArea Area() const;

    // Called after a paint that showed a picture.
    std::function<void()> onPicturePainted;
    // Called when the control's size changed (the picture area).
    std::function<void()> onAreaChanged;
    // Called after the select tool finished a drag.
    std::function<void(const ViewGeometry::ReleaseResult&)> onSelectionDone;
    // Ctrl+wheel: zoom in or out around the pointer (viewport coordinates).
    std::function<void(bool in, QPoint pointer)> onWheelZoom;

    // The rectangle (viewport coordinates) the picture occupies.
    QRect PictureRect() const;
    // How many scaled copies were made since start (for tests of the cache).
    int ScaledCopies() const { return scaledCopies_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Viewport point to picture-control (display) coordinates and back.
    ViewPoint ToControl(QPoint p) const;
    QPoint ToViewport(ViewPoint p) const;
    void ApplyScrollBars(const ViewLayout& layout);
    void UpdateCursor();
    const QImage* ScaledCopy(const ViewLayout& layout);
    void DrawSelection(QPainter& painter);

    TViewer& viewer_;
    bool applying_ = false; // scroll bar values being set from the layout
    bool dragging_ = false;
    // The scaled copy and what it was made for.
    QImage scaled_;
    uint64_t scaledVersion_ = UINT64_MAX;
    ViewSize scaledSize_;
    int scaledCopies_ = 0;
    int wheelDelta_ = 0;
};

} // namespace lumora
