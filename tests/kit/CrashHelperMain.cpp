// A program that crashes on purpose, for the crash capture tests: "segv" writes through a null
// pointer three calls deep, "throw" leaves a std::runtime_error uncaught. It prints its executable's
// load address first (hexadecimal, one line).
#include "platform/UserDefaults.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/CrashReporter.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

volatile int* volatile nowhere = nullptr;

[[gnu::noinline]] void crashHere(int depth) {
    if (depth > 0) {
        crashHere(depth - 1);
        std::printf("unreachable\n");
        return;
    }
    *nowhere = 1;
}

} // namespace

// Outside the anonymous namespace, so its name is exported and shows in the stack.
[[gnu::noinline]] void throwHere(const std::string& where) {
    throw std::runtime_error("boom in " + where);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string mode = argv[1];
    Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    CrashReporter& reporter = CrashReporter::shared();
    reporter.setReportingEnabled(mode != "segv-off");
    reporter.installCrashHandlers();
    std::printf("%llx\n",
                static_cast<unsigned long long>(CrashReporter::readMainImageInfo().loadAddress.value_or(0)));
    std::fflush(stdout);
    if (mode == "throw") {
        throwHere(argc > 2 ? argv[2] : "helper");
    }
    crashHere(2);
    return 0;
}
