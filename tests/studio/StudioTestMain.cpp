#include "tests/support/PrivateDisplay.h"

// The studio's tests run on an X server of their own, so that windows of tests running beside them
// never take their pointer, with the Qt event loop of one application.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv);
}
