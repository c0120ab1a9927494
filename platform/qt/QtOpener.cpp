/*
 * Hands the already percent-encoded address to QDesktopServices and reports whether the desktop
 * opened it.
 */
#include "platform/qt/QtOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace lumora::platform {

bool QtOpener::OpenUrl(const std::string& url) {
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url)));
}

} // namespace lumora::platform
