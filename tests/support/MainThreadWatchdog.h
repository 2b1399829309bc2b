#pragma once

// Watches the main thread while a test runs. Every stretch over the limit between the start of one
// event's delivery and the next beat (the next event, or the loop going to sleep) is a stall, named
// after the event it was delivering: its receiver's class and name and the event's type. Time the
// loop spends asleep is never a stall.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QThread>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

class MainThreadWatchdog final : public QObject {
public:
    struct Stall {
        std::chrono::milliseconds duration{0};
        std::string cause;
    };

    explicit MainThreadWatchdog(std::chrono::milliseconds limit = std::chrono::milliseconds(50))
        : limit_(limit) {
        QCoreApplication::instance()->installEventFilter(this);
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { beat("", true); });
            connect(dispatcher, &QAbstractEventDispatcher::awake, this,
                    [this] { beat("between events", false); });
        }
        beat("between events", false);
    }
    ~MainThreadWatchdog() override {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeEventFilter(this);
        }
    }

    // The stalls so far, longest first is not promised: in the order they ended.
    const std::vector<Stall>& stalls() const { return stalls_; }
    std::chrono::milliseconds longest() const {
        std::chrono::milliseconds longest{0};
        for (const Stall& stall : stalls_) {
            longest = std::max(longest, stall.duration);
        }
        return longest;
    }
    std::string report() const {
        std::string text;
        for (const Stall& stall : stalls_) {
            text += std::to_string(stall.duration.count()) + " ms in " + stall.cause + "\n";
        }
        return text;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (QThread::currentThread() == thread()) {
            const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
            std::string cause = std::string(type ? type : "event ") +
                                (type ? "" : std::to_string(static_cast<int>(event->type()))) + " to " +
                                watched->metaObject()->className();
            if (!watched->objectName().isEmpty()) {
                cause += " \"" + watched->objectName().toStdString() + "\"";
            }
            beat(std::move(cause), false);
        }
        return false;
    }

private:
    void beat(std::string cause, bool asleep) {
        const auto now = std::chrono::steady_clock::now();
        const auto busy = std::chrono::duration_cast<std::chrono::milliseconds>(now - since_);
        if (!asleep_ && busy > limit_) {
            stalls_.push_back({busy, cause_});
        }
        since_ = now;
        cause_ = std::move(cause);
        asleep_ = asleep;
    }

    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    std::string cause_;
    bool asleep_ = false;
    std::vector<Stall> stalls_;
};

} // namespace test_support
