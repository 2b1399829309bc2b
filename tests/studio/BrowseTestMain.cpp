#include "tests/support/PrivateDisplay.h"

// The browse tab's tests run with the renderer's share group set up as the studio does, on an X
// server of their own: its previews follow which window is active, which tests running beside
// them on a shared server would change.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv, {.gpuShareGroup = true});
}
