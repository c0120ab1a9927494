#include "viewer/ui/PictureControl.h"

#include "image/ImageOps.h"
#include "platform/qt/QtImage.h"
#include "viewer/ViewCopy.h"
#include "viewer/Viewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// Above this many display pixels no scaled copy of the whole picture is
// kept; the visible part is drawn straight from the raster instead.
constexpr int64_t MaxScaledCopyPixels = MaxViewCopyPixels;

} // namespace

TPix::TPix(TViewer& viewer, QWidget* parent) : QAbstractScrollArea(parent), viewer_(viewer) {
    setObjectName("Sky95");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TPix::SetBackground(QColor color) {
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    viewport()->setPalette(p);
    setPalette(p);
    setAutoFillBackground(true);
    viewport()->update();
}

ViewArea TPix::Area() const {
    ViewArea area;
    area.ClientWidth = width();
    area.ClientHeight = height();
    area.ScrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return area;
}

void TPix::PictureChanged() {
    scaledVersion_ = UINT64_MAX;
    scaled_ = QImage();
}

void TPix::Relayout() {
    const ViewLayout& layout = viewer_.Geometry().Layout(Area(), viewer_.ShownSize(),
                                                         viewer_.Context().state.slideshowRunning);
    // The scroll box is cut to whole magnified pixels at 200 % and more.
    const ViewArea area = Area();
    setViewportMargins(0, 0, std::max(area.ClientWidth - layout.Box.Width, 0),
                       std::max(area.ClientHeight - layout.Box.Height, 0));
    ApplyScrollBars(layout);
    UpdateCursor();
    viewport()->update();
}

void TPix::ApplyScrollBars(const ViewLayout& layout) {
    applying_ = true;
    const bool h = layout.ScrollBars && layout.HorizontalBar;
    const bool v = layout.ScrollBars && layout.VerticalBar;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int step = std::max(viewer_.Geometry().ZoomFactor(), 1);
    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    hb->setRange(0, h ? std::max(layout.Range.Width - layout.Visible.Width, 0) : 0);
    hb->setPageStep(std::max(layout.Visible.Width, 1));
    hb->setSingleStep(16 * step);
    vb->setRange(0, v ? std::max(layout.Range.Height - layout.Visible.Height, 0) : 0);
    vb->setPageStep(std::max(layout.Visible.Height, 1));
    vb->setSingleStep(16 * step);
    // The vertical position first, as the hand tool does.
    vb->setValue(layout.Position.Y);
    hb->setValue(layout.Position.X);
    applying_ = false;
}

void TPix::scrollContentsBy(int, int) {
    if (!applying_)
        viewer_.Geometry().SetScrollPosition(
            {horizontalScrollBar()->value(), verticalScrollBar()->value()});
    viewport()->update();
}

void TPix::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (onAreaChanged) onAreaChanged();
    Relayout();
}

QRect TPix::PictureRect() const {
    const ViewLayout& l = viewer_.Geometry().Current();
    return {l.Origin.X - l.Position.X, l.Origin.Y - l.Position.Y, l.Display.Width,
            l.Display.Height};
}

ViewPoint TPix::ToControl(QPoint p) const {
    const ViewLayout& l = viewer_.Geometry().Current();
    return {p.x() - l.Origin.X + l.Position.X, p.y() - l.Origin.Y + l.Position.Y};
}

QPoint TPix::ToViewport(ViewPoint p) const {
    const ViewLayout& l = viewer_.Geometry().Current();
    return {p.X + l.Origin.X - l.Position.X, p.Y + l.Origin.Y - l.Position.Y};
}

const QImage* TPix::ScaledCopy(const ViewLayout& layout) {
    const TDibGraphic& image = viewer_.Document().Image();
    const uint64_t version = viewer_.Document().ImageVersion;
    if (version == scaledVersion_ && layout.Display == scaledSize_ && !scaled_.isNull())
        return &scaled_;
    const int w = layout.Display.Width, h = layout.Display.Height;
    if (int64_t(w) * h > MaxScaledCopyPixels) return nullptr;
    // At real size the rows are drawn as they are stored.
    if (w == image.Width() && h == image.Height()) return nullptr;
    // The copy is kept in the screen's own pixel format, the right way up,
    // so every paint is a plain copy of the visible part.
    QImage scaled;
    if (const TViewCopy* copy = FittedCopy(image, version, w, h, viewer_.Document().ViewCopy)) {
        // The document's reduced copy (made beside an editing command, or
        // now), shared rather than copied.
        scaled = QImage(copy->Pixels.data(), w, h, copy->Stride(), QImage::Format_RGB32);
    } else {
        const QImage stored = platform::StoredRowsImage(image);
        if (stored.isNull()) return nullptr;
        // Enlarged pictures keep sharp pixels; reduced ones are smoothed. The
        // stored rows are scaled first and turned the right way up afterwards,
        // so only the scaled size is ever copied.
        QImage sized;
        std::unique_ptr<TDibGraphic> reduced;
        if (w >= image.Width()) {
            sized = stored.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        } else {
            // Reduced by area averaging straight from the raster: Qt's smooth
            // scaling would first convert the whole picture to 32 bits.
            reduced = ScaleImage(image, w, h, sfSmooth);
            sized = platform::StoredRowsImage(*reduced);
        }
        scaled = sized.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
    }
    scaled_ = std::move(scaled);
    scaledVersion_ = version;
    scaledSize_ = layout.Display;
    ++scaledCopies_;
    return &scaled_;
}

