/*
 * Runs AppLogger against real files and checks the form of a line, the redaction of private text,
 * the ring of recent lines, rotation by size and logging without a usable file. The Logger fixture
 * gives a test its own folder and make() opens a logger on it. A test that logs calls flushNow()
 * before it reads the file back through readFile, linesOf and modeOf, while the ring is read
 * without a flush. The last test goes through Orvanta::start and the shared logger instead, whose
 * file lies under the test root directory.
 */
#include "shared/kit/AppBundle.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/PrivacySanitizer.h"
#include "shared/kit/SharedOrvantaConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The default rotation limit, 1048576 bytes; the rotation tests build files of exactly this size
// and one byte more.
constexpr std::int64_t oneMiB = 1024 * 1024;

// Reads in binary, so the length of the result equals the size on disk. A file that can't be
// opened gives an empty string, not an error.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drops the newlines and also counts a last line that has none, so a test that cares about the
// final newline checks readFile instead.
std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Keeps only the permission bits. A missing file gives 0, which fails a comparison with 0600 or
// 0700.
unsigned modeOf(const fs::path& p) {
    struct stat info {};
    return ::stat(p.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

class Logger : public ::testing::Test {
protected:
    void SetUp() override {
        Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
        // The folder is named after the running test, so two tests never write to the same log.
        dir =
            fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run left, which may be a plain file instead of a folder. The
        // folder isn't created again here: the logger has to do that.
        fs::remove_all(dir);
    }
    std::unique_ptr<AppLogger> make(std::int64_t maxBytes = oneMiB) {
        return std::make_unique<AppLogger>(dir, "test.log", "com.nimbrel.studio", "Nimbrel", maxBytes, false);
    }
    fs::path dir;
};

} // namespace

TEST(AppLoggerLine, PrefixHasTheExactForm) {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so these fields mean January 2026; the seconds
    // stay 0 from the initializer.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 31;
    when.tm_hour = 8;
    when.tm_min = 15;
    // timegm reads the fields as UTC, so the result doesn't depend on the machine's time zone. The
    // 999 ms show that the fraction is cut, not rounded: 08:15:00.999 prints as 08:15:00Z.
    const auto time = std::chrono::system_clock::from_time_t(timegm(&when)) + std::chrono::milliseconds(999);
    // The source path is cut to its last component; the next check shows that a bare name stays as
    // it is.
    EXPECT_EQ(AppLogger::linePrefix(time, AppLogger::Level::warning, "Module/Sub/Thing.src", 7),
              "[2026-01-31T08:15:00Z] [WARN] [Thing.src:7] ");
    EXPECT_EQ(AppLogger::linePrefix(time, AppLogger::Level::fault, "plain.cpp", 0),
              "[2026-01-31T08:15:00Z] [FAULT] [plain.cpp:0] ");
}

TEST(AppLoggerLine, LevelsParseOnlyTheirRawValues) {
    const std::pair<const char*, std::optional<AppLogger::Level>> cases[] = {
        {"DEBUG", AppLogger::Level::debug},
        {"INFO", AppLogger::Level::info},
        {"WARN", AppLogger::Level::warning},
        {"ERROR", AppLogger::Level::error},
        {"FAULT", AppLogger::Level::fault},
        {"WARNING", std::nullopt},
        {"warn", std::nullopt},
        {"", std::nullopt},
    };
    // The match is exact: neither the longer word "WARNING" nor lower case "warn" is accepted for
    // the level written as "WARN".
    for (const auto& [text, level] : cases) {
        EXPECT_EQ(AppLogger::levelFromRawValue(text), level) << text;
    }
    // The name is lower-cased and a space becomes a hyphen. Lower-casing also reaches letters
    // outside ASCII, so É becomes é and keeps its accent.
    EXPECT_EQ(AppLogger::logFileName("My App"), "my-app.log");
    EXPECT_EQ(AppLogger::logFileName("Nimbrel"), "nimbrel.log");
    EXPECT_EQ(AppLogger::logFileName("Café ÉTÉ"), "café-été.log");
}

TEST_F(Logger, WritesSanitizedLinesToAPrivateFile) {
    auto logger = make();
    // Taken from the sanitizer's own identity, so the logged path surely starts with the home
    // directory it looks for.
    const std::string home = PrivacySanitizer::processIdentity().homeDirectoryPath;
    logger->log(AppLogger::Level::warning, "x", "Module/Sub/Thing.src", 7);
    // An empty message still makes a line: the prefix alone, with its trailing space.
    logger->log(AppLogger::Level::info, "", "a.cpp", 1);
    logger->log(AppLogger::Level::error, "saved " + home + "/Documents/secret.pdf for bob@example.com",
                "b.cpp", 2);
    logger->flushNow();

    EXPECT_EQ(modeOf(dir / "test.log"), 0600u);
    EXPECT_EQ(modeOf(dir), 0700u);
    const auto lines = linesOf(dir / "test.log");
    ASSERT_EQ(lines.size(), 3u);
    const std::regex prefix(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \[(\w+)\] \[([^\]]+)\] )");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[0], m, prefix));
    // regex_search would also accept a prefix further along the line, so the position is checked;
    // the suffix then has to be the message and nothing else.
    EXPECT_EQ(m.position(0), 0);
    EXPECT_EQ(m[1], "WARN");
    EXPECT_EQ(m[2], "Thing.src:7");
    EXPECT_EQ(m.suffix(), "x");
    EXPECT_TRUE(lines[1].ends_with("[a.cpp:1] "));
    // In the file the home directory becomes ~, folder and file names are redacted and only the
    // extension survives.
    EXPECT_TRUE(lines[2].ends_with("] saved ~/<redacted>/<redacted>.pdf for [EMAIL_REDACTED]")) << lines[2];

    // The ring keeps the text after the first step only: no path redaction.
    const auto recent = logger->recentLogs(1);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_TRUE(recent[0].ends_with("] saved ~/Documents/secret.pdf for [EMAIL_REDACTED]")) << recent[0];
    EXPECT_TRUE(readFile(dir / "test.log").ends_with("\n"));
}

