#include "platform/KWinCoverage.h"

#include "platform/Files.h"
#include "platform/ServiceWorker.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace platform {
namespace {

constexpr const char* kKWinService = "org.kde.KWin";
constexpr const char* kScriptingPath = "/Scripting";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";
constexpr const char* kPath = "/com/nimbrel/KWinCoverage";
constexpr std::size_t kScreenLimit = 64;
constexpr std::size_t kReportLimit = 4096;
constexpr int kCallTimeoutMs = 5000;

// Plasma 5 (workspace.clientList(), screens by number) and Plasma 6 (workspace.windowList(), Output
// objects) alike. It reports the screens whose work area one window holds whole, or several together
// at each point of a grid over it.
constexpr std::string_view kScriptTemplate = R"JS((function () {
    var service = "@SERVICE@";
    var token = "@TOKEN@";
    var plasma6 = typeof workspace.windowList === "function";
    var reported = null;

    function windows() {
        return plasma6 ? workspace.windowList() : workspace.clientList();
    }

    function screens() {
        var list = [];
        var desktop = workspace.currentDesktop;
        if (plasma6) {
            var outputs = workspace.screens;
            for (var i = 0; i < outputs.length; ++i) {
                list.push({whole: outputs[i].geometry,
                           work: workspace.clientArea(KWin.MaximizeArea, outputs[i], desktop)});
            }
        } else {
            for (var s = 0; s < workspace.numScreens; ++s) {
                list.push({whole: workspace.clientArea(KWin.ScreenArea, s, desktop),
                           work: workspace.clientArea(KWin.MaximizeArea, s, desktop)});
            }
        }
        return list;
    }

    function onCurrentDesktop(w) {
        if (w.onAllDesktops) {
            return true;
        }
        if (plasma6) {
            var current = workspace.currentDesktop;
            var desktops = w.desktops || [];
            for (var i = 0; i < desktops.length; ++i) {
                if (desktops[i] && current && desktops[i].id === current.id) {
                    return true;
                }
            }
            return false;
        }
        return w.desktop === workspace.currentDesktop;
    }

    function onCurrentActivity(w) {
        var activities = w.activities;
        return !activities || activities.length === 0 ||
               activities.indexOf(String(workspace.currentActivity)) >= 0;
    }

    function hides(w, gone) {
        return w !== gone && w.normalWindow && !w.desktopWindow && !w.dock && !w.minimized && !w.hidden &&
               !w.deleted && !(w.opacity < 0.85) && onCurrentDesktop(w) && onCurrentActivity(w);
    }

    function holds(r, x, y) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    }

    function covered(area, rects) {
        if (!(area.width > 24 && area.height > 24)) {
            return false;
        }
        for (var i = 0; i < rects.length; ++i) {
            var r = rects[i];
            if (r.x <= area.x + 1 && r.y <= area.y + 1 && r.x + r.width >= area.x + area.width - 1 &&
                r.y + r.height >= area.y + area.height - 1) {
                return true;
            }
        }
        for (var row = 0; row < 8; ++row) {
            var y = area.y + 12 + row * (area.height - 24) / 7;
            for (var column = 0; column < 12; ++column) {
                var x = area.x + 12 + column * (area.width - 24) / 11;
                var hit = false;
                for (var j = 0; j < rects.length && !hit; ++j) {
                    hit = holds(rects[j], x, y);
                }
                if (!hit) {
                    return false;
                }
            }
        }
        return rects.length > 0;
    }

    function update(gone) {
        var rects = [];
        var all = windows();
        for (var i = 0; i < all.length; ++i) {
            if (hides(all[i], gone)) {
                rects.push(all[i].frameGeometry);
            }
        }
        var parts = [];
        var list = screens();
        for (var s = 0; s < list.length; ++s) {
            if (covered(list[s].work, rects)) {
                var g = list[s].whole;
                parts.push([g.x, g.y, g.width, g.height].map(Math.round).join(" "));
            }
        }
        var text = parts.join(";");
        if (text !== reported) {
            reported = text;
            callDBus(service, "/com/nimbrel/KWinCoverage", "com.nimbrel.KWinCoverage", "Report", token, text);
        }
    }

    function on(object, names, handler) {
        for (var i = 0; i < names.length; ++i) {
            var signal = object[names[i]];
            if (signal && typeof signal.connect === "function") {
                signal.connect(handler);
            }
        }
    }

    function watch(w) {
        on(w, ["frameGeometryChanged", "fullScreenChanged", "minimizedChanged", "desktopChanged",
               "desktopsChanged", "activitiesChanged", "opacityChanged", "windowShown", "windowHidden",
               "hiddenChanged"], function () { update(null); });
    }

    on(workspace, ["clientAdded", "windowAdded"], function (w) {
        if (w) {
            watch(w);
        }
        update(null);
    });
    on(workspace, ["clientRemoved", "windowRemoved"], function (w) { update(w); });
    on(workspace, ["clientMinimized", "clientUnminimized", "clientFullScreenSet", "clientMaximizeSet",
                   "clientActivated", "windowActivated", "currentDesktopChanged", "currentActivityChanged",
                   "numberScreensChanged", "screenResized", "screensChanged", "virtualScreenGeometryChanged"],
       function () { update(null); });
    var present = windows();
    for (var i = 0; i < present.length; ++i) {
        watch(present[i]);
    }
    update(null);
})();
)JS";

