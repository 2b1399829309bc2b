// One state message end to end: sanitize, encode, sign, post, receive, verify and decode a snapshot of
// about 20 KB. "Loopback" hands the userInfo over in memory; "SessionBus" sends it through the D-Bus
// session bus to this same process (skipped when no session bus is reachable).
#include "platform/NotificationsDBus.h"
#include "shared/link/StateChannel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

StudioStateSnapshot snapshotOfAbout20KB() {
    StudioStateSnapshot s;
    s.activeThemeId = "koi";
    s.themeFolderPaths = {"/usr/share/nimbrel/themes/koi", "/home/user/.local/share/Nimbrel/Themes/rain"};
    s.displays = {{"disp-1", "Built-in Display"}, {"disp-2", "DELL U2720Q"}};
    for (const auto& d : s.displays) {
        DisplayBackdropConfig b;
        b.displayKey = d.key;
        b.displayLabel = d.label;
        s.displayBackdrops.push_back(b);
    }
    for (int i = 0; i < 40; ++i) {
        s.musicPlaylist.push_back(
            {"user:" + std::to_string(i), "Track number " + std::to_string(i), MusicTrackKind::audioFile,
             "/home/user/Music/track" + std::to_string(i) + ".mp3", std::nullopt, 180.5 + i});
    }
    s.pond.available = true;
    for (int i = 0; i < 22 && encodeStudioStateSnapshot(s)->size() < 20'000; ++i) {
        PondFishItem f;
        f.id = "fish-" + std::to_string(i);
        f.displayTitle = "Hana " + std::to_string(i);
        f.varietyName = "Kohaku";
        f.stageLabel = "Adult";
        f.trustLabel = "Friendly";
        f.trust = 0.37f * static_cast<float>(i);
        f.sizeScale = 1.1f;
        s.pond.fishes.push_back(f);
        s.pond.fishCount = static_cast<std::int64_t>(s.pond.fishes.size());
    }
    while (encodeStudioStateSnapshot(s)->size() < 20'000) {
        s.themeFolderPaths.push_back("/home/user/.local/share/Nimbrel/Themes/extra-theme-folder");
    }
    return s;
}

class LoopbackCenter : public platform::NotificationCenter {
public:
    bool post(const std::string&, const platform::NotificationUserInfo& userInfo) override {
        last = userInfo;
        return true;
    }
    bool observe(const std::string&, Observer) override { return false; }
    void flush() override {}
    platform::NotificationUserInfo last;
};

void Loopback(benchmark::State& state) {
    const StudioStateSnapshot snapshot = snapshotOfAbout20KB();
    LoopbackCenter center;
    loadSessionKey();
    for (auto _ : state) {
        publishState(center, snapshot, false);
        std::optional<StudioStateSnapshot> received = decodeStateNotification(center.last);
        if (!received) {
            state.SkipWithError("message rejected");
            break;
        }
        benchmark::DoNotOptimize(received);
    }
    state.counters["json_bytes"] = static_cast<double>(encodeStudioStateSnapshot(snapshot)->size());
}
BENCHMARK(Loopback)->Unit(benchmark::kMicrosecond);

void SessionBus(benchmark::State& state) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("no session bus");
        return;
    }
    static int argc = 1;
    static char name[] = "bench_link";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    std::unique_ptr<platform::NotificationCenter> center = platform::makeDBusNotificationCenter();
    if (!center) {
        state.SkipWithError("no session bus");
        return;
    }
    const StudioStateSnapshot snapshot = snapshotOfAbout20KB();
    int received = 0;
    center->observe(kStudioIPCStateNotification, [&](const platform::NotificationUserInfo& info) {
        if (decodeStateNotification(info)) {
            ++received;
        }
    });
    center->flush();
    loadSessionKey();
    for (auto _ : state) {
        const int before = received;
        publishState(*center, snapshot, false);
        while (received == before) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
}
BENCHMARK(SessionBus)->Unit(benchmark::kMicrosecond);

} // namespace