TEST_F(Logger, RingKeepsTheLastTwoHundredLines) {
    auto logger = make();
    for (int i = 1; i <= 201; ++i) {
        logger->log(AppLogger::Level::debug, "line " + std::to_string(i), "r.cpp", i);
    }
    // Asking for none gives none, and asking for more than the ring holds gives what is there.
    EXPECT_TRUE(logger->recentLogs(0).empty());
    const auto all = logger->recentLogs(1000);
    ASSERT_EQ(all.size(), AppLogger::maxRecentCount);
    EXPECT_TRUE(all.front().ends_with("] line 2"));
    EXPECT_TRUE(all.back().ends_with("] line 201"));
    const auto lastTwo = logger->recentLogs(2);
    // The lines are joined by a newline, with none after the last.
    EXPECT_EQ(logger->recentLogsFormatted(2), lastTwo[0] + "\n" + lastTwo[1]);
}

TEST_F(Logger, RotatesOnlyPastTheLimit) {
    fs::create_directories(dir);
    // Exactly at the limit: kept at open; the next line crosses it and the file is rotated after it.
    std::ofstream(dir / "test.log", std::ios::binary) << std::string(oneMiB - 1, 'a') << '\n';
    // An older generation is already there, to show that opening at the limit leaves it alone and
    // that the later rotation replaces it.
    std::ofstream(dir / "test.log.old") << "older generation\n";
    auto logger = make();
    logger->flushNow();
    EXPECT_EQ(fs::file_size(dir / "test.log"), static_cast<std::uintmax_t>(oneMiB));
    EXPECT_EQ(readFile(dir / "test.log.old"), "older generation\n");

    logger->log(AppLogger::Level::info, "crossing", "r.cpp", 1);
    logger->flushNow();
    // The crossing line is written first and moves away with the rest, so the new file starts
    // empty.
    EXPECT_EQ(fs::file_size(dir / "test.log"), 0u);
    EXPECT_EQ(modeOf(dir / "test.log"), 0600u);
    EXPECT_EQ(modeOf(dir / "test.log.old"), 0600u);
    const std::string old = readFile(dir / "test.log.old");
    // The old file holds the 1048576 seeded bytes, the crossing line and its newline. The seed
    // ends in a newline, so the last line is the crossing one alone.
    EXPECT_EQ(old.size(), oneMiB + linesOf(dir / "test.log.old").back().size() + 1);
    EXPECT_TRUE(old.ends_with("] crossing\n"));

    // Logging goes on in the new file after a rotation.
    logger->log(AppLogger::Level::info, "after", "r.cpp", 2);
    logger->flushNow();
    EXPECT_EQ(linesOf(dir / "test.log").size(), 1u);
}

