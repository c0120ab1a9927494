// Finding out whether Somnia's windows could be shown, before Qt starts.
#include "screensaver/DisplayProbe.h"
#include "platform/PlatformTestEnv.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using lumora::test::ScopedEnv;
using lumora::test::TempDir;

namespace {

// A listening socket at path for the listener's lifetime.
class Listener {
public:
    // Creates a Unix stream socket, binds it to path (copied with room for the terminating zero
    // that the zeroed address provides) and listens. Ok reports whether both bind and listen
    // succeeded, so a test must check it before relying on the socket.
    explicit Listener(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 4) == 0;
    }
    ~Listener() { Close(); }
    // Closing leaves the bound socket file on disk, so a test can see a path that exists but
    // accepts no connection. Resetting fd_ stops the destructor from closing the descriptor a
    // second time.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool Ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

} // namespace

// LocalX11Socket maps a local display number to its X socket path and drops the screen part, so
// ":12.3" gives X12. A malformed or out-of-range local number gives an empty string, and a display
// with a host name gives nullopt.
TEST(DisplayProbe, LocalX11DisplaysNameTheirSocket) {
    const struct {
        const char* display;
        std::optional<std::string> socket;
    } cases[] = {
        {":0", "/tmp/.X11-unix/X0"},
        {":12.3", "/tmp/.X11-unix/X12"},
        {"unix:4", "/tmp/.X11-unix/X4"},
        {":", ""},
        {":x", ""},
        {":99999999", ""},
        {"localhost:0", std::nullopt},
        {"host.example:10.0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(somnia::LocalX11Socket(c.display), c.socket);
    }
}

TEST(DisplayProbe, OnlyAListeningSocketCounts) {
    TempDir dir;
    const std::string path = dir.File("display-0");
    EXPECT_FALSE(somnia::SocketAccepts(path)); // missing
    lumora::test::WriteFileBytes(dir.File("file"), {'x'});
    EXPECT_FALSE(somnia::SocketAccepts(dir.File("file")));
    Listener listener(path);
    ASSERT_TRUE(listener.Ok());
    EXPECT_TRUE(somnia::SocketAccepts(path));
    listener.Close(); // the socket file stays, nobody listens
    EXPECT_FALSE(somnia::SocketAccepts(path));
}

// An explicit QT_QPA_PLATFORM overrides the session. Offscreen and minimal never show, wayland
// checks only the Wayland socket, and xcb checks only DISPLAY. An unlisted platform such as vnc
// counts as showing. With no platform set, a remote X display counts without any probe.
TEST(DisplayProbe, ThePlatformAndTheSessionDecide) {
    TempDir dir;
    const std::string socket = dir.File("wayland-test");
    Listener listener(socket);
    ASSERT_TRUE(listener.Ok());
    // Derives a display number from 60000 to 64999 from the process id, so parallel runs pick
    // different numbers; the cases assume no X server serves it.
    const std::string unusedX = ":" + std::to_string(60000 + ::getpid() % 5000);
    const struct {
        std::optional<std::string> platform, wayland, x11;
        bool shows;
    } cases[] = {
        {std::nullopt, socket, std::nullopt, true},
        {std::nullopt, "wayland-test", std::nullopt, true}, // relative to XDG_RUNTIME_DIR
        {std::nullopt, dir.File("gone"), std::nullopt, false},
        {std::nullopt, std::nullopt, unusedX, false}, // a display nobody serves
        {std::nullopt, std::nullopt, "remote.example:0", true},
        {std::nullopt, std::nullopt, std::nullopt, false},
        {"offscreen", socket, std::nullopt, false},
        {"minimal", socket, std::nullopt, false},
        {"wayland", socket, unusedX, true},
        {"xcb", socket, unusedX, false},
        {"vnc", std::nullopt, std::nullopt, true},
    };
    // Set once for all cases, so the relative WAYLAND_DISPLAY "wayland-test" resolves to the
    // listener's socket inside dir.
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform.value_or("-") + " " + c.wayland.value_or("-") + " " +
                     c.x11.value_or("-"));
        // A nullopt value stands for an absent variable. All three objects go out of scope at the
        // end of each pass, so no case sees another case's environment.
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedEnv x11("DISPLAY", c.x11);
        EXPECT_EQ(somnia::CanShowWindows(), c.shows);
    }
}
