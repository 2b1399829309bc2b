// The screen saver's monitors alone, on events sent to a window of the test's X server.
#include "EngineShellTestSupport.h"

#include "engine/SaverInput.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A window that notes the key and mouse events that reach it.
class NotingWindow final : public QWindow {
public:
    std::vector<QEvent::Type> received;

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            received.push_back(event->type());
            break;
        default:
            break;
        }
        return QWindow::event(event);
    }
};

const char* name(SaverMouseEvent event) {
    switch (event) {
    case SaverMouseEvent::leftDown:
        return "left down";
    case SaverMouseEvent::rightDown:
        return "right down";
    case SaverMouseEvent::moved:
        return "moved";
    }
    return "?";
}

// Key presses and the mouse's presses and moves on their way to the engine's windows reach the
// handlers, once however often the monitors were installed; what a handler consumes never reaches
// the window, and nothing else is taken. Removed, the monitors take nothing.
TEST(SaverInput, TheMonitorsTakeKeysPressesAndMovesToTheEnginesWindowsUntilRemoved) {
    NotingWindow window;
    window.resize(100, 100);
    QObject notAWindow;
    SaverInput input;
    std::vector<std::string> heard;
    bool consume = true;
    SaverInput::Handlers handlers;
    handlers.key = [&](const QKeyEvent& event) {
        heard.push_back("key " + event.text().toStdString());
        return consume;
    };
    handlers.mouse = [&](SaverMouseEvent event, std::optional<QPointF> pointer) {
        std::string text = name(event);
        if (pointer) {
            text += " at " + std::to_string(std::lround(pointer->x())) + "," +
                    std::to_string(std::lround(pointer->y()));
        }
        heard.push_back(text);
        return consume;
    };
    input.installMonitors(handlers);
    input.installMonitors(handlers);
    ASSERT_TRUE(input.monitorsKeys() && input.monitorsMouse());

    const QPointF at(10, 10);
    // Where the window lies on the desktop: the monitors hand on the event's global point.
    const QPointF global(210, 120);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QEvent>()> make;
        bool toWindow;
        bool consumes;
        std::vector<std::string> heard;
        std::vector<QEvent::Type> received;
    };
    const auto key = [](QEvent::Type type) {
        return [type] {
            return std::make_unique<QKeyEvent>(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        };
    };
    const auto mouse = [&](QEvent::Type type, Qt::MouseButton button) {
        return [&, type, button] {
            return std::make_unique<QMouseEvent>(type, at, at, global, button,
                                                 type == QEvent::MouseMove ? Qt::NoButton : button,
                                                 Qt::NoModifier);
        };
    };
    const std::vector<Case> cases = {
        {"a key press", key(QEvent::KeyPress), true, true, {"key a"}, {}},
        {"a key press left to the window", key(QEvent::KeyPress), true, false, {"key a"}, {QEvent::KeyPress}},
        {"a key release", key(QEvent::KeyRelease), true, true, {}, {QEvent::KeyRelease}},
        {"a left press",
         mouse(QEvent::MouseButtonPress, Qt::LeftButton),
         true,
         true,
         {"left down at 210,120"},
         {}},
        {"a middle press",
         mouse(QEvent::MouseButtonPress, Qt::MiddleButton),
         true,
         true,
         {"left down at 210,120"},
         {}},
        {"a right press",
         mouse(QEvent::MouseButtonPress, Qt::RightButton),
         true,
         true,
         {"right down at 210,120"},
         {}},
        {"a move", mouse(QEvent::MouseMove, Qt::NoButton), true, true, {"moved at 210,120"}, {}},
        {"a release",
         mouse(QEvent::MouseButtonRelease, Qt::LeftButton),
         true,
         true,
         {},
         {QEvent::MouseButtonRelease}},
        {"a key press to an object that is no window", key(QEvent::KeyPress), false, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        window.received.clear();
        consume = c.consumes;
        std::unique_ptr<QEvent> event = c.make();
        QCoreApplication::sendEvent(c.toWindow ? static_cast<QObject*>(&window) : &notAWindow, event.get());
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(window.received, c.received);
    }

    input.removeMonitors();
    EXPECT_FALSE(input.monitorsKeys() || input.monitorsMouse() || input.monitorsDesktopButtons());
    heard.clear();
    window.received.clear();
    consume = true;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent click(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &click);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(window.received, (std::vector<QEvent::Type>{QEvent::KeyPress, QEvent::MouseButtonPress}));
}

} // namespace
