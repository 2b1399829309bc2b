// Installing a theme pack against copying its files. The pack holds 400 files of 512 KiB (200 MiB in
// all), deflated into one zip; each iteration validates and imports it into an empty Themes folder
// (read, check, extract into the private unpack folder, copy into staging, parse, move into place),
// then copies the same 400 files from a folder into an empty folder. The counters give the mean
// milliseconds of each and their ratio. The validation alone is measured apart. Scratch files live in
// a temporary folder of their own.
#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ThemePackFiles.h"
#include "shared/themes/ZipPackArchive.h"

#include "tests/themes/ThemeFixtures.h"
#include "tests/themes/ZipFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 400;
constexpr std::size_t kFileBytes = 512 * 1024;

// Bytes that deflate to about half their size, like the pictures and sounds of a pack do not, but
// enough for a 200 MiB pack to stay under the archive limit.
std::string fileContent(int index) {
    std::mt19937 random(static_cast<std::uint32_t>(index));
    std::string bytes(kFileBytes, '\0');
    for (char& c : bytes) {
        c = static_cast<char>('a' + random() % 16);
    }
    return bytes;
}

struct Scratch {
    fs::path root;
    fs::path pack;
    fs::path sourceFolder;

    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "nimbrel-pack-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        sourceFolder = root / "source" / "bench";
        zipfix::Archive archive;
        zipfix::Entry top;
        top.name = "bench/";
        top.unixMode = 040755;
        archive.entries.push_back(top);
        auto add = [&](const std::string& name, const std::string& data) {
            zipfix::Entry e;
            e.name = "bench/" + name;
            e.data = data;
            e.deflate = true;
            e.deflateLevel = 1;
            archive.entries.push_back(e);
            writeFile(sourceFolder / name, data);
        };
        add("theme.json", R"({"id": "bench"})");
        add("bg_4k.jpg", pngHeader(64, 36));
        for (int i = 0; i < kFiles - 2; ++i) {
            add("assets/file" + std::to_string(i) + ".bin", fileContent(i));
        }
        pack = root / "bench.nimpack";
        zipfix::writeTo(pack, zipfix::build(archive));
    }
    ~Scratch() { theme_pack_files::removeTree(root); }
};

const Scratch& sharedScratch() {
    static const Scratch scratch;
    return scratch;
}

void PackImportVersusCopy(benchmark::State& state) {
    const Scratch& scratch = sharedScratch();
    const fs::path themes = scratch.root / "themes";
    const fs::path copied = scratch.root / "copied";
    double importSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const ThemePackResult<ThemeCartridge> result = ThemeCartridge::importThemePack(scratch.pack, themes);
        const auto t1 = std::chrono::steady_clock::now();
        fs::copy(scratch.sourceFolder, copied, fs::copy_options::recursive);
        const auto t2 = std::chrono::steady_clock::now();
        if (!std::holds_alternative<ThemeCartridge>(result)) {
            state.SkipWithError(std::get<ThemePackError>(result).localizedDescription.c_str());
            break;
        }
        importSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.PauseTiming();
        theme_pack_files::removeTree(themes);
        theme_pack_files::removeTree(copied);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["import_ms"] = importSeconds * 1000 / n;
    state.counters["copy_ms"] = copySeconds * 1000 / n;
    state.counters["ratio"] = copySeconds > 0 ? importSeconds / copySeconds : 0;
}

BENCHMARK(PackImportVersusCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

// The validation alone: reading the archive whole and checking its headers, nothing inflated.
void PackValidation(benchmark::State& state) {
    const Scratch& scratch = sharedScratch();
    const auto texts = app_locale::makeBundleAndValidationStrings(AppLanguage::en);
    for (auto _ : state) {
        ThemePackResult<ZipPackArchive> archive =
            ZipPackArchive::read(scratch.pack, kPackMaxUncompressedBytes, kPackMaxEntries, texts);
        if (!std::holds_alternative<ZipPackArchive>(archive)) {
            state.SkipWithError("the pack was refused");
            break;
        }
        benchmark::DoNotOptimize(archive);
    }
}

BENCHMARK(PackValidation)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
