#include "engine/SaverInput.h"

#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

constexpr double clickGraceSeconds = 0.45;
constexpr double moveGraceSeconds = 1.2;
constexpr double moveDistanceSquared = 1600;

// A filter on every event the engine receives (its local monitors): the handler says whether the event
// is consumed.
class LocalEventMonitor final : public QObject {
public:
    using Handler = std::function<bool(QEvent&)>;
    explicit LocalEventMonitor(Handler handler) : handler_(std::move(handler)) {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installEventFilter(this);
        }
    }
    ~LocalEventMonitor() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each event reaches the filter once, on its way to a window.
        return watched->isWindowType() && handler_(*event);
    }

private:
    Handler handler_;
};

} // namespace

SaverInput::SaverInput() = default;

SaverInput::~SaverInput() = default;

void SaverInput::entered(double uptime, QPointF pointer) {
    saverEnterTimestamp_ = uptime;
    saverInitialMousePt_ = pointer;
}

void SaverInput::installMonitors(Handlers handlers) {
    if (!localKeyMonitor_) {
        localKeyMonitor_ = std::make_shared<LocalEventMonitor>([key = handlers.key](QEvent& event) {
            return event.type() == QEvent::KeyPress && key(static_cast<QKeyEvent&>(event));
        });
    }
    if (!localMouseMonitor_) {
        localMouseMonitor_ = std::make_shared<LocalEventMonitor>([mouse = handlers.mouse](QEvent& event) {
            if (event.type() != QEvent::MouseButtonPress && event.type() != QEvent::MouseMove) {
                return false;
            }
            // The event's own global point: no query of the window system.
            const auto& mouseEvent = static_cast<const QMouseEvent&>(event);
            const QPointF at = mouseEvent.globalPosition();
            if (event.type() == QEvent::MouseMove) {
                return mouse(SaverMouseEvent::moved, at);
            }
            return mouse(mouseEvent.button() == Qt::RightButton ? SaverMouseEvent::rightDown
                                                                : SaverMouseEvent::leftDown,
                         at);
        });
    }
    if (!saverGlobalEventMonitor_) {
        std::unique_ptr<platform::DesktopButtonMonitor> monitor = platform::monitorDesktopButtons(
            [mouse = handlers.mouse](platform::DesktopButtonEvent event,
                                     std::optional<platform::PointerState> at) {
                if (event != platform::DesktopButtonEvent::leftUp) {
                    mouse(event == platform::DesktopButtonEvent::rightDown ? SaverMouseEvent::rightDown
                                                                           : SaverMouseEvent::leftDown,
                          at ? std::optional<QPointF>(QPointF(at->position.x, at->position.y))
                             : std::nullopt);
                }
            });
        saverGlobalEventMonitor_ = std::shared_ptr<platform::DesktopButtonMonitor>(std::move(monitor));
    }
}

void SaverInput::removeMonitors() {
    localKeyMonitor_.reset();
    localMouseMonitor_.reset();
    saverGlobalEventMonitor_.reset();
}

bool SaverInput::endsSaver(SaverMouseEvent event, double uptime, std::optional<QPointF> pointer) const {
    const double elapsed = uptime - saverEnterTimestamp_;
    if (event == SaverMouseEvent::moved) {
        if (!pointer || elapsed <= moveGraceSeconds) {
            return false;
        }
        const QPointF d = *pointer - saverInitialMousePt_;
        return d.x() * d.x() + d.y() * d.y() > moveDistanceSquared;
    }
    return elapsed > clickGraceSeconds;
}

void SaverInput::observeResignActive(std::function<void()> resigned) {
    if (qGuiApp == nullptr || observesResignActive_) {
        return;
    }
    observesResignActive_ = true;
    QPointer<SaverInput> self(this);
    // Told while Qt hands the focus over: the saver's windows are taken down on the next turn, if the
    // focus has not come back by then.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                     [self, resigned = std::move(resigned)](Qt::ApplicationState state) {
                         if (!self || state == Qt::ApplicationActive) {
                             return;
                         }
                         QTimer::singleShot(0, self, [resigned] {
                             if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
                                 resigned();
                             }
                         });
                     });
}
