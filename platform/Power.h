#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

// Power: the display-sleep inhibition and the power source. The calls to the services wait for their
// answers: the inhibitor makes them on the power service worker (platform/ServiceWorker.h), and the probes
// below are for the worker's jobs, never the main thread. The inhibitor and the watch: main thread.
namespace platform {

// The longest a probe of a system service (UPower, logind) waits for its answer. Probes run on the
// service worker (or as asynchronous calls), never on the main thread, so a slow service is still
// heard: a logind that answers after seconds still reports the lock. A service that never answers
// holds up only the worker's later jobs.
inline constexpr int probeCallTimeoutMs = 5000;

class DisplaySleepInhibitor {
public:
    // Told on the main thread when neither service granted the inhibition of an id; it is over then.
    using Refused = std::function<void(std::uint32_t id)>;

    DisplaySleepInhibitor();
    DisplaySleepInhibitor(const DisplaySleepInhibitor&) = delete;
    DisplaySleepInhibitor& operator=(const DisplaySleepInhibitor&) = delete;
    // Ends every inhibition still held (on the worker, after the calls already asked for).
    ~DisplaySleepInhibitor();

    // Keeps the displays from sleeping for idleness: org.freedesktop.ScreenSaver.Inhibit on the session
    // bus, else a logind idle inhibitor, asked on the service worker. The inhibition's id (never 0) at
    // once; `refused` runs on `context`'s thread when neither service grants one.
    std::uint32_t inhibit(const std::string& application, const std::string& reason,
                          QObject* context = nullptr, Refused refused = {});
    // Ends one inhibition, after its own call; an unknown id does nothing.
    void release(std::uint32_t id);

private:
    struct Held {
        std::optional<std::uint32_t> screenSaverCookie;
        int logindDescriptor = -1;
    };
    // Touched only on the worker; the jobs hold it, so it outlives the inhibitor.
    struct State {
        std::map<std::uint32_t, Held> held;
    };
    std::shared_ptr<State> state_;
    std::vector<std::uint32_t> ids_;
    std::uint32_t nextId_ = 1;
};

// True when the computer runs from its battery: UPower's OnBattery, else the power supplies in sysfs.
// Waits for UPower: service worker only.
bool isOnBatteryPower();

// The same, none when neither UPower nor sysfs describes a power source. Service worker only.
std::optional<bool> providingPowerSourceIsBattery();

// Calls `changed` on the main thread when UPower reports a change of the power source (its
// properties changed). The watch ends when the returned object is dropped.
std::unique_ptr<QObject> watchPowerSource(std::function<void()> changed);

// The sysfs answer under `root` (normally /sys/class/power_supply): true when no mains adapter is
// online and a battery reports "Discharging"; none when `root` holds no power supply.
std::optional<bool> batteryProvidesPowerFromSysfs(const std::filesystem::path& root);

// The kernel's thermal state under `root` (normally /sys/class/thermal): true when a zone has reached
// one of its passive, hot or critical trip points, or a processor's cooling device throttles it. Reads
// files: never on a thread that must not wait.
bool thermalZonesHot(const std::filesystem::path& root);

inline constexpr const char* kSystemThermalRoot = "/sys/class/thermal";
inline constexpr std::chrono::milliseconds kThermalPollInterval{5000};

// Calls `changed` on the main thread each time the system's call for saving power or heat turns on
// or off (off at the start): power-profiles-daemon's "power-saver" profile (asked and watched on the
// system services bus without blocking), or the thermal zones under `thermalRoot`, read on a worker
// thread every `pollInterval`. The watch ends when the returned object is dropped.
std::unique_ptr<QObject> watchLowPowerOrHot(std::function<void(bool lowPowerOrHot)> changed,
                                            std::filesystem::path thermalRoot = kSystemThermalRoot,
                                            std::chrono::milliseconds pollInterval = kThermalPollInterval);

} // namespace platform