bool isUniqueName(std::string_view name) {
    return name.size() > 1 && name.size() < 256 && name.front() == ':' &&
           std::all_of(name.begin() + 1, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool isHex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string replaced(std::string text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

std::optional<int> integer(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::filesystem::path scriptFileOf() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return {};
    }
    return std::filesystem::path(runtime) / "Nimbrel" / "kwin" / "stage-coverage.js";
}

QDBusMessage scriptingCall(const QString& destination, const char* method) {
    return QDBusMessage::createMethodCall(destination, kScriptingPath, kScriptingInterface, method);
}

// On the worker: our script into the KWin that owns its name now, any earlier one of ours (of an
// engine that was killed) out first. The owner's unique name when KWin runs it; empty otherwise.
QString loadScript(const std::filesystem::path& file, const std::string& text) {
    if (file.empty() || text.empty() || !ensurePrivateDirectory(file.parent_path().parent_path()) ||
        !ensurePrivateDirectory(file.parent_path()) || !writeFileAtomically(file, text)) {
        return {};
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.interface();
    if (names == nullptr) {
        return {};
    }
    const QDBusReply<QString> owner = names->serviceOwner(kKWinService);
    if (!owner.isValid() || owner.value().isEmpty()) {
        return {};
    }
    QDBusMessage unload = scriptingCall(owner.value(), "unloadScript");
    unload << QString::fromLatin1(KWinCoverage::kPluginName);
    bus.call(unload, QDBus::Block, kCallTimeoutMs);
    QDBusMessage load = scriptingCall(owner.value(), "loadScript");
    load << QString::fromStdString(file.string()) << QString::fromLatin1(KWinCoverage::kPluginName);
    const QDBusMessage loaded = bus.call(load, QDBus::Block, kCallTimeoutMs);
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().first().toInt() < 0) {
        return {};
    }
    const QDBusMessage started =
        bus.call(scriptingCall(owner.value(), "start"), QDBus::Block, kCallTimeoutMs);
    return started.type() == QDBusMessage::ReplyMessage ? owner.value() : QString();
}

} // namespace

class KWinCoverage::Receiver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.nimbrel.KWinCoverage")
public:
    std::function<void(const QString& sender, const QString& token, const QString& text)> onReport;

public Q_SLOTS:
    Q_SCRIPTABLE void Report(const QString& token, const QString& covered) {
        if (onReport) {
            onReport(message().service(), token, covered);
        }
    }
};

std::string KWinCoverage::serviceOfScript(std::string_view script) {
    constexpr std::string_view lead = "var service = \"";
    const std::size_t at = script.find(lead);
    const std::size_t end = at == std::string_view::npos ? at : script.find('"', at + lead.size());
    if (end == std::string_view::npos) {
        return {};
    }
    const std::string_view service = script.substr(at + lead.size(), end - at - lead.size());
    return isUniqueName(service) ? std::string(service) : std::string();
}

