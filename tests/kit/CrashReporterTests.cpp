/*
 * Follows a crash from the raw text a signal leaves to the stored and encoded report. The raw
 * writer, the frame walk and the ingestion are first tested apart, on made-up addresses and text,
 * then together by starting a helper program that really dies and reading the files it left. The
 * Crash fixture works on the one CrashReporter of the process, so the reporting switch and the
 * reports folder are shared state that SetUp and the tests have to put in order. The remaining
 * tests cover the switch's default, the limits of the store and the decoding of damaged reports.
 */
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/CrashReporter.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::spit;

namespace {

// Starts a test with an empty settings store and reporting on. A test that ingests several raw
// reports purges between them, because onlyReport() expects a single file.
class Crash : public ::testing::Test {
protected:
    void SetUp() override {
        Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
        // The fresh store goes in before the switch is set, so a choice stored elsewhere can't
        // decide whether reporting is on.
        platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
        reporter().setReportingEnabled(true);
        folder = reporter().reportsDirectoryURL();
    }
    static CrashReporter& reporter() { return CrashReporter::shared(); }

    // The extension is compared exactly, so UPPER.JSON and signal_crash.raw don't count. The
    // folder must exist, as directory_iterator throws otherwise.
    std::vector<fs::path> reports() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".json") {
                files.push_back(entry.path());
            }
        }
        return files;
    }
    // Uses EXPECT because the fatal ASSERT macros need a void function. A missing or undecodable
    // report comes back empty, so the caller's comparisons fail instead of the test crashing.
    CrashReport onlyReport() const {
        const auto files = reports();
        EXPECT_EQ(files.size(), 1u);
        if (files.empty()) {
            return {};
        }
        return CrashReport::decode(slurp(files.front())).value_or(CrashReport{});
    }
    // Ingests a raw report of `text`; whether a report was recorded.
    bool ingest(const std::string& text) {
        spit(folder / "signal_crash.raw", text);
        const bool recorded = reporter().ingestRawSignalCrashIfPresent();
        // The raw file has to be gone whatever its content and whether or not a report came of it,
        // or the next start would meet it again.
        EXPECT_FALSE(fs::exists(folder / "signal_crash.raw"));
        return recorded;
    }

    fs::path folder;
};

// The writer takes an open descriptor, so its text passes through a real file and is read back.
// O_TRUNC removes what an earlier call may have left.
std::string rawReport(int sig, std::uint64_t load, std::vector<std::uint64_t> frames) {
    const fs::path file = test_support::scratch("raw");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CrashReporter::writeRawSignalCrash(fd, sig, load, frames.data(), frames.size());
    ::close(fd);
    return slurp(file);
}

// status is the raw value from waitpid, to be read with WIFSIGNALED and WTERMSIG, not an exit
// code; output holds standard output only.
struct ChildRun {
    int status = 0;
    std::string output;
};

// Runs the crash helper with test mode off, in this test's own folders.
ChildRun runCrashHelper(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        if (!std::string_view(*e).starts_with("ORVANTA_TEST_MODE=")) {
            environment.emplace_back(*e);
        }
    }
    // The pointers are taken only once the list of strings is complete: a growing vector moves its
    // strings, and the text of a short one moves with it.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    // posix_spawn finds the end of both arrays by a null pointer.
    envp.push_back(nullptr);
    // The first argument is also the path of the program to start.
    std::vector<std::string> args = {KIT_CRASH_HELPER};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; its copy of the read end is of no
    // use to it and is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    // After this the parent closes its own write end. While that stayed open, read would never
    // report the end of the output and the loop below would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ChildRun run;
    char buffer[256];
    // The pipe is drained before waitpid, so a child with much to print can't block on a full pipe
    // while the parent waits for it.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ::waitpid(pid, &run.status, 0);
    return run;
}

