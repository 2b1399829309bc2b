#include "tests/support/PrivateDisplay.h"

// The display section's tests each run on an X server of their own, with the renderer's share group
// set up as the studio does, in a widgets application as the studio's shell needs one for its menu.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv, {.gpuShareGroup = true},
                                                 testsupport::TestApplication::widgets);
}
