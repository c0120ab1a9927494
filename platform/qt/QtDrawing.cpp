/*
 * Implements the Canvas drawing interface by painting with a QPainter directly into a 24-bit
 * raster's memory. OpenCanvas wraps the raster as a writable QImage view and hands it to QtCanvas.
 * For bottom-up rasters the canvas's painter flips its coordinates, so callers always draw in
 * top-down picture coordinates. Small converters turn the interface's colours, rectangles and
 * fonts into Qt types, and DrawEdge stacks two EdgeRing rings into 3-D frames. The constructor
 * starts an offscreen QGuiApplication when none is running.
 */
#include "platform/qt/QtDrawing.h"

#include "platform/qt/QtImage.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <stdexcept>

namespace lumora::platform {

namespace {

// Builds an opaque colour; no alpha is carried over.
QColor ToQColor(DrawColor c) {
    return QColor(c.red, c.green, c.blue);
}

// QRect takes a size, so the rectangle is given as its top-left corner plus DrawRect's own Width()
// and Height().
QRect ToQRect(const DrawRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

QFont ToQFont(const DrawFont& f) {
    QFont font;
    // An empty family keeps QFont's default family.
    if (!f.family.empty()) font.setFamily(QString::fromStdString(f.family));
    // A pixelHeight of zero or less is raised to 1, since QFont does not accept pixel sizes below
    // 1.
    font.setPixelSize(std::max(1, f.pixelHeight));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

// The four shades of 3-D frames.
const QColor Highlight(255, 255, 255);
const QColor Light(227, 227, 227);
const QColor Shadow(160, 160, 160);
const QColor DarkShadow(105, 105, 105);

// Paints a one-pixel ring just inside r. The top row and left column are painted first, then the
// bottom row and right column, so bottomRight wins at the top-right and bottom-left corners.
// QRect's bottom() and right() are the last pixels inside: a 4 x 3 rectangle at (0, 0) gets rows 0
// and 2 and columns 0 and 3.
void EdgeRing(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // Needed for DrawEdge's inner ring, which collapses to width 0 or less when the frame is 2
    // pixels wide or less.
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

// Owns the image view and a painter that stays open on it for the canvas's lifetime. image_ is
// declared before painter_, so the image exists when painting begins and painting ends before the
// image is destroyed.
class QtCanvas : public Canvas {
public:
    QtCanvas(QImage image, bool bottomUp) : image_(std::move(image)), painter_(&image_) {
        if (bottomUp) {
            // Picture row y lives in stored row height - 1 - y.
            painter_.translate(0, image_.height());
            // The flip maps pixel area [y, y + 1) onto [H - y - 1, H - y). With H = 100, picture
            // row 0 lands on stored row 99, which is why the translation is by H rather than H -
            // 1.
            painter_.scale(1, -1);
        }
    }

    void FillRect(const DrawRect& rect, DrawColor color) override {
        if (!rect.Empty()) painter_.fillRect(ToQRect(rect), ToQColor(color));
    }

    void FrameRect(const DrawRect& rect, DrawColor color) override {
        if (!rect.Empty()) EdgeRing(painter_, ToQRect(rect), ToQColor(color), ToQColor(color));
    }

    // Draws an outer ring and then a ring one pixel inside it. The styles differ only in which
    // shades go top-left and bottom-right. Raised and Bump put Light outside at top-left; Sunken
    // and Etched put Shadow there. Bump and Etched then swap the order of their inner ring's
    // shades relative to Raised and Sunken.
    void DrawEdge(const DrawRect& rect, EdgeStyle style) override {
        if (rect.Empty()) return;
        QRect outer = ToQRect(rect);
        QRect inner = outer.adjusted(1, 1, -1, -1);
        switch (style) {
        case EdgeStyle::Raised:
            EdgeRing(painter_, outer, Light, DarkShadow);
            EdgeRing(painter_, inner, Highlight, Shadow);
            break;
        case EdgeStyle::Sunken:
            EdgeRing(painter_, outer, Shadow, Highlight);
            EdgeRing(painter_, inner, DarkShadow, Light);
            break;
        case EdgeStyle::Bump:
            EdgeRing(painter_, outer, Light, DarkShadow);
            EdgeRing(painter_, inner, Shadow, Highlight);
            break;
        case EdgeStyle::Etched:
            EdgeRing(painter_, outer, Shadow, Highlight);
            EdgeRing(painter_, inner, Highlight, Shadow);
            break;
        }
    }

    // An opaque background fills the whole rectangle before the text. The text is a single line
    // placed by the alignment flags and clipped to the rectangle. save and restore keep the clip,
    // font and pen from reaching later calls.
    void DrawText(const DrawRect& rect, const std::string& text,
                  const TextOptions& options) override {
        if (rect.Empty()) return;
        QRect r = ToQRect(rect);
        if (options.opaque) painter_.fillRect(r, ToQColor(options.background));
        QFont font = ToQFont(options.font);
        QString s = QString::fromStdString(text);
        // Elides with the same font used for drawing, replacing the right end with an ellipsis so
        // the text fits r.width().
        if (options.ellipsis) s = QFontMetrics(font).elidedText(s, Qt::ElideRight, r.width());
        int flags = Qt::TextSingleLine;
        flags |= options.align == TextAlign::Left     ? Qt::AlignLeft
                 : options.align == TextAlign::Center ? Qt::AlignHCenter
                                                      : Qt::AlignRight;
        flags |= options.verticalCenter ? Qt::AlignVCenter : Qt::AlignTop;
        painter_.save();
        painter_.setClipRect(r);
        painter_.setFont(font);
        painter_.setPen(ToQColor(options.color));
        painter_.drawText(r, flags, s);
        painter_.restore();
    }

    // Uses the same ToQFont conversion as DrawText, so measured widths match drawn text;
    // horizontalAdvance is the pen advance, not the ink bounds.
    int TextWidth(const std::string& text, const DrawFont& font) override {
        return QFontMetrics(ToQFont(font)).horizontalAdvance(QString::fromStdString(text));
    }

    // The source is viewed in place, except for 4-bit sources, which are copied. DrawStoredRows
    // scales it into target and turns bottom-up sources the right way up, on top of this canvas's
    // own flip. Smoothing is on for every source except 24-bit ones.
    void StretchDraw(const RasterSurface& source, const DrawRect& target) override {
        if (target.Empty()) return;
        QImage stored = StoredRowsImage(source);
        // An invalid surface or an unsupported bit count gives a null view and draws nothing.
        if (stored.isNull()) return;
        painter_.save();
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, source.bitCount != 24);
        DrawStoredRows(painter_, QRectF(ToQRect(target)), stored, source.bottomUp);
        painter_.restore();
    }

private:
    QImage image_;
    QPainter painter_;
};

} // namespace

// QGuiApplication keeps references to argc and argv, so they have static storage to outlive it.
// The function-local static is created at most once per process and is never deleted.
QtDrawing::QtDrawing() {
    if (!QCoreApplication::instance()) {
        // Fonts need a GUI application; the offscreen platform needs no display.
        static int argc = 3;
        static char arg0[] = "lumora", arg1[] = "-platform", arg2[] = "offscreen";
        static char* argv[] = {arg0, arg1, arg2, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
}

std::unique_ptr<Canvas> QtDrawing::OpenCanvas(const RasterSurface& target) {
    // The canvas paints straight into target's pixel memory, so target must outlive the returned
    // canvas.
    QImage image = WritableStoredRowsImage(target);
    // A null view means the surface failed the layout checks or is not 24-bit.
    if (image.isNull()) throw std::invalid_argument("Drawing needs a 24-bit raster");
    return std::make_unique<QtCanvas>(std::move(image), target.bottomUp);
}

} // namespace lumora::platform