void TPix::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty()) {
        // Rather than a blank area: why the file asked for is not shown.
        const std::string note = viewer_.EmptyViewText();
        if (!note.empty())
            painter.drawText(viewport()->rect().adjusted(16, 16, -16, -16),
                             Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(note));
        return;
    }
    const ViewLayout& layout = viewer_.Geometry().Current();
    if (layout.Display.Width <= 0 || layout.Display.Height <= 0) return;
    const QRect target = PictureRect();
    const QRect dirty = event->rect().intersected(target);
    if (dirty.isEmpty()) {
        DrawSelection(painter);
        return;
    }
    if (const QImage* copy = ScaledCopy(layout)) {
        painter.drawImage(dirty, *copy, dirty.translated(-target.topLeft()));
    } else {
        // Only the visible part: the picture pixels under the dirty rectangle.
        const double sx = double(image.Width()) / layout.Display.Width;
        const double sy = double(image.Height()) / layout.Display.Height;
        const QRect d = dirty.translated(-target.topLeft());
        const int x0 = std::max(int(std::floor(d.left() * sx)), 0);
        const int y0 = std::max(int(std::floor(d.top() * sy)), 0);
        const int x1 = std::min(int(std::ceil((d.right() + 1) * sx)), image.Width());
        const int y1 = std::min(int(std::ceil((d.bottom() + 1) * sy)), image.Height());
        if (x1 > x0 && y1 > y0) {
            const QRectF source(x0, y0, x1 - x0, y1 - y0);
            const QRectF to(target.left() + x0 / sx, target.top() + y0 / sy, (x1 - x0) / sx,
                            (y1 - y0) / sy);
            painter.setClipRect(dirty);
            platform::DrawStoredRows(painter, to, platform::StoredRowsImage(image), true, source);
            painter.setClipping(false);
        }
    }
    DrawSelection(painter);
    if (onPicturePainted) onPicturePainted();
}

void TPix::DrawSelection(QPainter& painter) {
    const DisplayRect& s = viewer_.Geometry().Selection();
    if (s.Empty() || viewer_.Geometry().Tool() != MouseTool::Select) return;
    const QPoint a = ToViewport({s.Left, s.Top});
    const QPoint b = ToViewport({s.Right, s.Bottom});
    const QRect r(a, b - QPoint(1, 1));
    painter.save();
    // A light veil over the chosen part, a dark outline and a dashed light
    // one over it: visible on any picture.
    painter.fillRect(r, QColor(255, 255, 255, 48));
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.drawRect(r);
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.drawRect(r);
    painter.restore();
}

void TPix::UpdateCursor() {
    ViewGeometry& g = viewer_.Geometry();
    if (g.Tool() == MouseTool::Select)
        viewport()->setCursor(Qt::CrossCursor);
    else if (g.Current().HandCursor)
        viewport()->setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

void TPix::mousePressEvent(QMouseEvent* event) {
    const TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty()) return;
    const MouseButton button =
        event->button() == Qt::LeftButton ? MouseButton::Left : MouseButton::Right;
    viewer_.Geometry().MouseDown(button, ToControl(event->position().toPoint()),
                                 viewer_.Document().ImageDepth);
    if (button == MouseButton::Left) {
        dragging_ = true;
        UpdateCursor();
        viewport()->update();
    }
}

void TPix::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    ViewGeometry& g = viewer_.Geometry();
    const bool left = event->buttons() & Qt::LeftButton;
    auto position =
        g.MouseMove(ToControl(event->position().toPoint()), left, viewer_.Document().ImageDepth);
    if (position) {
        applying_ = true;
        verticalScrollBar()->setValue(position->Y);
        horizontalScrollBar()->setValue(position->X);
        applying_ = false;
    }
    viewport()->update();
}

void TPix::mouseReleaseEvent(QMouseEvent* event) {
    const MouseButton button =
        event->button() == Qt::LeftButton ? MouseButton::Left : MouseButton::Right;
    const auto result = viewer_.Geometry().MouseUp(button, event->modifiers() & Qt::ShiftModifier,
                                                   viewer_.PictureSize());
    if (button == MouseButton::Left) {
        dragging_ = false;
        UpdateCursor();
        viewport()->update();
        if (viewer_.Geometry().Tool() == MouseTool::Select && onSelectionDone)
            onSelectionDone(result);
    }
}

void TPix::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One step per notch; touchpads send many small deltas.
    wheelDelta_ += event->angleDelta().y();
    event->accept();
    if (std::abs(wheelDelta_) < QWheelEvent::DefaultDeltasPerStep) return;
    const bool in = wheelDelta_ > 0;
    wheelDelta_ = 0;
    if (onWheelZoom && !viewer_.Document().Image().Empty())
        onWheelZoom(in, event->position().toPoint());
}

} // namespace lumora
