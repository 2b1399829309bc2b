// StudioFirstFrame: the time from starting a process to the studio window's first frame on screen
// (view model, window, root view with the toolbar, the active theme's backdrop and the browse tab
// with its live previews), beside a process that shows an empty QML window; the counters are both
// times and their ratio. Starts after the first (whose shaders the GL driver compiles and caches).
//
// The same program shows the studio window until it is closed, for looking at it (e.g. under
// /work/shared/tools/xshot): `bench_studio --show [language] [tab 0-2] [pond|drop|toast]`.
#include "bench/studio/BrowseTabBench.h"
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioViewModel.h"

#include "bench/support/ChildProbe.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/themes/ThemeResources.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>

namespace {

using benchprobe::monotonicSeconds;

// Seconds from starting the probe to the first frame it reports; negative when it shows none.
double firstFrameOfChild(const char* mode) {
    const auto output = benchprobe::runSelf("--first-frame-probe", mode);
    double shown = 0;
    if (!output || std::sscanf(output->text.c_str(), "%lf", &shown) != 1 || shown <= 0) {
        return -1;
    }
    return shown - output->spawnedAtSeconds;
}

void StudioFirstFrame(benchmark::State& state) {
    // One start of each first, untimed: the GL driver compiles the windows' shaders into its disk
    // cache on the very first start, which every later start reads.
    firstFrameOfChild("empty");
    firstFrameOfChild("studio");
    double empty = 0, studio = 0;
    int runs = 0;
    for (auto _ : state) {
        const double e = firstFrameOfChild("empty");
        const double s = firstFrameOfChild("studio");
        if (e <= 0 || s <= 0) {
            state.SkipWithError("a probe showed no frame");
            return;
        }
        empty += e;
        studio += s;
        ++runs;
        state.SetIterationTime(s);
    }
    state.counters["empty_ms"] = empty / runs * 1000;
    state.counters["studio_ms"] = studio / runs * 1000;
    state.counters["ratio"] = studio / empty;
}
BENCHMARK(StudioFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The built-in themes, as the studio's own discovery finds them before the first snapshot.
std::vector<ThemeCartridge> builtinThemes(AppLanguage language) {
    std::vector<ThemeCartridge> themes;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(ThemeResources::builtinThemesFolder(), error)) {
        if (auto theme = ThemeCartridge::load(entry.path(), language)) {
            themes.push_back(std::move(*theme));
        }
    }
    std::sort(themes.begin(), themes.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return themes;
}

// Waits for the window's first frame on screen and prints its time: taken where the frame is
// swapped (the render thread), not when the GUI thread gets round to the notice, which may queue
// behind work that runs after the first frame.
int reportFirstFrame(QQuickWindow& window) {
    std::atomic<double> swappedAt{0};
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            double none = 0;
            swappedAt.compare_exchange_strong(none, monotonicSeconds());
        },
        Qt::DirectConnection);
    while (swappedAt.load() == 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    std::printf("%.6f\n", swappedAt.load());
    return 0;
}

int runProbe(int argc, char** argv, const std::string& mode) {
    // Both windows are set up as the studio program sets up its own (the renderer's shared contexts
    // and surface format), so that the studio's live previews draw.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    MetalSharedResources::configureProcess();
    // The studio's own font set, as its program narrows it.
    std::future<void> fonts;
    if (mode != "empty") {
        fonts = NimbrelStudioWindowController::configureProcessFonts();
    }
    QApplication app(argc, argv);
    if (fonts.valid()) {
        fonts.wait();
    }
    if (mode == "empty") {
        QQuickWindow window;
        window.resize(NimbrelStudioWindowController::kContentSize);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { anchors.fill: parent }", QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        if (!item) {
            return 1;
        }
        item->setParentItem(window.contentItem());
        window.show();
        return reportFirstFrame(window);
    }
    // As the studio program does: the controller (whose views start loading) before the themes.
    StudioViewModel vm;
    NimbrelStudioWindowController controller(vm);
    vm.setThemes(builtinThemes(vm.activeLanguage()));
    controller.presentWindow();
    return reportFirstFrame(controller.window());
}

int showStudio(int argc, char** argv, std::optional<AppLanguage> language, int tab,
               const std::string& state) {
    MetalSharedResources::configureProcess();
    std::future<void> fonts = NimbrelStudioWindowController::configureProcessFonts();
    QApplication app(argc, argv);
    fonts.wait();
    StudioViewModel vm;
    if (language) {
        vm.setActiveLanguage(*language);
    }
    vm.setThemes(builtinThemes(vm.activeLanguage()));
    NimbrelStudioWindowController controller(vm);
    controller.onWindowClosed = [] { QCoreApplication::quit(); };
    vm.selectTab(tab);
    controller.presentWindow();
    if (state == "pond") {
        vm.setShowPondSheet(true);
    } else if (state == "drop") {
        controller.rootView()->setProperty("isDropTargeted", true);
    } else if (state == "toast") {
        vm.showToast(QString::fromUtf8(
            AppLocaleStrings::forLanguage(vm.activeLanguage()).toolbar.previewSaver.data()));
    }
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--first-frame-probe") == 0) {
        int probeArgc = 1;
        return runProbe(probeArgc, argv, argv[2]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--browse-cpu-probe") == 0) {
        int probeArgc = 1;
        return runBrowseCpuProbe(probeArgc, argv, argv[2]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--show") == 0) {
        int showArgc = 1;
        return showStudio(showArgc, argv, argc >= 3 ? appLanguageFromRawValue(argv[2]) : std::nullopt,
                          argc >= 4 ? std::atoi(argv[3]) : 0, argc >= 5 ? argv[4] : "");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
