// One QApplication for the whole test program, and a way to act on the modal
// window a call is about to show.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace lumora::test {

// Runs action on the next modal window that shows up (polling the event loop
// while the caller's exec() runs). Gives up after about two seconds, closing
// whatever modal window is there so a test cannot hang.
void WhenModal(std::function<void(QWidget*)> action);

// Clicks the child button called name of window.
void ClickChild(QWidget* window, const char* name);

} // namespace lumora::test
