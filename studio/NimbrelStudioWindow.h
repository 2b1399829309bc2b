#pragma once

#include <QQuickWindow>

#include <functional>

// The studio's one window: no system title bar or window buttons (the toolbar draws its own), the
// content fills the whole frame, Escape is offered to the view first and Ctrl+W closes. Closing never
// destroys the window: the close request goes to `onCloseRequested`, which decides.
class NimbrelStudioWindow : public QQuickWindow {
    Q_OBJECT

public:
    explicit NimbrelStudioWindow(QWindow* parent = nullptr);

    // Asked first when Escape is pressed without modifiers; true means the press was used up.
    std::function<bool()> onEscapeKey;
    // Called for every close request (Ctrl+W, the window manager's close); the window stays open.
    std::function<void()> onCloseRequested;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};
