#pragma once

#include <QWindow>

#include <cstdint>
#include <functional>
#include <optional>

class QMouseEvent;

// The borderless window of one stage, below the desktop icons. It takes key focus only while its
// stage is a screen-saver target, and then hands a few keys to the engine. Main thread only.
class SaverCapableWindow : public QWindow {
public:
    // The key codes the engine's screen-saver handler receives.
    static constexpr std::uint16_t keyEscape = 53;
    static constexpr std::uint16_t keySpace = 49;
    static constexpr std::uint16_t keyReturn = 36;
    static constexpr std::uint16_t keyM = 46;

    explicit SaverCapableWindow(QScreen* screen);

    // True only while the stage is a screen-saver target (set by the engine's screen-saver mode).
    bool allowKeyFocus = false;
    std::function<void(std::uint16_t keyCode)> onKeyAction;
    // The stage view's mouse handler: true when it took the event.
    std::function<bool(const QMouseEvent& event)> onMouseEvent;
    // Told when the window becomes exposed or hidden (mapped, unmapped, minimised).
    std::function<void(bool exposed)> onExposeChanged;
    // Told just before the window's native surface goes (closed, or its screen gone), while a render
    // thread may still draw into it.
    std::function<void()> beforeSurfaceGoes;

    bool canBecomeKeyWindow() const { return allowKeyFocus; }
    bool canBecomeMainWindow() const { return canBecomeKeyWindow(); }

    // The stage key code of a Qt key, for the keys the window hands on.
    static std::optional<std::uint16_t> stageKeyCode(int qtKey);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool routeMouse(QMouseEvent* event);
    bool wasExposed_ = false;
};
