// BrowseTabCPU: the studio's CPU time per second of wall time (all its threads, the scene graph's
// render thread included) with the browse tab open: idle (the hero's scene live), with one hovered
// card previewing beside it, and with the window inactive (every preview stopped). Each figure is
// measured over 3 s in a child process of its own after 9 s of warm-up (the first start encodes the
// themes' textures); the counter is cpu_percent.
#include "bench/studio/BrowseTabBench.h"

#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioViewModel.h"

#include "bench/support/ChildProbe.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/themes/ThemeResources.h"
#include "tests/studio/StudioTestSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace {

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for that long, sleeping while nothing happens.
void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void BrowseTabCPU(benchmark::State& state, const char* mode) {
    double percent = 0;
    for (auto _ : state) {
        const auto output = benchprobe::runSelf("--browse-cpu-probe", mode);
        if (!output || std::sscanf(output->text.c_str(), "%lf", &percent) != 1 || percent < 0) {
            state.SkipWithError("the probe measured nothing");
            return;
        }
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK_CAPTURE(BrowseTabCPU, idle, "idle")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BrowseTabCPU, hoveredCard, "hover")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BrowseTabCPU, inactiveWindow, "inactive")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int runBrowseCpuProbe(int argc, char** argv, const std::string& mode) {
    MetalSharedResources::configureProcess();
    QApplication app(argc, argv);
    StudioViewModel vm;
    std::vector<ThemeCartridge> themes;
    for (const char* name : {"01-velmora", "04-pixel-campfire-cabin"}) {
        if (auto theme =
                ThemeCartridge::load(ThemeResources::builtinThemesFolder() / name, AppLanguage::en)) {
            themes.push_back(std::move(*theme));
        }
    }
    vm.setThemes(std::move(themes));
    NimbrelStudioWindowController controller(vm);
    controller.presentWindow(QPointF(10, 10));
    QQuickWindow& window = controller.window();
    // The first start encodes the theme's textures for the compressed cache on a background queue.
    runEventsFor(8000);
    QWindow other;
    if (mode == "hover") {
        QQuickItem* card = findItem(controller.rootView(), "themeCard:04-pixel-campfire-cabin");
        QQuickItem* scroller = findItem(controller.rootView(), "scroller");
        if (!card || !scroller) {
            return 1;
        }
        QQmlProperty(scroller, "contentY")
            .write(std::max(0.0, card->mapToItem(scroller, QPointF(0, 0)).y() - 40));
        runEventsFor(200);
        const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QMouseEvent move(QEvent::MouseMove, centre, window.mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
    } else if (mode == "inactive") {
        other.resize(200, 200);
        other.show();
        other.requestActivate();
    }
    runEventsFor(1000);
    const double cpuBefore = processCpuSeconds();
    const double wallBefore = benchprobe::monotonicSeconds();
    runEventsFor(3000);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wall = benchprobe::monotonicSeconds() - wallBefore;
    std::printf("%.3f\n", cpu / wall * 100);
    return 0;
}
