/*
 * Keeps at most one override cursor per QtCursor: busy_ pairs each set with one restore, and the
 * destructor restores any cursor still set.
 */
#include "platform/qt/QtCursor.h"

#include <QApplication>

namespace lumora::platform {

QtCursor::~QtCursor() {
    SetBusy(false);
}

void QtCursor::SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace lumora::platform