// With test mode off the child writes here, not in the folder the fixture's reporter uses.
fs::path helperReportsFolder() {
    return platform::dataHomeDirectory() / "Nimbrel" / "crash_reports";
}

} // namespace

TEST(CrashRawReport, WriterProducesTheExactFormat) {
    EXPECT_EQ(
        rawReport(11, 0x10a2b0000, {0x10a2c1234, 0x10a2c0f00, 0x10a1f0000}),
        "SIG=11\nLOAD=0x000000010a2b0000\n0x000000010a2c1234\n0x000000010a2c0f00\n0x000000010a1f0000\n");
    // 7 bytes for the SIG line, 24 for the LOAD line and 19 for each of the three frames: 7 + 24 +
    // 57 = 88.
    EXPECT_EQ(rawReport(11, 0x10a2b0000, {0x10a2c1234, 0x10a2c0f00, 0x10a1f0000}).size(), 88u);
    // A load address of 0 gives no LOAD line, and frames of 0 are left out.
    EXPECT_EQ(rawReport(6, 0, {0, 0xffffffffffffffff, 0}), "SIG=6\n0xffffffffffffffff\n");
    EXPECT_EQ(rawReport(-3, 0, {}), "SIG=-3\n");
    // The one negative value whose magnitude doesn't fit in 32 bits, so simply negating it would
    // overflow.
    EXPECT_EQ(rawReport(INT32_MIN, 0, {}), "SIG=-2147483648\n");
}

TEST(CrashRawReport, FrameWalkReadsSafelyAndStopsAtImplausibleFrames) {
    // A fake stack: pairs of (saved frame pointer, return address).
    alignas(16) std::uint64_t stack[64] = {};
    // The address of a slot, used as a saved frame pointer. Slot i holds the next frame pointer
    // and slot i + 1 the return address.
    const auto at = [&](int i) { return reinterpret_cast<std::uint64_t>(&stack[i]); };
    ucontext_t context{};
    // Puts the program counter and frame pointer into the x86-64 registers of a made-up context,
    // then cuts the buffer to the number of frames the walk reports.
    const auto walk = [&](std::uint64_t pc, std::uint64_t fp, std::size_t capacity) {
        context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(pc);
        context.uc_mcontext.gregs[REG_RBP] = static_cast<greg_t>(fp);
        std::vector<std::uint64_t> frames(capacity);
        frames.resize(CrashReporter::captureSignalFrames(&context, frames.data(), capacity));
        return frames;
    };
    // Three frames, then a frame pointer that goes down: the walk ends there.
    stack[0] = at(4), stack[1] = 0xa1;
    stack[4] = at(8), stack[5] = 0xa2;
    // Slot 2 lies below slot 8, while a caller's frame has to lie above.
    stack[8] = at(2), stack[9] = 0xa3;
    // The program counter comes first, then the return addresses at slots 1, 5 and 9. The last is
    // still kept, because only the pointer to the frame after it is bad.
    EXPECT_EQ(walk(0x1000, at(0), 64), (std::vector<std::uint64_t>{0x1000, 0xa1, 0xa2, 0xa3}));
    // The capacity includes the program counter, so a buffer of one holds nothing else.
    EXPECT_EQ(walk(0x1000, at(0), 1), (std::vector<std::uint64_t>{0x1000}));
    // A program counter of 0 is left out, yet the walk still follows the frame pointer.
    EXPECT_EQ(walk(0, at(0), 64), (std::vector<std::uint64_t>{0xa1, 0xa2, 0xa3}));
    EXPECT_EQ(walk(0x1000, at(0), 3), (std::vector<std::uint64_t>{0x1000, 0xa1, 0xa2}));
    // The same return address twice is stored once.
    stack[5] = 0xa1;
    // Slot 5 now repeats slot 1. The repeat is dropped, but the walk goes on to 0xa3.
    EXPECT_EQ(walk(0x1000, at(0), 64), (std::vector<std::uint64_t>{0x1000, 0xa1, 0xa3}));
    // A misaligned frame pointer, a jump of more than 1 MiB and an unreadable address end the walk.
    EXPECT_EQ(walk(0x1000, at(0) + 4, 64), (std::vector<std::uint64_t>{0x1000}));
    // 0x200000 is 2 MiB. The first frame was read before the jump is judged, so its return address
    // stays.
    stack[0] = at(0) + 0x200000;
    EXPECT_EQ(walk(0x1000, at(0), 64), (std::vector<std::uint64_t>{0x1000, 0xa1}));
    // Address 8 is aligned but not mapped, so the walk has to find out that it can't be read
    // without faulting itself.
    EXPECT_EQ(walk(0x1000, 8, 64), (std::vector<std::uint64_t>{0x1000}));
    EXPECT_EQ(CrashReporter::captureSignalFrames(nullptr, stack, 8), 0u);
}