bool KWinCoverage::unloadLeftOver() {
    const std::filesystem::path file = scriptFileOf();
    if (file.empty()) {
        return true;
    }
    const ReadResult read = readFileSafely(file, 64 * 1024);
    if (read.status != ReadStatus::ok) {
        return read.status == ReadStatus::absent;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.interface();
    const std::string service = serviceOfScript(read.bytes);
    if (names == nullptr) {
        return false;
    }
    if (!service.empty()) {
        const QDBusReply<bool> owned = names->isServiceRegistered(QString::fromStdString(service));
        if (!owned.isValid() || owned.value()) {
            return false;
        }
    }
    QDBusMessage unload = scriptingCall(kKWinService, "unloadScript");
    unload.setAutoStartService(false);
    unload << QString::fromLatin1(kPluginName);
    bus.call(unload, QDBus::Block, kCallTimeoutMs);
    std::error_code error;
    std::filesystem::remove(file, error);
    return !error;
}

std::unique_ptr<KWinCoverage> KWinCoverage::make(std::function<void()> changed) {
    std::unique_ptr<KWinCoverage> made;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !isUniqueName(bus.baseService().toStdString())) {
        return made;
    }
    made.reset(new KWinCoverage());
    KWinCoverage* self = made.get();
    self->changed_ = std::move(changed);
    self->service_ = bus.baseService();
    QRandomGenerator* random = QRandomGenerator::system();
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        const quint64 word = random->generate64();
        bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    self->token_ = QString::fromStdString(hexEncode(bytes));
    self->scriptFile_ = scriptFileOf();
    self->receiver_ = std::make_unique<Receiver>();
    self->receiver_->onReport = [self](const QString& sender, const QString& token, const QString& text) {
        self->report(sender, token, text);
    };
    if (!bus.registerObject(kPath, self->receiver_.get(), QDBusConnection::ExportScriptableSlots)) {
        made.reset();
        return made;
    }
    self->watcher_ =
        std::make_unique<QDBusServiceWatcher>(kKWinService, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(self->watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, self->receiver_.get(),
                     [self](const QString&, const QString&, const QString& newOwner) {
                         self->owner_.clear();
                         self->early_.reset();
                         self->set({});
                         if (!newOwner.isEmpty()) {
                             self->install();
                         }
                     });
    self->install();
    return made;
}

KWinCoverage::~KWinCoverage() {
    QDBusConnection::sessionBus().unregisterObject(kPath);
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    // KWin runs the script no more, and its file goes.
    ServiceWorker::of(DesktopService::shell).post([file = scriptFile_] {
        QDBusMessage unload = scriptingCall(kKWinService, "unloadScript");
        unload << QString::fromLatin1(kPluginName);
        QDBusConnection::sessionBus().call(unload, QDBus::Block, kCallTimeoutMs);
        if (!file.empty()) {
            std::error_code error;
            std::filesystem::remove(file, error);
        }
    });
}

void KWinCoverage::install() {
    const std::uint64_t serial = ++installs_;
    const std::string text = script(service_.toStdString(), token_.toStdString());
    ServiceWorker::of(DesktopService::shell)
        .call<QString>(
            receiver_.get(), [file = scriptFile_, text] { return loadScript(file, text); },
            [this, serial](QString owner) {
                if (serial != installs_) {
                    return;
                }
                owner_ = owner;
                if (early_ && !owner_.isEmpty() && early_->first == owner_) {
                    set(std::move(early_->second));
                }
                early_.reset();
            });
}

void KWinCoverage::report(const QString& sender, const QString& token, const QString& text) {
    if (token != token_ || sender.isEmpty()) {
        return;
    }
    std::optional<std::vector<QRect>> screens = parseReport(text.toStdString());
    if (!screens) {
        return;
    }
    if (owner_.isEmpty()) {
        early_.emplace(sender, std::move(*screens));
        return;
    }
    if (sender == owner_) {
        set(std::move(*screens));
    }
}

void KWinCoverage::set(std::vector<QRect> screens) {
    if (screens == covered_) {
        return;
    }
    covered_ = std::move(screens);
    if (changed_) {
        changed_();
    }
}

bool KWinCoverage::covers(const QRect& screen) const {
    const QPoint middle(screen.x() + screen.width() / 2, screen.y() + screen.height() / 2);
    return std::any_of(covered_.begin(), covered_.end(), [&](const QRect& r) { return r.contains(middle); });
}

std::optional<std::vector<QRect>> KWinCoverage::parseReport(std::string_view text) {
    std::vector<QRect> screens;
    if (text.size() > kReportLimit) {
        return std::nullopt;
    }
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(';'), text.size());
        std::string_view part = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        int values[4] = {};
        for (int& value : values) {
            const std::size_t space = std::min(part.find(' '), part.size());
            const std::optional<int> read = integer(part.substr(0, space));
            if (!read) {
                return std::nullopt;
            }
            value = *read;
            part.remove_prefix(std::min(space + 1, part.size()));
        }
        if (!part.empty() || values[2] <= 0 || values[3] <= 0 || screens.size() == kScreenLimit) {
            return std::nullopt;
        }
        screens.emplace_back(values[0], values[1], values[2], values[3]);
    }
    return screens;
}

std::string KWinCoverage::script(std::string_view service, std::string_view token) {
    if (!isUniqueName(service) || !isHex(token)) {
        return {};
    }
    return replaced(replaced(std::string(kScriptTemplate), "@SERVICE@", service), "@TOKEN@", token);
}

} // namespace platform

#include "KWinCoverage.moc"
