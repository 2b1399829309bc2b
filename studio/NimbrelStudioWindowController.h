#pragma once

#include "studio/NimbrelStudioWindow.h"
#include "studio/StudioViewModel.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;

// Creates the studio window, hosts the root view in it, places it on the screen where the user is
// working, brings it forward, and tears the view down when it is closed. Main thread only.
class NimbrelStudioWindowController : public QObject {
    Q_OBJECT

public:
    // Wires the model's three window callbacks (close, minimize, zoom) and Escape, which closes
    // only the pond sheet. The window is created hidden; the root view's types start loading on
    // Qt's loader thread, so that a program that makes its controller early has them by the time
    // it presents the window.
    explicit NimbrelStudioWindowController(StudioViewModel& viewModel, QObject* parent = nullptr);
    ~NimbrelStudioWindowController() override;

    // The families the views draw with, in every language, and those that draw the symbols of their
    // texts that Noto Sans lacks.
    static std::vector<std::string_view> processFontFamilies();
    // Narrows the process's fonts to `processFontFamilies` (other families keep their upright regular
    // face, for the scripts and symbols those lack), on a thread of its own: started before the
    // application object, which is set up meanwhile, and waited for before anything uses fonts.
    [[nodiscard]] static std::future<void> configureProcessFonts();

    NimbrelStudioWindow& window() { return *window_; }
    StudioViewModel* viewModel() const { return viewModel_; }
    // The root view while the window is presented; null before the first presentation and after closing.
    QQuickItem* rootView() const { return hostingView_.get(); }

    // Called by closeWindow once the caches are cleared and before the window is hidden, so that a
    // handler that ends the process never waits for the render thread.
    std::function<void()> onWindowClosed;

    // Builds the root view when needed, places the window on the screen that holds `anchor` (the
    // pointer when none is given) and brings it to the front. Global coordinates, y down.
    void presentWindow(std::optional<QPointF> anchor = std::nullopt);
    // Ends the toast's timer, releases the image caches, calls onWindowClosed, hides the window,
    // releases the root view and gives free memory back to the system.
    void closeWindow();

    struct Placement {
        QRect frame;
        QSize minimumSize;
        bool operator==(const Placement&) const = default;
    };
    // Where a window of `currentSize` goes on a screen whose usable area is `visibleFrame`: at most
    // the area less a 24-point margin (but at least 640 × 480 where the screen allows), centred
    // across and slightly above the middle, inside the area.
    static Placement placementFrame(QSize currentSize, QRect visibleFrame);

    bool hasPlacedOnce() const { return hasPlacedOnce_; }
    QRect lastPlacedScreenFrame() const { return lastPlacedScreenFrame_; }

    static constexpr QSize kContentSize{920, 680};
    static constexpr QSize kMinimumSize{780, 560};

private:
    void makeEngine();
    bool buildHostingView();
    void toggleZoom();

    std::unique_ptr<NimbrelStudioWindow> window_;
    QPointer<StudioViewModel> viewModel_;
    std::unique_ptr<QQmlEngine> engine_;
    // The root view's types while they load asynchronously (until the view is built).
    std::unique_ptr<QQmlComponent> loadingView_;
    std::unique_ptr<QQuickItem> hostingView_;
    bool hasPlacedOnce_ = false;
    QRect lastPlacedScreenFrame_;
};
