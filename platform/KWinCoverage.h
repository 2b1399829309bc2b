#pragma once

#include <QRect>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDBusServiceWatcher;

// What KWin shows over the desktop of each screen: a full-screen window, or windows (maximized ones,
// say) that fill its work area, on the current virtual desktop and activity, minimized ones and the
// desktop's own windows left out. A script of ours that KWin runs watches the workspace's windows and
// calls Report on /com/nimbrel/KWinCoverage (com.nimbrel.KWinCoverage) with the covered screens each
// time they change. A report counts only from the current owner of org.kde.KWin and with the token
// written into the script; the screens read as uncovered whenever KWin goes or another takes its
// name. The script is loaded through KWin's scripting interface on the shell's service worker (for
// each new KWin again) and unloaded when the coverage goes, or, after the engine was killed, by its
// watchdog. Main thread.
namespace platform {

class KWinCoverage {
public:
    // None without a session bus. `changed` runs on the main thread whenever the covered screens change.
    static std::unique_ptr<KWinCoverage> make(std::function<void()> changed);
    ~KWinCoverage();
    KWinCoverage(const KWinCoverage&) = delete;
    KWinCoverage& operator=(const KWinCoverage&) = delete;

    // Whether KWin covers the screen at `screen` (logical pixels): a covered screen holds its middle.
    // False until KWin's script has told.
    bool covers(const QRect& screen) const;
    const std::vector<QRect>& coveredScreens() const { return covered_; }

    // The screens a report names: "x y width height" for each, joined by ";" (none: empty); nothing
    // for a report that doesn't read so.
    static std::optional<std::vector<QRect>> parseReport(std::string_view text);
    // The script KWin runs, reporting to `service` (a unique bus name) with `token` (hex); empty when
    // either isn't of that form.
    static std::string script(std::string_view service, std::string_view token);
    // The plugin name the script is loaded under.
    static constexpr const char* kPluginName = "nimbrel-stage-coverage";
    // The service a script of ours reports to, as its text names it; empty for another text.
    static std::string serviceOfScript(std::string_view script);
    // After the engine that loaded our script is gone without unloading it (killed): KWin lets go
    // of it, and its file goes, unless it belongs to an engine still on the bus (another that has
    // started since). Whether none of ours is left. Waits for the bus: not the main thread.
    static bool unloadLeftOver();

    class Receiver;

private:
    KWinCoverage() = default;
    void install();
    void report(const QString& sender, const QString& token, const QString& text);
    void set(std::vector<QRect> screens);

    std::function<void()> changed_;
    std::unique_ptr<Receiver> receiver_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    QString service_; // our unique name on the bus
    QString token_;   // written into the script, carried by each of its reports
    QString owner_;   // the unique name of the KWin that runs our script; empty while none
    std::uint64_t installs_ = 0;
    std::filesystem::path scriptFile_;
    std::vector<QRect> covered_;
    // A report that came before the worker told which KWin runs the script; it counts once that is
    // known, if it came from there.
    std::optional<std::pair<QString, std::vector<QRect>>> early_;
};

} // namespace platform
