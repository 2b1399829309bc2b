#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Runs the event loop until `condition` holds or the deadline passes; the condition's last answer.
inline bool waitUntil(const std::function<bool()>& condition, int deadlineMilliseconds = 10000) {
    QDeadlineTimer deadline(deadlineMilliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
