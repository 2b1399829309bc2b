// BrowseTabCPU: the studio's CPU time per second of wall time (all its threads, the scene graph's
// render thread included) with the browse tab open: idle (the hero's scene live), with one hovered
// card previewing beside it, and with the window inactive (every preview stopped). Each figure is
// measured over 3 s in a child process of its own after 9 s of warm-up (the first start encodes the
// themes' textures); the counter is cpu_percent.
//
// HeroVersusBare: in one run, the idle studio's CPU against the CPU of the hero's preview tile alone
// (same theme, same size) in a bare window of the studio's size; counters studio_percent,
// bare_percent and their ratio, with the frames per second each showed (studio_fps, bare_fps).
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
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <memory>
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

struct CpuAndFrames {
    double cpuPercent = 0;
    double framesPerSecond = 0;
};

// Over that long: the process's CPU time per second of wall time, in percent of one core, and the
// frames the window showed per second (on a loaded machine fewer frames cost less).
CpuAndFrames cpuPercentOver(QQuickWindow& window, int milliseconds) {
    // Counted on the scene graph's render thread.
    std::atomic<int> frames = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    const double cpuBefore = processCpuSeconds();
    const double wallBefore = benchprobe::monotonicSeconds();
    runEventsFor(milliseconds);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wall = benchprobe::monotonicSeconds() - wallBefore;
    QObject::disconnect(counting);
    return {cpu / wall * 100, frames.load() / wall};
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

void HeroVersusBare(benchmark::State& state) {
    double studio = 0, bare = 0, studioFps = 0, bareFps = 0;
    for (auto _ : state) {
        // The idle probe also prints the hero's theme and size, for the bare window to match.
        const auto idle = benchprobe::runSelf("--browse-cpu-probe", "idle");
        char themeId[256] = {};
        double width = 0, height = 0;
        if (!idle || std::sscanf(idle->text.c_str(), "%lf %255s %lf %lf %lf", &studio, themeId, &width,
                                 &height, &studioFps) != 5) {
            state.SkipWithError("the studio probe measured nothing");
            return;
        }
        const auto alone = benchprobe::runSelf("--browse-cpu-probe", std::string("bare:") + themeId + ":" +
                                                                         std::to_string(width) + ":" +
                                                                         std::to_string(height));
        if (!alone || std::sscanf(alone->text.c_str(), "%lf %lf", &bare, &bareFps) != 2 || bare <= 0) {
            state.SkipWithError("the bare-window probe measured nothing");
            return;
        }
    }
    state.counters["studio_percent"] = studio;
    state.counters["bare_percent"] = bare;
    state.counters["ratio"] = studio / bare;
    state.counters["studio_fps"] = studioFps;
    state.counters["bare_fps"] = bareFps;
}
BENCHMARK(HeroVersusBare)->Iterations(1)->Unit(benchmark::kMillisecond);

// The hero's preview tile alone in a bare window, as the studio's hero shows it: "bare:<theme>:<w>:<h>".
std::unique_ptr<QQuickItem> showBareHero(QQmlEngine& engine, QQuickWindow& window, StudioViewModel& vm,
                                         const std::string& mode) {
    const QStringList fields = QString::fromStdString(mode).split(':');
    if (fields.size() != 4) {
        return nullptr;
    }
    const QString themeId = fields[1];
    QVariantMap theme;
    for (const QVariant& entry : vm.property("themes").toList()) {
        if (entry.toMap().value("id").toString() == themeId) {
            theme = entry.toMap();
        }
    }
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Nimbrel.Studio\nHeroLivePreviewTile {}", QUrl());
    const QVariantMap properties{
        {"vm", QVariant::fromValue<QObject*>(&vm)},
        {"theme", theme},
        {"isApplied", false},
        {"sceneCartridge", vm.themeCartridge(themeId, false)},
        {"previewActive", true},
        {"width", fields[2].toDouble()},
        {"height", fields[3].toDouble()},
    };
    std::unique_ptr<QQuickItem> tile(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    if (!tile) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    tile->setPosition(QPointF(20, 80));
    tile->setParentItem(window.contentItem());
    window.resize(NimbrelStudioWindowController::kContentSize);
    window.setPosition(10, 10);
    window.show();
    window.requestActivate();
    return tile;
}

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
    if (mode.rfind("bare:", 0) == 0) {
        QQmlEngine engine;
        engine.addImportPath("qrc:/qt/qml");
        QQuickWindow window;
        const auto tile = showBareHero(engine, window, vm, mode);
        if (!tile) {
            return 1;
        }
        runEventsFor(9000);
        const CpuAndFrames measured = cpuPercentOver(window, 3000);
        std::printf("%.3f %.2f\n", measured.cpuPercent, measured.framesPerSecond);
        return 0;
    }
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
    const CpuAndFrames measured = cpuPercentOver(window, 3000);
    QQuickItem* hero = findItem(controller.rootView(), "browseHeroCard");
    const QString heroTheme = hero ? hero->property("themeId").toString() : QString();
    std::printf("%.3f %s %.1f %.1f %.2f\n", measured.cpuPercent,
                heroTheme.isEmpty() ? "-" : qPrintable(heroTheme), hero ? hero->width() : 0.0,
                hero ? hero->height() : 0.0, measured.framesPerSecond);
    return 0;
}
