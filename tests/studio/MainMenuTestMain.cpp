#include "tests/support/PrivateDisplay.h"

// The main menu's tests each run on an X server with a window manager and a session bus of their own,
// so that the stand-in global menu registers no window of a test running beside them.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(
        argc, argv, {.gpuShareGroup = true, .windowManager = true, .sessionBus = true},
        testsupport::TestApplication::widgets);
}