TEST_F(Logger, RotatesAnOversizedFileWhenOpening) {
    fs::create_directories(dir);
    std::ofstream(dir / "test.log", std::ios::binary) << std::string(oneMiB + 1, 'b');
    auto logger = make();
    // One byte over the limit is enough. There is no flush before this check, so the rotation has
    // to be finished when the constructor returns.
    EXPECT_EQ(fs::file_size(dir / "test.log.old"), static_cast<std::uintmax_t>(oneMiB + 1));
    EXPECT_EQ(fs::file_size(dir / "test.log"), 0u);
}

TEST_F(Logger, LinesFromManyThreadsArriveWhole) {
    auto logger = make();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // The 200 letters make each line long, so pieces of two lines mixed together would
                // break the pattern below.
                logger->log(AppLogger::Level::info,
                            "t" + std::to_string(t) + " n" + std::to_string(i) + std::string(200, 'z'),
                            "m.cpp", t);
            }
        });
    }
    for (auto& thread : threads) {
        // All threads must be done before the flush, or lines logged later could be absent from
        // the count of 8 × 100 = 800.
        thread.join();
    }
    logger->flushNow();
    const auto lines = linesOf(dir / "test.log");
    ASSERT_EQ(lines.size(), 800u);
    std::map<int, int> nextPerThread;
    const std::regex shape(R"(\[[^\]]+\] \[INFO\] \[m\.cpp:(\d)\] t(\d) n(\d+)z{200})");
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        const int t = std::stoi(m[2]);
        // Each thread's lines reach the file in the order it logged them.
        EXPECT_EQ(std::stoi(m[3]), nextPerThread[t]++);
    }
}

TEST_F(Logger, KeepsLoggingWhenTheFileCannotBeOpened) {
    fs::create_directories(dir.parent_path());
    // A plain file in the folder's place makes it impossible to create the folder, and with it the
    // log.
    std::ofstream(dir) << "a file where the folder should be";
    auto logger = make();
    logger->log(AppLogger::Level::error, "still here", "f.cpp", 3);
    logger->flushNow();
    // The ring doesn't depend on the file, so the message is still there.
    ASSERT_EQ(logger->recentLogs(5).size(), 1u);
    EXPECT_TRUE(logger->recentLogs(5)[0].ends_with("] still here"));
    fs::remove(dir);
}

TEST(AppLoggerShared, StartOpensTheKitLogWithItsBanner) {
    Orvanta::start(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
    AppLogger::info("engine ready");
    AppLogger::shared().flushNow();
    const fs::path file = Orvanta::testRootDirectory() / "Logs" / "nimbrel.log";
    EXPECT_EQ(AppLogger::shared().logFileURLOnDisk(), file);
    EXPECT_EQ(modeOf(file), 0600u);
    const auto lines = linesOf(file);
    // The banner and the message only, so nothing else may have been written to this log before.
    ASSERT_EQ(lines.size(), 2u);
    // The source line, the system release and the last word vary with the build and the machine,
    // so they are matched by pattern.
    const std::regex banner(
        R"(\[[^\]]+\] \[INFO\] \[AppLogger\.cpp:\d+\] === Nimbrel Started: v1\.0\.0 \(1\) \| Linux \S+ \| \w+ ===)");
    EXPECT_TRUE(std::regex_match(lines[0], banner)) << lines[0];
    // The static call records the file it was called from, not the logger's own.
    EXPECT_TRUE(lines[1].find("] [INFO] [AppLoggerTests.cpp:") != std::string::npos) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("] engine ready"));
}
