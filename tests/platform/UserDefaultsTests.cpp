#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsJson.h"
#include "tests/platform/KillDuringWrite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::DefaultsKey;
using platform::DefaultsKind;
using platform::DefaultsValue;
using platform::UserDefaults;
namespace fs = std::filesystem;

namespace {

class UserDefaultsFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        file = folder / "prefs" / "engine.json";
    }
    std::string contents() const {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder;
    fs::path file;
};

DefaultsValue::Dictionary everyKind() {
    DefaultsValue::Dictionary nested{
        {"@data", "not data"}, {"@@twice", 1}, {"list", DefaultsValue::Array{1, 2.5, "x", false}}};
    return {
        {"flag", true},
        {"off", false},
        {"count", std::numeric_limits<std::int64_t>::min()},
        {"big", std::numeric_limits<std::int64_t>::max()},
        {"whole", 2.0},
        {"tiny", 5e-324},
        {"huge", 1.7976931348623157e308},
        {"text", "Café 🐟 \"quoted\"\n"},
        {"empty", ""},
        {"bytes0", DefaultsValue::Data{}},
        {"bytes1", DefaultsValue::Data{0x00}},
        {"bytes2", DefaultsValue::Data{0xFF, 0x7B}},
        {"bytes3", DefaultsValue::Data{'{', '}', 0x80}},
        {"bytes4", DefaultsValue::Data{1, 2, 3, 4}},
        {"array", DefaultsValue::Array{DefaultsValue::Array{}, DefaultsValue::Dictionary{}}},
        {"dict", nested},
        {"@key", "at sign"},
    };
}

// Takes the platform's file notices while it lives.
class NoticeRecorder {
public:
    NoticeRecorder() {
        platform::setFileNoticeLog([](std::string_view notice) { lines_().emplace_back(notice); });
        lines_().clear(); // notices of earlier tests, held until a log was set
    }
    ~NoticeRecorder() { platform::setFileNoticeLog(nullptr); }
    const std::vector<std::string>& lines() const { return lines_(); }

private:
    static std::vector<std::string>& lines_() {
        static std::vector<std::string> lines;
        return lines;
    }
};

} // namespace

TEST_F(UserDefaultsFile, EveryKindSurvivesAReopen) {
    const auto values = everyKind();
    {
        auto defaults = UserDefaults::openFile(file);
        for (const auto& [key, value] : values) {
            ASSERT_TRUE(defaults->set(key, value)) << key;
        }
        EXPECT_TRUE(defaults->lastWriteSucceeded());
    }
    auto reopened = UserDefaults::openFile(file);
    EXPECT_EQ(reopened->dictionaryRepresentation(), values);
    EXPECT_EQ(reopened->object("whole")->kind(), DefaultsKind::real);
    EXPECT_EQ(reopened->object("bytes2")->kind(), DefaultsKind::data);
    EXPECT_EQ(reopened->object("dict")->asDictionary()->at("@data").kind(), DefaultsKind::text);

    reopened->remove("flag");
    reopened->flush();
    EXPECT_FALSE(UserDefaults::openFile(file)->hasValue("flag"));
}

TEST_F(UserDefaultsFile, FileIsPrivateAndReplacedWhole) {
    auto defaults = UserDefaults::openFile(file);
    ASSERT_TRUE(defaults->set("a", 1));
    defaults->flush();
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // While one thread keeps writing, a reader only ever finds a complete document.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            defaults->set("blob" + std::to_string(i % 7), std::string(2000 + i, 'x'));
        }
        done = true;
    });
    int reads = 0;
    while (!done) {
        const auto text = contents();
        ASSERT_TRUE(platform::decodeDefaultsJson(text).has_value()) << text.size();
        ++reads;
    }
    writer.join();
    EXPECT_GT(reads, 0);
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "engine.json") << "left behind: " << entry.path();
    }
}

