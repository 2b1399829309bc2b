#include "tests/support/SwaySession.h"

int main(int argc, char** argv) {
    return test_support::runTestsOnSwaySession(argc, argv);
}
