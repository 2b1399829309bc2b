#pragma once

#include <memory>
#include <string>

namespace testsupport {

// What a test program needs besides an X server of its own.
struct PrivateDisplayOptions {
    // Xvfb's screen 0: width x height x depth.
    std::string screen = "1280x800x24";
    // The renderer's share group and surface format, set up as the programs do (before the application).
    bool gpuShareGroup = false;
    // openbox, for tests that stack, frame or activate windows.
    bool windowManager = false;
    // A dbus-daemon of the program's own (DBUS_SESSION_BUS_ADDRESS points at it).
    bool sessionBus = false;
    // The screen kept in a framebuffer file of a temporary folder (Xvfb -fbdir), named by
    // NIMBREL_TEST_XVFB_FRAMEBUFFER (tests/support/XvfbFramebuffer.h reads it).
    bool framebufferFile = false;
};

// The kind of Qt application the tests run in.
enum class TestApplication { none, gui, widgets };

// An X server of the program's own (Xvfb, Mesa's OpenGL), so that windows, pointer, focus and monitor
// changes of tests running beside it never meet; DISPLAY and QT_QPA_PLATFORM point at it. Everything it
// started ends with it.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const PrivateDisplayOptions& options = {});
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Empty when everything asked for runs; what did not start otherwise.
    const std::string& failure() const { return failure_; }
    // ":N", or empty when the server did not start.
    const std::string& display() const;

private:
    struct Services;
    std::unique_ptr<Services> services_;
    std::string failure_;
};

// The whole main of a test program on a private display: listing the tests needs no display; otherwise
// the display, then the application, then every test. Exits 1 when the display could not be made.
int runTestsOnPrivateDisplay(int argc, char** argv, const PrivateDisplayOptions& options = {},
                             TestApplication application = TestApplication::gui);

} // namespace testsupport
