#include "tests/support/PrivateDisplay.h"

#include <cstdlib>

// The desktop tests run on an X server of their own that keeps its screen in a framebuffer file, each
// starting the window manager of its desktop, with a session bus of their own and a widgets application.
// Settings go to a key file of the test's home, which every program of the test reads and watches:
// no session-bus connection of GIO's in the test's own process, which would end it with SIGTERM when
// the test's bus goes at the end.
int main(int argc, char** argv) {
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    return testsupport::runTestsOnPrivateDisplay(
        argc, argv, {.gpuShareGroup = true, .sessionBus = true, .framebufferFile = true},
        testsupport::TestApplication::widgets);
}
