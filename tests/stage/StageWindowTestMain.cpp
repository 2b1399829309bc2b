#include "tests/support/PrivateDisplay.h"

// Stage window tests run on an X server of their own: they stack windows and change monitors.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv, {.gpuShareGroup = true});
}
