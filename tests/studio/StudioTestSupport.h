#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QQuickItem>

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

// The first item named `name` in the visual tree below `root` (delegates included).
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}
