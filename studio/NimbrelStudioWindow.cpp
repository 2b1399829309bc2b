#include "studio/NimbrelStudioWindow.h"

#include <QKeyEvent>

NimbrelStudioWindow::NimbrelStudioWindow(QWindow* parent) : QQuickWindow(parent) {
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    setTitle("Nimbrel");
    setColor(QColor::fromRgbF(0.043f, 0.059f, 0.098f, 1.0f));
}

void NimbrelStudioWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (onEscapeKey && onEscapeKey()) {
            event->accept();
            return;
        }
    } else if (event->key() == Qt::Key_W && modifiers == Qt::ControlModifier) {
        event->accept();
        close();
        return;
    }
    QQuickWindow::keyPressEvent(event);
}

bool NimbrelStudioWindow::event(QEvent* event) {
    if (event->type() == QEvent::Close) {
        event->ignore();
        if (onCloseRequested) {
            onCloseRequested();
        }
        return true;
    }
    return QQuickWindow::event(event);
}
