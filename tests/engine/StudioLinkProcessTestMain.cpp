#include "tests/support/PrivateDisplay.h"

// The link's process tests run the engine on an X server and a session bus of their own, so that
// no other test's windows reach the screenshots and no other engine hears the commands.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv, {.sessionBus = true});
}