TEST_F(Crash, IngestionTurnsRawReportsIntoReports) {
    ASSERT_TRUE(ingest(
        "SIG=11\nLOAD=0x000000010a2b0000\n0x000000010a2c1234\n0x000000010a2c0f00\n0x000000010a1f0000\n"));
    CrashReport report = onlyReport();
    EXPECT_EQ(report.exceptionName, "SIGSEGV (Segmentation Fault)");
    EXPECT_EQ(report.reason, "Process terminated by signal 11 (SIGSEGV (Segmentation Fault))");
    EXPECT_EQ(report.imageLoadAddress, "0x000000010a2b0000");
    EXPECT_EQ(report.tags,
              (std::map<std::string, std::string>{{"image_load_address", "0x000000010a2b0000"}}));
    // The raw text lists the innermost frame first and the report turns that round. The offset is
    // the address minus the load address: 0x10a2c0f00 - 0x10a2b0000 = 0x10f00. 0x10a1f0000 lies
    // below the load address, so it gets none.
    EXPECT_EQ(report.callStack, (std::vector<std::string>{
                                    "#0 0x000000010a1f0000",
                                    "#1 0x000000010a2c0f00 (load 0x000000010a2b0000 + 0x10f00)",
                                    "#2 0x000000010a2c1234 (load 0x000000010a2b0000 + 0x11234)",
                                }));
    // The image values of this process fill what the raw report does not hold.
    EXPECT_TRUE(report.binaryUUID && report.binaryUUID->size() >= 16);
    EXPECT_TRUE(report.imageSize && *report.imageSize > 0);
    EXPECT_EQ(report.architecture, "x86_64");
    EXPECT_TRUE(std::regex_match(report.osVersion, std::regex(R"(\d+\.\d+\.\d+)"))) << report.osVersion;
    // Without this the next call of onlyReport() would find two files.
    reporter().purgeLocalReports();

    struct Case {
        std::string raw;
        std::string name;
        std::vector<std::string> stack;
    };
    // Space around the text is ignored, a signal without a known name shows its number, and a
    // missing or bad number counts as 0. LOAD is read as hexadecimal even without 0x. In the last
    // case PC=0x1234 becomes a frame and 0X is accepted, while PC=1234 lacks the prefix and is
    // kept as plain text after the numbered frames; the unreadable LOAD line disappears.
    const Case cases[] = {
        {"SIG=7\n", "SIGBUS (Bus Error)", {}},
        {"\n  SIG=10  \n\n", "SIGNAL 10", {}},
        {"SIG=\n", "SIGNAL 0", {}},
        {"SIG=x4\n", "SIGNAL 0", {}},
        {"SIG=4\nLOAD=10a2b0000\n0x10a2b0010\n0x10\n",
         "SIGILL (Illegal Instruction)",
         {"#0 0x0000000000000010", "#1 0x000000010a2b0010 (load 0x000000010a2b0000 + 0x10)"}},
        {"SIG=6\nPC=0x1234\n0X20\nPC=1234\nfree text\nLOAD=zz\n",
         "SIGABRT (Abort/fatalError)",
         {"#0 0x0000000000000020", "#1 0x0000000000001234", "PC=1234", "free text"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ingest(c.raw)) << c.raw;
        report = onlyReport();
        EXPECT_EQ(report.exceptionName, c.name) << c.raw;
        EXPECT_EQ(report.callStack, c.stack) << c.raw;
        reporter().purgeLocalReports();
    }
    // report still holds the last case, whose LOAD=zz can't be read and so counts as absent.
    EXPECT_EQ(report.reason, "Process terminated by signal 6 (SIGABRT (Abort/fatalError))");
    // Without a LOAD line the report takes this launch's load address.
    EXPECT_EQ(report.imageLoadAddress, hexAddressText(*CrashReporter::readMainImageInfo().loadAddress));

    // Unusable raw reports are deleted and record nothing.
    for (const char* raw : {"LOAD=0x10\nSIG=11\n", "", "\n \n", "\xff\xfe"}) {
        // In turn: a SIG line that isn't first, an empty file, blank lines only, and bytes that
        // are not UTF-8.
        EXPECT_FALSE(ingest(raw)) << raw;
        EXPECT_TRUE(reports().empty());
    }
    // With reporting off the raw report goes unread.
    reporter().setReportingEnabled(false);
    // ingest() also checks that the file is gone, so an unread raw report is still deleted.
    EXPECT_FALSE(ingest("SIG=11\n"));
    EXPECT_TRUE(reports().empty());
}

TEST_F(Crash, AFatalSignalInAChildLeavesARawReportThatTheNextStartIngests) {
    const ChildRun run = runCrashHelper({"segv"});
    // Writing the report must not swallow the signal: the process still has to die of it, as its
    // parent expects.
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    const fs::path raw = helperReportsFolder() / "signal_crash.raw";
    ASSERT_TRUE(fs::exists(raw));
    EXPECT_EQ(test_support::modeOf(raw), 0600u);
    EXPECT_EQ(test_support::modeOf(helperReportsFolder()), 0700u);
    const std::string text = slurp(raw);
    // At least three frames, since the helper faults three calls deep, and at most 64.
    EXPECT_TRUE(std::regex_match(text, std::regex("SIG=11\nLOAD=0x[0-9a-f]{16}\n(0x[0-9a-f]{16}\n){3,64}")))
        << text;
    char load[32];
    // The child printed its load address as bare hexadecimal, so it is parsed in base 16 and
    // written again with 16 digits, as the raw report has it.
    std::snprintf(load, sizeof load, "LOAD=0x%016llx\n", std::stoull(run.output, nullptr, 16));
    EXPECT_NE(text.find(load), std::string::npos) << text;

    // The reporter of this process reads its own folder, so the child's file is copied there. The
    // copy leaves the original, which is removed before the second run so that its absence then
    // proves something.
    fs::copy_file(raw, folder / "signal_crash.raw");
    ASSERT_TRUE(reporter().ingestRawSignalCrashIfPresent());
    const CrashReport report = onlyReport();
    EXPECT_EQ(report.exceptionName, "SIGSEGV (Segmentation Fault)");
    EXPECT_EQ(report.reason, "Process terminated by signal 11 (SIGSEGV (Segmentation Fault))");
    // Caller-first: the faulting instruction, inside the helper, is the last line.
    ASSERT_GE(report.callStack.size(), 3u);
    // An offset is shown only for an address at or above the load address, as expected of a fault
    // in the helper's own code.
    EXPECT_NE(report.callStack.back().find("(load 0x"), std::string::npos) << report.callStack.back();
    // rfind with position 0 finds a match only at the start of the text.
    EXPECT_EQ(report.callStack.front().rfind("#0 0x", 0), 0u);

    // With reporting off in the child, nothing is written.
    fs::remove(raw);
    const ChildRun quiet = runCrashHelper({"segv-off"});
    // The crash itself is unchanged when reporting is off; only the file is absent.
    EXPECT_TRUE(WIFSIGNALED(quiet.status) && WTERMSIG(quiet.status) == SIGSEGV);
    EXPECT_FALSE(fs::exists(raw));
}

TEST_F(Crash, AnUncaughtExceptionGivesExactlyOneReport) {
    const std::string home = platform::homeDirectory().string();
    // The path becomes part of the exception's message, so the report and the log can be checked
    // for the home directory.
    const ChildRun run = runCrashHelper({"throw", home + "/Documents/secret.txt"});
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGABRT);
    // An uncaught exception ends in abort, which raises a signal of its own. That signal must not
    // add a raw report, or the next start would record the same crash twice.
    EXPECT_FALSE(fs::exists(helperReportsFolder() / "signal_crash.raw"));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(helperReportsFolder())) {
        // Collects files of any extension, so a leftover temporary file would break the count as
        // well.
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(test_support::modeOf(files.front()), 0600u);
    // A version 4 UUID in capitals: the third group starts with 4 and the fourth with 8, 9, A or
    // B.
    EXPECT_TRUE(std::regex_match(
        files.front().filename().string(),
        std::regex("crash_[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.json")));
    const auto report = CrashReport::decode(slurp(files.front()));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exceptionName, "std::runtime_error");
    EXPECT_EQ(report->reason.find(home), std::string::npos) << report->reason;
    EXPECT_EQ(report->reason.rfind("boom in ~/", 0), 0u) << report->reason;
    // Caller-first: main comes before the function that threw.
    const auto line = [&](const char* name) {
        return std::find_if(report->callStack.begin(), report->callStack.end(),
                            [&](const std::string& l) { return l.find(name) != std::string::npos; });
    };
    ASSERT_NE(line("main"), report->callStack.end());
    ASSERT_NE(line("throwHere"), report->callStack.end()) << testing::PrintToString(report->callStack);
    EXPECT_LT(line("main"), line("throwHere"));
    EXPECT_NE(report->binaryUUID, std::nullopt);

    // The crash is also logged, with the same redaction of the home directory.
    const std::string log = slurp(platform::stateHomeDirectory() / "Nimbrel" / "logs" / "nimbrel.log");
    EXPECT_NE(log.find("[FAULT]"), std::string::npos);
    EXPECT_NE(log.find("CRASH (exception): std::runtime_error - boom in ~/"), std::string::npos) << log;
}

