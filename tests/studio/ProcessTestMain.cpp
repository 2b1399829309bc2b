#include "tests/support/PrivateDisplay.h"

// The programs these tests start run on an X server of the test's own, so that the keys the tests
// press reach the studio's window and no window of a test running beside them.
int main(int argc, char** argv) {
    return testsupport::runTestsOnPrivateDisplay(argc, argv, {}, testsupport::TestApplication::none);
}