TEST_F(UserDefaultsFile, CorruptFileIsSetAsideNotLost) {
    fs::create_directories(file.parent_path());
    // Nesting far deeper than any setting must not exhaust the stack while reading.
    const std::string deep = "{\"a\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    for (const std::string& garbage :
         {std::string("{\"a\": 1,"), std::string("[1, 2]"), std::string("\xff\xfe"), std::string(), deep}) {
        { std::ofstream(file) << garbage; }
        auto defaults = UserDefaults::openFile(file);
        EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
        ASSERT_TRUE(defaults->set("fresh", true));
        defaults->flush();
        std::ifstream aside(fs::path(file) += ".corrupt");
        std::stringstream kept;
        kept << aside.rdbuf();
        EXPECT_EQ(kept.str(), garbage);
        EXPECT_TRUE(UserDefaults::openFile(file)->boolValue("fresh"));
    }
}

TEST_F(UserDefaultsFile, FileThatCannotBeReadNowIsNeverReplaced) {
    fs::create_directories(file.parent_path());
    { std::ofstream(file) << R"({"kept": 1})"; }
    // No file descriptor left when the store opens its file.
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit tight = limits;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto defaults = UserDefaults::openFile(file);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);

    EXPECT_FALSE(defaults->hasValue("kept"));
    EXPECT_TRUE(defaults->set("new", 2));
    EXPECT_FALSE(defaults->lastWriteSucceeded());
    EXPECT_EQ(contents(), R"({"kept": 1})");
    EXPECT_EQ(UserDefaults::openFile(file)->integerValue("kept"), 1);
}