TEST_F(Crash, TheStoreKeepsNineYoungReadableReportsAndForgetsEverythingWhenSwitchedOff) {
    // Twelve young reports: the three oldest go.
    for (int i = 0; i < 12; ++i) {
        reporter().recordCrash("E" + std::to_string(i), "r", {}, {});
    }
    // Ten, not nine: the report just recorded comes on top of the nine the quota keeps, and it
    // takes the call of enforceQuota() below to get down to nine.
    EXPECT_EQ(reports().size(), 10u);
    auto files = reports();
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    const auto now = fs::file_time_type::clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Reports written in a quick burst may share a time, so each gets its own: files[0]
        // becomes 60 minutes old and files[9] 51. The order is then certain and all are far from
        // the age limit.
        fs::last_write_time(files[i], now - std::chrono::minutes(60 - static_cast<int>(i)));
    }
    EXPECT_EQ(reporter().enforceQuota(), 1u);
    EXPECT_EQ(reports().size(), 9u);
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_TRUE(fs::exists(files[1]));

    // Stale and broken reports go whatever their number.
    fs::last_write_time(files[1], now - std::chrono::hours(24 * 14 + 1));
    // Valid JSON, but the id is a number and required keys are missing, so it can't be decoded.
    spit(folder / "crash_broken.json", "{\"id\": 1}");
    spit(folder / "notes.txt", "kept");
    spit(folder / "UPPER.JSON", "kept");
    // The stale report and the broken one. Of the nine good reports eight remain, and files whose
    // extension isn't exactly .json are neither counted nor deleted.
    EXPECT_EQ(reporter().enforceQuota(), 2u);
    EXPECT_EQ(reports().size(), 8u);
    EXPECT_EQ(test_support::modeOf(folder), 0700u);
    for (const fs::path& file : reports()) {
        EXPECT_EQ(test_support::modeOf(file), 0600u);
        EXPECT_TRUE(CrashReport::decode(slurp(file)));
    }

    // Switching off deletes the reports and the raw report, and records nothing afterwards.
    spit(folder / "signal_crash.raw", "SIG=11\n");
    reporter().setReportingEnabled(false);
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(fs::exists(folder / "signal_crash.raw"));
    // Files that aren't reports survive the switch-off too.
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "UPPER.JSON"));
    reporter().recordCrash("E", "r", {}, {});
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(reporter().isReportingEnabled());
}

