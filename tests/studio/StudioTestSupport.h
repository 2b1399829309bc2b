#pragma once

#include "studio/StudioViewModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QQuickItem>

#include <functional>
#include <string>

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

// The toasts of a view model as they are shown. The toast hides 2 s after it appears, which a loaded
// machine can pass before a test that drives the views gets to read it; the recorder keeps every text.
class ToastRecorder {
public:
    explicit ToastRecorder(StudioViewModel& vm)
        : connection_(QObject::connect(&vm, &StudioViewModel::toastMessageChanged, [this, &vm] {
              if (!vm.toastMessage().empty()) {
                  last_ = vm.toastMessage();
              }
          })) {}
    ~ToastRecorder() { QObject::disconnect(connection_); }
    ToastRecorder(const ToastRecorder&) = delete;
    ToastRecorder& operator=(const ToastRecorder&) = delete;

    // The text of the latest toast shown, empty before the first.
    const std::string& last() const { return last_; }

private:
    std::string last_;
    QMetaObject::Connection connection_;
};
