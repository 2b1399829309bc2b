#include "shared/stage/SaverCapableWindow.h"

#include "shared/stage/StageGL.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QSurfaceFormat>

SaverCapableWindow::SaverCapableWindow(QScreen* screen) : QWindow(screen) {
    setSurfaceType(QSurface::OpenGLSurface);
    // Swaps never wait for the display: the frame clock paces the stage, and the main thread must
    // not block on the GPU.
    QSurfaceFormat surfaceFormat = QSurfaceFormat::defaultFormat();
    surfaceFormat.setSwapInterval(0);
    setFormat(surfaceFormat);
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // The stage's context stays current on this window between frames.
    stagegl::releaseContextBeforeSurfaceGoes(*this, *this);
}

bool SaverCapableWindow::event(QEvent* event) {
    if (event->type() == QEvent::PlatformSurface && beforeSurfaceGoes &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        beforeSurfaceGoes();
    }
    return QWindow::event(event);
}

std::optional<std::uint16_t> SaverCapableWindow::stageKeyCode(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Escape:
        return keyEscape;
    case Qt::Key_Space:
        return keySpace;
    case Qt::Key_Return:
        return keyReturn;
    case Qt::Key_M:
        return keyM;
    default:
        return std::nullopt;
    }
}

void SaverCapableWindow::keyPressEvent(QKeyEvent* event) {
    if (allowKeyFocus) {
        if (const std::optional<std::uint16_t> code = stageKeyCode(event->key())) {
            if (onKeyAction) {
                onKeyAction(*code);
            }
            event->accept();
            return;
        }
    }
    QWindow::keyPressEvent(event);
}

bool SaverCapableWindow::routeMouse(QMouseEvent* event) {
    if (onMouseEvent && onMouseEvent(*event)) {
        event->accept();
        return true;
    }
    return false;
}

void SaverCapableWindow::mousePressEvent(QMouseEvent* event) {
    if (!routeMouse(event)) {
        QWindow::mousePressEvent(event);
    }
}

void SaverCapableWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!routeMouse(event)) {
        QWindow::mouseMoveEvent(event);
    }
}

void SaverCapableWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!routeMouse(event)) {
        QWindow::mouseReleaseEvent(event);
    }
}

void SaverCapableWindow::exposeEvent(QExposeEvent* event) {
    QWindow::exposeEvent(event);
    const bool exposed = isExposed();
    if (exposed != wasExposed_) {
        wasExposed_ = exposed;
        if (onExposeChanged) {
            onExposeChanged(exposed);
        }
    }
}