TEST(CrashSwitch, IsOffUntilTheUserChooses) {
    Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
    auto store = platform::UserDefaults::inMemory();
    platform::UserDefaults::setStandard(store);
    // Nothing is stored yet, so the configured default decides.
    EXPECT_FALSE(CrashReporter::shared().isReportingEnabled());
    OrvantaConfig config = Orvanta::config();
    config.defaultCrashReportingEnabled = true;
    Orvanta::configure(config);
    // The same reporter gives the new answer at once, so the default is looked up when asked and
    // not kept from the first call.
    EXPECT_TRUE(CrashReporter::shared().isReportingEnabled());
    store->set("Nimbrel_CrashReportingEnabled", false);
    // A stored choice wins over the default, here false over true.
    EXPECT_FALSE(CrashReporter::shared().isReportingEnabled());
}

TEST(CrashSwitch, WhileOffNoReportsFolderIsMadeAndTheFirstStoredReportMakesIt) {
    Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    CrashReporter& reporter = CrashReporter::shared();
    const fs::path folder = reporter.reportsDirectoryURL();
    // What a start does with reporting off, and a crash recorded then.
    reporter.reloadConfiguration();
    reporter.purgeLocalReports();
    reporter.enforceQuota();
    // None of these calls may create the folder merely to look into it or clean it.
    EXPECT_FALSE(reporter.ingestRawSignalCrashIfPresent());
    reporter.recordCrash("E", "r", {}, {});
    EXPECT_FALSE(fs::exists(folder));

    reporter.setReportingEnabled(true);
    reporter.recordCrash("E", "r", {}, {});
    EXPECT_EQ(test_support::modeOf(folder), 0700u);
    // A single entry, so storing the report leaves no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(CrashReportRecord, DecodingNeedsTheRequiredKeysAndEncodingNeverThrows) {
    CrashReport report;
    report.id = "0A1B2C3D-0000-4000-8000-00000000000F";
    report.timestamp = 1.5;
    // The byte 0xff never occurs in UTF-8, and the JSON library throws on such text by default.
    // Encoding has to replace it with U+FFFD, the bytes ef bf bd expected below, because a crash
    // report must not be lost to its own message.
    report.exceptionName = "bad \xff utf-8";
    report.callStack = {"a", "b"};
    report.tags = {{"k", "v"}};
    report.imageSize = 42;
    const std::string bytes = report.encoded();
    ASSERT_FALSE(bytes.empty());
    const auto decoded = CrashReport::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->exceptionName, "bad \xef\xbf\xbd utf-8");
    EXPECT_EQ(decoded->imageSize, 42u);
    EXPECT_EQ(decoded->instanceUUID, std::nullopt);
    // An unset optional value is left out, not written as null.
    EXPECT_FALSE(nlohmann::json::parse(bytes).contains("instanceUUID"));

    nlohmann::json json = nlohmann::json::parse(bytes);
    // reason is empty in this report and decodes well, so an empty value is accepted where a
    // missing key is not.
    for (const char* key : {"id", "timestamp", "reason", "callStack", "tags"}) {
        nlohmann::json without = json;
        without.erase(key);
        EXPECT_FALSE(CrashReport::decode(without.dump())) << key;
    }
    // Here the key is present but its value is wrong. That fails the whole report even for
    // imageSize and instanceUUID, which may be absent.
    for (const auto& [key, value] : std::map<std::string, nlohmann::json>{
             {"id", "not-a-uuid"}, {"imageSize", -1}, {"callStack", {1}}, {"instanceUUID", 3}}) {
        nlohmann::json changed = json;
        changed[key] = value;
        EXPECT_FALSE(CrashReport::decode(changed.dump())) << key;
    }
    // Unknown keys are ignored, so a report with additional fields can still be read.
    json["unknown"] = true;
    EXPECT_TRUE(CrashReport::decode(json.dump()));
}

