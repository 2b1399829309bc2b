#include "tests/support/SwaySession.h"

int main(int argc, char** argv) {
    return testsupport::runTestsOnSwaySession(argc, argv);
}
