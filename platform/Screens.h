#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScreen;

// The connected screens as the engine sees them. Main thread.
namespace platform {

// A rectangle in Qt's global coordinates (y down), in logical pixels.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// One connected screen.
struct ScreenInfo {
    // The screen's name as the system shows it: the monitor's model from its EDID, the connector name
    // when the model is unknown, "Built-in Display" for a laptop's own panel without a model name.
    std::string name;
    // The RandR output id of the screen; 0 when there is none.
    std::uint32_t displayNumber = 0;
    // The connector's name ("HDMI-1", "eDP-1"); empty when unknown.
    std::string connector;
    // A laptop's own panel (an eDP, LVDS or DSI connector).
    bool builtIn = false;
    ScreenRect geometry;
    double refreshRateHz = 60;
    double devicePixelRatio = 1;
    // The Qt screen behind this entry; null for screens of a test set.
    QScreen* qscreen = nullptr;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The connected screens, the primary one first. Empty when there is none.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // Called after screens are added or removed, or change their geometry or primary role.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

// Whether a connector name belongs to a laptop's own panel (eDP, LVDS, DSI, any case).
bool isBuiltInConnector(const std::string& connector);

// The screens of the running QGuiApplication on the xcb platform, with their RandR output ids.
// Needs a QGuiApplication.
std::unique_ptr<Screens> makeQtScreens();

// A screen set that tests fill in.
class FakeScreens final : public Screens {
public:
    explicit FakeScreens(std::vector<ScreenInfo> screens = {}) : screens_(std::move(screens)) {}
    std::vector<ScreenInfo> screens() const override { return screens_; }
    void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    // Replaces the set and calls the change handler.
    void setScreens(std::vector<ScreenInfo> screens);

private:
    std::vector<ScreenInfo> screens_;
    std::function<void()> handler_;
};

} // namespace platform
