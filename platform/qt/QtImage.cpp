/*
 * Presents a raster's pixel memory as QImage objects and converts between TDibGraphic and QImage.
 * SurfaceOf describes a TDibGraphic as a RasterSurface. After Valid checks the layout,
 * StoredRowsImage wraps that memory in place for 1-, 8- and 24-bit rasters and copies 4-bit ones
 * into an 8-bit image. DrawStoredRows paints such a view the right way up with a flipping
 * transform, and ToQImage makes a flipped deep copy. FromQImage writes a QImage back, keeping 1-
 * and 8-bit palettes and otherwise producing 24-bit.
 */
#include "platform/qt/QtImage.h"

#include "image/ImageGuard.h"

#include <QPainter>

#include <cstring>

namespace lumora::platform {

namespace {

// Reads each palette entry as four bytes with blue first and red third, ignoring the fourth, and
// uses at most 256 entries. It then pads with black to the full index range: 2, 16 or 256 entries
// for 1-, 4- or 8-bit. An 8-bit raster with 20 entries therefore gets 236 black ones appended.
QList<QRgb> ColorTable(const RasterSurface& s) {
    QList<QRgb> table;
    int count = s.palette ? std::min(s.paletteCount, 256) : 0;
    table.reserve(count);
    for (int i = 0; i < count; ++i) {
        const uint8_t* q = s.palette + 4 * i;
        table.push_back(qRgb(q[2], q[1], q[0]));
    }
    // Indexes past the table show black rather than reading outside it.
    int needed = s.bitCount == 1 ? 2 : s.bitCount == 4 ? 16 : s.bitCount == 8 ? 256 : 0;
    while (table.size() < needed)
        table.push_back(qRgb(0, 0, 0));
    return table;
}

// Rows must be 4-byte aligned and wide enough for width x bitCount bits, computed in 64 bits to
// avoid overflow. At 24 bits, 100 pixels need 2400 bits (300 bytes, stride 300 passes), and 101
// pixels need 303 bytes, so stride 304.
bool Valid(const RasterSurface& s) {
    return s.bits && s.width > 0 && s.height > 0 && s.stride > 0 && s.stride % 4 == 0 &&
           int64_t(s.width) * s.bitCount <= int64_t(s.stride) * 8;
}

} // namespace

// An empty dib yields a default-constructed surface. Every surface made here is marked bottom-up.
RasterSurface SurfaceOf(TDibGraphic& dib) {
    RasterSurface s;
    if (dib.Empty()) return s;
    s.bits = dib.Bits();
    s.width = dib.Width();
    s.height = dib.Height();
    s.stride = dib.Stride();
    s.bitCount = dib.BitCount();
    if (dib.ImageFormat() != ifRGB24) {
        // Non-24-bit formats expose the palette as raw bytes for ColorTable, which reads four
        // bytes per entry.
        s.palette = reinterpret_cast<const uint8_t*>(dib.Palette().palPalEntry);
        s.paletteCount = dib.Palette().palNumEntries;
    }
    s.bottomUp = true;
    return s;
}

// The 1-, 8- and 24-bit cases wrap the raster's memory without copying, so the raster must outlive
// the image. The const pointer makes Qt copy the data rather than write into it if the image is
// modified. Format_Mono reads the most significant bit as the leftmost pixel.
QImage StoredRowsImage(const RasterSurface& s) {
    if (!Valid(s)) return {};
    const uchar* bits = s.bits;
    switch (s.bitCount) {
    case 24:
        return QImage(bits, s.width, s.height, s.stride, QImage::Format_BGR888);
    case 8: {
        QImage image(bits, s.width, s.height, s.stride, QImage::Format_Indexed8);
        image.setColorTable(ColorTable(s));
        return image;
    }
    case 1: {
        QImage image(bits, s.width, s.height, s.stride, QImage::Format_Mono);
        image.setColorTable(ColorTable(s));
        return image;
    }
    // Qt has no 4-bit format, so each row is unpacked into a new 8-bit image. The high nibble is
    // the left pixel: byte 0xA3 gives pixel 0 index 10 and pixel 1 index 3.
    case 4: {
        QImage image(s.width, s.height, QImage::Format_Indexed8);
        // Allocation failure gives a null image.
        if (image.isNull()) return {};
        image.setColorTable(ColorTable(s));
        for (int y = 0; y < s.height; ++y) {
            const uint8_t* from = s.bits + size_t(y) * size_t(s.stride);
            uchar* to = image.scanLine(y);
            for (int x = 0; x < s.width; ++x)
                to[x] = (x & 1) ? (from[x >> 1] & 0x0F) : (from[x >> 1] >> 4);
        }
        return image;
    }
    default:
        return {};
    }
}

QImage StoredRowsImage(const TDibGraphic& dib) {
    // SurfaceOf takes a non-const dib, but the view built here is read-only.
    return StoredRowsImage(SurfaceOf(const_cast<TDibGraphic&>(dib)));
}

QImage WritableStoredRowsImage(const RasterSurface& s) {
    if (!Valid(s) || s.bitCount != 24) return {};
    // Non-const bits make a writable view, so painting into it changes the raster itself.
    return QImage(s.bits, s.width, s.height, s.stride, QImage::Format_BGR888);
}

void DrawStoredRows(QPainter& painter, const QRectF& target, const QImage& stored, bool bottomUp,
                    const QRectF& source) {
    if (stored.isNull() || target.isEmpty()) return;
    // An empty source means the whole stored image.
    QRectF from = source.isEmpty() ? QRectF(stored.rect()) : source;
    if (!bottomUp) {
        // Top-down rows are already the right way up and need no transform.
        painter.drawImage(target, stored, from);
        return;
    }
    // Picture rows [y, y + h) are stored rows [H - y - h, H - y); the flip
    // maps the target rectangle onto itself upside down.
    QRectF storedFrom(from.x(), stored.height() - from.y() - from.height(), from.width(),
                      from.height());
    // save and restore keep the flip and the render hint from reaching the caller's painter.
    painter.save();
    // Unscaled, smoothing changes nothing but sends the flipped draw down
    // Qt's slow transformed path (about 4x slower at 1280 x 800).
    if (target.size() == from.size()) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Maps y to top + bottom - y, which flips target onto itself: with top 10 and height 20, y =
    // 10 goes to 30 and y = 30 to 10. With H = 100, picture rows 10 to 29 are stored rows 70 to
    // 89.
    painter.translate(0, target.top() + target.bottom());
    painter.scale(1, -1);
    painter.drawImage(target, stored, storedFrom);
    painter.restore();
}

QImage ToQImage(const TDibGraphic& dib) {
    // The copy is built from the stored rows, which SurfaceOf always marks bottom-up.
    QImage stored = StoredRowsImage(dib);
    if (stored.isNull()) return {};
    // mirrored(false, true) flips vertically into new memory independent of dib.
    return stored.mirrored(false, true); // deep copy, right way up
}

bool FromQImage(const QImage& source, TDibGraphic& dib) {
    if (source.isNull()) return false;
    const int w = source.width(), h = source.height();
    // Refuse before dib is touched, so a refused picture leaves it as it was.
    CheckImageSize(w, h, 24);
    auto paletteOf = [](const QImage& image) {
        TPalette pal{};
        const QList<QRgb> table = image.colorTable();
        // At least one entry is kept, so an empty table gives a single black entry (pal starts
        // zeroed); entries beyond 256 are dropped.
        pal.palNumEntries = uint16_t(std::clamp<qsizetype>(table.size(), 1, 256));
        for (int i = 0; i < pal.palNumEntries && i < table.size(); ++i) {
            pal.palPalEntry[i].rgbRed = uint8_t(qRed(table[i]));
            pal.palPalEntry[i].rgbGreen = uint8_t(qGreen(table[i]));
            pal.palPalEntry[i].rgbBlue = uint8_t(qBlue(table[i]));
        }
        return pal;
    };
    const QImage::Format format = source.format();
    // Both bit orders with exactly two colours are converted to most-significant-bit-first
    // Format_Mono, so rows can be copied as bytes. A 10-pixel row copies (10 + 7) / 8 = 2 bytes.
    if ((format == QImage::Format_Mono || format == QImage::Format_MonoLSB) &&
        source.colorCount() == 2) {
        QImage mono = source.convertToFormat(QImage::Format_Mono);
        TPalette pal = paletteOf(mono);
        dib.NewImage(w, h, ifBW, &pal);
        size_t rowBytes = size_t((w + 7) / 8);
        for (int y = 0; y < h; ++y)
            std::memcpy(dib.ScanLine(y), mono.constScanLine(y), rowBytes);
        return true;
    }
    // An indexed image with a non-empty table keeps its indexes. Any index at or past the palette
    // size becomes 0: with 20 colours, index 25 turns into 0.
    if (format == QImage::Format_Indexed8 && source.colorCount() > 0) {
        TPalette pal = paletteOf(source);
        dib.NewImage(w, h, ifColor8, &pal);
        for (int y = 0; y < h; ++y) {
            uint8_t* to = dib.ScanLine(y);
            std::memcpy(to, source.constScanLine(y), size_t(w));
            // Indexes past the table would point at nothing.
            for (int x = 0; x < w; ++x)
                if (to[x] >= pal.palNumEntries) to[x] = 0;
        }
        return true;
    }
    QImage rgb;
    // Transparent images are painted over a white BGR888 image, so partly transparent pixels blend
    // with white.
    if (source.hasAlphaChannel()) {
        QImage flat(w, h, QImage::Format_BGR888);
        if (flat.isNull()) return false;
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, source);
        painter.end();
        rgb = std::move(flat);
    } else {
        rgb = source.convertToFormat(QImage::Format_BGR888);
    }
    // Either path can fail to allocate and give a null image, which is reported as false.
    if (rgb.isNull()) return false;
    dib.NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y)
        std::memcpy(dib.ScanLine(y), rgb.constScanLine(y), size_t(w) * 3);
    return true;
}

} // namespace lumora::platform
