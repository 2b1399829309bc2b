#include "tests/support/PrivateDisplay.h"

// The quit tests run the engine and its studio on an X server and a session bus of their own, so that
// no other test's windows cover the pictures they watch and no other engine hears the quit.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv, {.sessionBus = true});
}
