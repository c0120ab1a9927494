/*
 * Decides whether windows can be shown. QT_QPA_PLATFORM is honoured when set; otherwise the code
 * probes whether a Wayland or X11 server accepts connections on its local Unix socket.
 * SocketAccepts makes one nonblocking connect and closes it again, and LocalX11Socket maps a
 * DISPLAY value to a socket path.
 */
#include "screensaver/DisplayProbe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace somnia {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool WaylandReachable() {
    const std::string display = Env("WAYLAND_DISPLAY");
    if (display.empty()) return false;
    // An absolute WAYLAND_DISPLAY is the socket path itself; any other value is looked up in
    // XDG_RUNTIME_DIR.
    if (display[0] == '/') return SocketAccepts(display);
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    return !runtime.empty() && SocketAccepts(runtime + "/" + display);
}

bool X11Reachable() {
    const std::string display = Env("DISPLAY");
    if (display.empty()) return false;
    const auto socket = LocalX11Socket(display);
    // nullopt means a display that is not local, taken as reachable without a probe; an empty path
    // means an unparsable local display. The path is tried as a file, then in the abstract
    // namespace.
    if (!socket) return true;
    return !socket->empty() && (SocketAccepts(*socket) || SocketAccepts(*socket, true));
}

} // namespace

// Examples: ":0.1" gives "/tmp/.X11-unix/X0", "unix:12" gives ".../X12", "host:0" gives nullopt,
// and ":abc" gives "".
std::optional<std::string> LocalX11Socket(const std::string& display) {
    std::string rest;
    if (display.rfind("unix:", 0) == 0)
        rest = display.substr(5);
    else if (!display.empty() && display[0] == ':')
        rest = display.substr(1);
    else
        return std::nullopt;
    const std::string number = rest.substr(0, rest.find('.'));
    if (number.empty() || number.size() > 6 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return std::string();
    return "/tmp/.X11-unix/X" + number;
}

bool SocketAccepts(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract address starts with a NUL and counts no terminator; a file path's length
    // includes its terminating NUL.
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int result;
    while ((result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length)) != 0 &&
           errno == EINTR) {
    }
    // A full backlog still means a server is there.
    const bool accepts = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return accepts;
}

bool CanShowWindows() {
    const std::string platform = Env("QT_QPA_PLATFORM");
    // Prefix matches, so values with options such as "xcb:..." are accepted. Any other non-empty
    // platform is assumed to work without a probe.
    if (platform.rfind("offscreen", 0) == 0 || platform.rfind("minimal", 0) == 0) return false;
    if (platform.rfind("xcb", 0) == 0) return X11Reachable();
    if (platform.rfind("wayland", 0) == 0) return WaylandReachable();
    if (!platform.empty()) return true;
    return WaylandReachable() || X11Reachable();
}

} // namespace somnia
