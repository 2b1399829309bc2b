#include "tests/support/PrivateDisplay.h"

// Desktop interaction tests run on an X server of their own with a real window manager (openbox), a
// session bus of their own for the stand-ins of the system's services, and a widgets application.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(
        argc, argv, {.gpuShareGroup = true, .windowManager = true, .sessionBus = true},
        testsupport::TestApplication::widgets);
}
