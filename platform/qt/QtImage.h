// The raster (TDibGraphic, or a RasterSurface) seen as a QImage.
//
// StoredRows* images share the raster's memory with no copy: rows in the
// order they are stored, so a bottom-up raster appears upside down. Qt has no
// negative row stride, so drawing puts the picture the right way up with a
// flipping transform (DrawStoredRows) instead of copying. Measured with a
// 4000 x 3000 picture into 1280 x 800: fitted, the flipped draw costs what an
// unflipped one does (4.4 vs 4.3 ms nearest, 24 vs 21 ms smooth) where a
// flipped copy per draw costs 44 ms; unscaled, 4.1 vs 2.9 ms. 4-bit rasters have
// no Qt format and are converted to an 8-bit copy.
#pragma once

#include "image/DibGraphic.h"
#include "platform/Drawing.h"

#include <QImage>
#include <QRectF>

class QPainter;

namespace lumora::platform {

RasterSurface SurfaceOf(TDibGraphic& dib);

// Read-only view (or 8-bit copy for 4-bit rasters); null for an empty raster.
QImage StoredRowsImage(const RasterSurface& surface);
QImage StoredRowsImage(const TDibGraphic& dib);
// Writable view of a 24-bit surface (Format_BGR888); null for other formats.
QImage WritableStoredRowsImage(const RasterSurface& surface);

// Draws the part source (picture coordinates, top-down; empty: all) of the
// stored rows into target the right way up. bottomUp tells how stored is laid out.
void DrawStoredRows(QPainter& painter, const QRectF& target, const QImage& stored, bool bottomUp,
                    const QRectF& source = QRectF());

// Deep copy the right way up (for the clipboard and tests).
QImage ToQImage(const TDibGraphic& dib);
// Copies image into dib: 1-bit and 8-bit palette images keep their format and
// colours, everything else becomes 24-bit (transparent parts over white).
// Returns false for a null image; a picture past the size limits fails as
// NewImage does, before dib is changed.
bool FromQImage(const QImage& image, TDibGraphic& dib);

} // namespace lumora::platform
