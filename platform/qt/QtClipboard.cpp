/*
 * Moves pictures between TDibGraphic and the Qt clipboard through QImage conversions, and refuses
 * null images in both directions.
 */
#include "platform/qt/QtClipboard.h"

#include "platform/qt/QtImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace lumora::platform {

bool ImgToClipboard(const TDibGraphic& dib) {
    QImage image = ToQImage(dib);
    if (image.isNull()) return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

bool ClipboardHasImage() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

bool ImgFromClipboard(TDibGraphic& dib) {
    // The MIME check comes first, so an empty or non-picture clipboard returns false before
    // image() is asked, leaving dib unchanged.
    if (!ClipboardHasImage()) return false;
    QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) return false;
    return FromQImage(image, dib);
}

} // namespace lumora::platform
