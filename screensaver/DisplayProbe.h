// Whether Somnia can show a message box or its dialog: Qt ends a program that
// cannot reach its display, and a window on a screenless platform would wait
// unseen, so both are found out before Qt starts.
#pragma once

#include <optional>
#include <string>

namespace somnia {

// True when a display of this session accepts a connection: the Wayland
// socket ($WAYLAND_DISPLAY, relative to $XDG_RUNTIME_DIR unless absolute) or
// the local X11 socket of $DISPLAY. QT_QPA_PLATFORM narrows the choice:
// offscreen and minimal show nothing, xcb and wayland probe only their own
// display, and any other platform is trusted. A network X display is trusted.
bool CanShowWindows();

// The socket of a local X11 display (":0", ":1.0", "unix:2") -
// "/tmp/.X11-unix/X0" - or nullopt for a network display ("host:0").
// A local display name without a number gives "".
std::optional<std::string> LocalX11Socket(const std::string& display);

// Whether a listening stream socket is at path (abstract: in Linux's abstract
// namespace, as X servers also listen).
bool SocketAccepts(const std::string& path, bool abstract = false);

} // namespace somnia