TEST(CrashReportRecord, TimestampsAreLimitedToTheYearsAReportMayCarryBeforeAnyConversion) {
    CrashReport report;
    report.id = "0A1B2C3D-0000-4000-8000-00000000000F";
    nlohmann::json json = nlohmann::json::parse(report.encoded());
    // Changes only the timestamp and decodes again; the -1 stands for a report that failed to
    // decode, which the check above it has already flagged.
    const auto timestampOf = [&](const nlohmann::json& value) {
        json["timestamp"] = value;
        const auto decoded = CrashReport::decode(json.dump());
        EXPECT_TRUE(decoded) << value;
        return decoded ? decoded->timestamp : -1.0;
    };
    // Both ends of the integer range must be limited. The unsigned maximum doesn't fit in a signed
    // 64-bit integer, so reading it as one would turn it negative and pick the wrong end.
    EXPECT_EQ(timestampOf(std::numeric_limits<std::int64_t>::max()), kLatestReportTimestamp);
    EXPECT_EQ(timestampOf(std::numeric_limits<std::uint64_t>::max()), kLatestReportTimestamp);
    EXPECT_EQ(timestampOf(std::numeric_limits<std::int64_t>::min()), kEarliestReportTimestamp);
    // 9.3e18 is just above the largest signed 64-bit integer, about 9.22e18. Converting such a
    // double is undefined, so the limit has to be applied first.
    EXPECT_EQ(timestampOf(9.3e18), kLatestReportTimestamp);
    EXPECT_EQ(timestampOf(-9.3e18), kEarliestReportTimestamp);
    // This one fits in 64 bits but lies far beyond the latest year allowed.
    EXPECT_EQ(timestampOf(1e17), kLatestReportTimestamp);
    EXPECT_EQ(timestampOf(12345), 12345.0);
    EXPECT_EQ(timestampOf(1.5), 1.5);
    json["timestamp"] = "1.5";
    // A number in quotes is refused, not converted.
    EXPECT_FALSE(CrashReport::decode(json.dump()));

    // What is sent is a time of our era, even for a report made in memory.
    const auto sentAt = [&](double timestamp) {
        report.timestamp = timestamp;
        return report.toSentryStorePayload("test")["timestamp"].get<std::string>();
    };
    EXPECT_EQ(sentAt(1e17), "9999-12-31T23:59:59Z");
    EXPECT_EQ(sentAt(9.3e18), "9999-12-31T23:59:59Z");
    EXPECT_EQ(sentAt(-9.3e18), "1970-01-01T00:00:00Z");
    // NaN compares false with everything, so a plain range check would let it through; it has to
    // end at the earliest time.
    EXPECT_EQ(sentAt(std::nan("")), "1970-01-01T00:00:00Z");
    // Timestamps count seconds from the start of 2001, not 1970, so 1970 lies at -978307200.
    EXPECT_EQ(sentAt(0), "2001-01-01T00:00:00Z");
}