TEST_F(UserDefaultsFile, APipeOrLinkInPlaceOfTheFileIsAbsentAndLeftUntouched) {
    fs::create_directories(file.parent_path());
    const fs::path real = folder / "real.json";
    { std::ofstream(real) << R"({"elsewhere": 1})"; }
    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<bool()> untouched;
    };
    const Case cases[] = {
        {"pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [&] { return fs::is_fifo(fs::symlink_status(file)); }},
        {"link to a pipe", [&] { fs::create_symlink(pipe, file); }, [&] { return fs::is_symlink(file); }},
        {"link to a link to a file",
         [&] {
             fs::create_symlink(real, folder / "hop");
             fs::create_symlink(folder / "hop", file);
         },
         [&] { return fs::is_symlink(file) && fs::file_size(real) == 16; }},
        {"link to nothing", [&] { fs::create_symlink(folder / "missing.json", file); },
         [&] { return fs::is_symlink(file) && !fs::exists(folder / "missing.json"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        fs::remove(folder / "hop");
        c.make();
        NoticeRecorder notices;
        // Opening never blocks, even with no writer at the pipe's other end.
        auto defaults = UserDefaults::openFile(file);
        EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
        EXPECT_TRUE(defaults->set("k", 1));
        EXPECT_FALSE(defaults->lastWriteSucceeded());
        EXPECT_EQ(defaults->integerValue("k"), 1);
        EXPECT_TRUE(c.untouched());
        // Never silently: the log says which file and why.
        ASSERT_FALSE(notices.lines().empty());
        EXPECT_NE(notices.lines().front().find(file.string()), std::string::npos) << notices.lines().front();
        EXPECT_NE(notices.lines().front().find("not a regular file"), std::string::npos);
    }
}

TEST_F(UserDefaultsFile, ALinkOfTheUserToTheirOwnFileIsReadAndWrittenThrough) {
    fs::create_directories(file.parent_path());
    const fs::path dotfiles = folder / "dotfiles";
    fs::create_directories(dotfiles);
    const fs::path real = dotfiles / "engine.json";
    { std::ofstream(real) << R"({"elsewhere": 1})"; }
    fs::create_symlink(fs::relative(real, file.parent_path()), file);
    NoticeRecorder notices;
    auto defaults = UserDefaults::openFile(file);
    EXPECT_EQ(defaults->integerValue("elsewhere"), 1);
    ASSERT_TRUE(defaults->set("k", 2));
    defaults->flush();
    EXPECT_TRUE(defaults->lastWriteSucceeded());
    // The file behind the link is replaced beside itself; the link stays a link.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    auto reopened = UserDefaults::openFile(file);
    EXPECT_EQ(reopened->integerValue("elsewhere"), 1);
    EXPECT_EQ(reopened->integerValue("k"), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(notices.lines().empty());

    // A damaged file behind the link is copied aside, and the link still leads to the new one.
    { std::ofstream(real) << "{damaged"; }
    auto fresh = UserDefaults::openFile(file);
    ASSERT_TRUE(fresh->set("again", true));
    fresh->flush();
    EXPECT_TRUE(fresh->lastWriteSucceeded());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    std::ifstream aside(fs::path(file) += ".corrupt");
    std::stringstream kept;
    kept << aside.rdbuf();
    EXPECT_EQ(kept.str(), "{damaged");
    EXPECT_TRUE(UserDefaults::openFile(file)->boolValue("again"));
}

TEST_F(UserDefaultsFile, ALinkOrAFileOfAnotherUserIsRefusedWithAReason) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "making another user's link needs root";
    }
    fs::create_directories(file.parent_path());
    const fs::path real = folder / "real.json";
    { std::ofstream(real) << R"({"elsewhere": 1})"; }
    fs::create_symlink(real, file);
    for (const bool linkIsForeign : {true, false}) {
        SCOPED_TRACE(linkIsForeign ? "the link is another user's" : "the file is another user's");
        ASSERT_EQ(::lchown(linkIsForeign ? file.c_str() : real.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::lchown(linkIsForeign ? real.c_str() : file.c_str(), 0, 0), 0);
        NoticeRecorder notices;
        auto defaults = UserDefaults::openFile(file);
        EXPECT_FALSE(defaults->hasValue("elsewhere"));
        EXPECT_TRUE(defaults->set("k", 1));
        EXPECT_FALSE(defaults->lastWriteSucceeded());
        EXPECT_EQ(fs::file_size(real), 16u);
        ASSERT_FALSE(notices.lines().empty());
        EXPECT_NE(notices.lines().front().find("of another user"), std::string::npos)
            << notices.lines().front();
    }
}

TEST_F(UserDefaultsFile, TwoProcessesSavingOneFileKeepEachOthersKeys) {
    auto first = UserDefaults::openFile(file);
    auto second = UserDefaults::openFile(file);
    first->set("shared", 1);
    first->set("gone", true);
    first->flush();
    for (int i = 0; i < 200; ++i) {
        first->set("first" + std::to_string(i), i);
        second->set("second" + std::to_string(i), i);
        if (i % 50 == 0) {
            first->flush();
            second->flush();
        }
    }
    // A key the other store never touched is not brought back by it, nor its removal undone.
    first->remove("gone");
    first->flush();
    second->set("shared", 2);
    second->flush();

    const auto stored = UserDefaults::openFile(file)->dictionaryRepresentation();
    EXPECT_EQ(stored.size(), 401u);
    EXPECT_FALSE(stored.contains("gone"));
    EXPECT_EQ(stored.at("shared"), DefaultsValue(2));
    EXPECT_EQ(stored.at("first199"), DefaultsValue(199));
    EXPECT_EQ(stored.at("second0"), DefaultsValue(0));
}

TEST_F(UserDefaultsFile, AKilledSaveLeavesTheOldFileOrTheNewOne) {
    {
        auto defaults = UserDefaults::openFile(file);
        defaults->set("Volume", 0.25);
        defaults->set("Theme", std::string(50000, 'o'));
    }
    for (platform::AtomicWriteStep step : killtest::kEveryStep) {
        const std::string before = contents();
        ASSERT_TRUE(killtest::killedDuringWrite(step, [&] {
            auto defaults = UserDefaults::openFile(file);
            defaults->set("Volume", 0.75);
            defaults->set("Theme", std::string(60000 + static_cast<int>(step), 'n'));
            defaults->flush();
        }));
        auto reopened = UserDefaults::openFile(file);
        const bool renamed = step == platform::AtomicWriteStep::renamed;
        EXPECT_EQ(reopened->doubleValue("Volume"), renamed ? 0.75 : 0.25) << static_cast<int>(step);
        EXPECT_EQ(reopened->stringValue("Theme")->size(), renamed ? 60003u : 50000u);
        EXPECT_FALSE(fs::exists(fs::path(file) += ".corrupt"));
        if (!renamed) {
            EXPECT_EQ(contents(), before);
        }
    }
}

TEST_F(UserDefaultsFile, AChangeIsSeenAtOnceAndReachesTheDiskShortlyAfter) {
    auto defaults = UserDefaults::openFile(file);
    ASSERT_TRUE(defaults->set("Volume", 0.5));
    EXPECT_EQ(defaults->doubleValue("Volume"), 0.5);
    // No flush: the writer saves on its own within a short delay.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!UserDefaults::openFile(file)->hasValue("Volume") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(UserDefaults::openFile(file)->doubleValue("Volume"), 0.5);
}

TEST_F(UserDefaultsFile, TheStandardStoreIsWrittenBeforeTheProcessExits) {
    const pid_t child = ::fork();
    if (child == 0) {
        UserDefaults::setStandard(UserDefaults::openFile(file));
        UserDefaults::standard()->set("AppLanguagePref", "ko");
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(UserDefaults::openFile(file)->stringValue("AppLanguagePref"), "ko");
}

TEST_F(UserDefaultsFile, UnknownValuesAreSkippedOnRead) {
    fs::create_directories(file.parent_path());
    std::ofstream(file)
        << R"({"gone": null, "kept": [1, null, 2], "bad": {"@data": "!!"}, "n": 18446744073709551615})";
    auto defaults = UserDefaults::openFile(file);
    EXPECT_FALSE(defaults->hasValue("gone"));
    EXPECT_FALSE(defaults->hasValue("bad"));
    EXPECT_EQ(*defaults->arrayValue("kept"), (DefaultsValue::Array{1, 2}));
    EXPECT_EQ(defaults->object("n")->kind(), DefaultsKind::real);
}

TEST_F(UserDefaultsFile, UnwritableFileKeepsValuesInMemory) {
    fs::create_directories(folder);
    std::ofstream(folder / "prefs") << "a file where the folder should be";
    auto defaults = UserDefaults::openFile(file);
    EXPECT_TRUE(defaults->set("k", 3));
    EXPECT_FALSE(defaults->lastWriteSucceeded());
    EXPECT_EQ(defaults->integerValue("k"), 3);
}

TEST_F(UserDefaultsFile, ConcurrentWritersAllLand) {
    auto defaults = UserDefaults::openFile(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                defaults->set(key, i);
                EXPECT_EQ(defaults->integerValue(key), i);
                defaults->set("shared", t);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto inMemory = defaults->dictionaryRepresentation();
    EXPECT_EQ(inMemory.size(), 6u * 50u + 1u);
    defaults->flush();
    EXPECT_EQ(UserDefaults::openFile(file)->dictionaryRepresentation(), inMemory);
}

TEST(UserDefaults, RefusesWhatCannotBeStored) {
    auto defaults = UserDefaults::inMemory();
    defaults->set("k", 1.5);
    const std::vector<DefaultsValue> refused{
        std::numeric_limits<double>::infinity(),
        std::nan(""),
        "bad \xc3",
        DefaultsValue::Array{"ok", "\xed\xa0\x80"},
        DefaultsValue::Dictionary{{"\xc0\xaf", 1}},
    };
    for (const auto& value : refused) {
        EXPECT_FALSE(defaults->set("k", value));
    }
    EXPECT_FALSE(defaults->set("\xff", 1));
    DefaultsValue nested = DefaultsValue::Array{};
    for (int depth = 1; depth < DefaultsValue::maxNestingDepth; ++depth) {
        nested = DefaultsValue::Array{nested};
    }
    EXPECT_TRUE(defaults->set("deepest", nested));
    EXPECT_FALSE(defaults->set("k", DefaultsValue::Array{nested}));
    EXPECT_EQ(defaults->doubleValue("k"), 1.5);
}

TEST(UserDefaults, AccessorsConvertLikeCustomaryDefaults) {
    auto d = UserDefaults::inMemory();
    d->set("true", true);
    d->set("seven", 7);
    d->set("minusHalf", -2.75);
    d->set("zero", 0.0);
    d->set("yes", " YES");
    d->set("numeric", "42abc");
    d->set("word", "nope");
    d->set("bytes", DefaultsValue::Data{1});
    d->set("dict", DefaultsValue::Dictionary{{"a", 1}});
    d->set("huge", 1e300);

    struct Row {
        const char* key;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const Row rows[] = {
        {"absent", false, 0, 0, std::nullopt},
        {"true", true, 1, 1, "1"},
        {"seven", true, 7, 7, "7"},
        {"minusHalf", true, -2, -2.75, "-2.75"},
        {"zero", false, 0, 0, "0"},
        {"yes", true, 0, 0, " YES"},
        {"numeric", true, 42, 42, "42abc"},
        {"word", false, 0, 0, "nope"},
        {"bytes", false, 0, 0, std::nullopt},
        {"dict", false, 0, 0, std::nullopt},
        {"huge", true, std::numeric_limits<std::int64_t>::max(), 1e300, "1e+300"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(d->boolValue(row.key), row.asBool);
        EXPECT_EQ(d->integerValue(row.key), row.asInteger);
        EXPECT_EQ(d->doubleValue(row.key), row.asDouble);
        EXPECT_EQ(d->stringValue(row.key), row.asString);
    }
    EXPECT_EQ(d->dataValue("bytes"), DefaultsValue::Data{1});
    EXPECT_FALSE(d->dataValue("word"));
    EXPECT_FALSE(d->dictionaryValue("bytes"));
    EXPECT_EQ(d->dictionaryValue("dict")->size(), 1u);
}

TEST(UserDefaults, NumberTextsReadTheSameInEveryLocale) {
    // A locale whose decimal separator is a comma, as a Qt application may run with; made here.
    const fs::path locales = fs::path(std::getenv("TMPDIR")) / "locales";
    fs::create_directories(locales);
    const std::string make =
        "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        GTEST_SKIP() << "localedef can't make de_DE.UTF-8 here";
    }
    ::setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    auto d = UserDefaults::inMemory();
    d->set("real", 1.5);
    d->set("text", "2.25");
    const auto written = d->stringValue("real");
    const double read = d->doubleValue("text");
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    EXPECT_EQ(written, "1.5");
    EXPECT_EQ(read, 2.25);
}

TEST(UserDefaults, DeclaredKeysApplyDefaultAndRange) {
    constexpr DefaultsKey<double> volume{"Volume", 1.0, 0.05, 1.4};
    constexpr DefaultsKey<std::int64_t> mode{"Mode", 1, 0, 2};
    const DefaultsKey<bool> sound{"Sound", true};
    const DefaultsKey<std::string> theme{"Theme", "default"};
    auto d = UserDefaults::inMemory();
    EXPECT_EQ(d->read(volume), 1.0);
    EXPECT_EQ(d->read(mode), 1);
    EXPECT_TRUE(d->read(sound));
    EXPECT_EQ(d->read(theme), "default");

    struct Row {
        DefaultsValue stored;
        double volume;
        std::int64_t mode;
    };
    const Row rows[] = {
        {3.0, 1.4, 2}, {-1, 0.05, 0}, {0.5, 0.5, 0}, {"2", 1.4, 2}, {DefaultsValue::Data{}, 1.0, 1},
    };
    for (const auto& row : rows) {
        d->set("Volume", row.stored);
        d->set("Mode", row.stored);
        EXPECT_EQ(d->read(volume), row.volume);
        EXPECT_EQ(d->read(mode), row.mode);
    }
    EXPECT_TRUE(d->write(sound, false));
    EXPECT_FALSE(d->read(sound));
    d->write(theme, std::string("aurora"));
    EXPECT_EQ(d->read(theme), "aurora");
}

TEST(UserDefaults, ApplicationFilesLiveInTheConfigFolder) {
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::applicationFile(platform::DefaultsDomain::engine),
              config / "Nimbrel" / "engine.json");
    EXPECT_EQ(UserDefaults::applicationFile(platform::DefaultsDomain::studio),
              config / "Nimbrel" / "studio.json");
    auto studio = UserDefaults::openApplication(platform::DefaultsDomain::studio);
    studio->set("AppLanguagePref", "ko");
    UserDefaults::setStandard(studio);
    EXPECT_EQ(UserDefaults::standard()->stringValue("AppLanguagePref"), "ko");
    studio->flush();
    EXPECT_TRUE(fs::is_regular_file(config / "Nimbrel" / "studio.json"));
    UserDefaults::setStandard(nullptr);
    EXPECT_FALSE(UserDefaults::standard()->hasValue("AppLanguagePref"));
}
