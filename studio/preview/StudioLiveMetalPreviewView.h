#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickFramebufferObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/scene/BgUniforms.h"
#include "shared/scene/KoiInstanceGPU.h"
#include "shared/scene/ParticleInstanceGPU.h"
#include "shared/scene/ParticleUniforms.h"
#include "shared/stage/StageRenderer.h"
#include "shared/stage/ThemeGPUAssets.h"
#include "shared/themes/ThemeCartridge.h"

class SceneSimulation;

// A theme's scene, live, inside the studio window: its own read-only scene simulation (it reads the
// theme's pond file and never writes it, makes no sound, sends nothing) drawn by the desktop stages'
// compute kernel with their shared textures and pipelines.
//
// Threads: the properties, the timer, the scene step and the hover run on the GUI thread; the kernel
// is dispatched into the item's framebuffer on the scene graph's render thread, which gets the
// frame's records in synchronize(). One frame is in flight: while the last dispatch's fence is not
// signalled, a tick is dropped without stepping the scene.
//
// Its theme's textures and pipeline load after its window has shown a frame with it, and the scene
// fades in over what lies under it once they are there.
//
// The preview runs while `isActive` holds, the item is visible and its window is exposed, not
// minimised and active; otherwise its timer stops. Clicks pass through it; hover (when enabled)
// reaches the scene. Without OpenGL 4.3 nothing is drawn and the item stays transparent.
class StudioLiveMetalPreviewView : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    // The twelve values its users choose. `cartridge` holds a ThemeCartridge (see ThemeCartridgeValue.h).
    Q_PROPERTY(QVariant cartridge READ cartridge WRITE setCartridge NOTIFY valuesChanged)
    Q_PROPERTY(int presetIdx MEMBER presetIdx_ WRITE setPresetIdx NOTIFY valuesChanged)
    Q_PROPERTY(bool rainEnabled MEMBER rainEnabled_ WRITE setRainEnabled NOTIFY valuesChanged)
    Q_PROPERTY(bool petalsEnabled MEMBER petalsEnabled_ WRITE setPetalsEnabled NOTIFY valuesChanged)
    Q_PROPERTY(
        double rainRippleStrength MEMBER rainRippleStrength_ WRITE setRainRippleStrength NOTIFY valuesChanged)
    Q_PROPERTY(double petalSizeScale MEMBER petalSizeScale_ WRITE setPetalSizeScale NOTIFY valuesChanged)
    Q_PROPERTY(int actionEpoch MEMBER actionEpoch_ WRITE setActionEpoch NOTIFY valuesChanged)
    Q_PROPERTY(bool isActive MEMBER isActive_ WRITE setIsActive NOTIFY valuesChanged)
    Q_PROPERTY(double maxSidePx MEMBER maxSidePx_ WRITE setMaxSidePx NOTIFY valuesChanged)
    Q_PROPERTY(int maxTexDim MEMBER maxTexDim_ WRITE setMaxTexDim NOTIFY valuesChanged)
    Q_PROPERTY(double fps MEMBER fps_ WRITE setFps NOTIFY valuesChanged)
    Q_PROPERTY(bool interactiveHoverEnabled MEMBER interactiveHoverEnabled_ WRITE setInteractiveHoverEnabled
                   NOTIFY valuesChanged)
    // Rounds the picture's corners (in points, 0: square) in its own texture, so that the item needs
    // no masked layer over it that would re-render with every frame.
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius_ NOTIFY valuesChanged)
    // Whether the bottom two corners are rounded as well (false: only the top ones, for a picture
    // that continues below into a rounded frame).
    Q_PROPERTY(bool roundsBottomCorners MEMBER roundsBottomCorners_ NOTIFY valuesChanged)
    // What it did: frames stepped and handed to the kernel, and whether the first one faded in.
    Q_PROPERTY(qint64 framesRendered READ framesRendered NOTIFY framesRenderedChanged)
    Q_PROPERTY(bool hasPresentedFirstFrame READ hasPresentedFirstFrame NOTIFY framesRenderedChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY runningChanged)

public:
    explicit StudioLiveMetalPreviewView(QQuickItem* parent = nullptr);
    ~StudioLiveMetalPreviewView() override;

    Renderer* createRenderer() const override;

    QVariant cartridge() const;
    void setCartridge(const QVariant& value);
    void setPresetIdx(int value);
    void setRainEnabled(bool value);
    void setPetalsEnabled(bool value);
    void setRainRippleStrength(double value);
    void setPetalSizeScale(double value);
    void setActionEpoch(int value);
    void setIsActive(bool value);
    void setMaxSidePx(double value);
    void setMaxTexDim(int value);
    void setFps(double value);
    void setInteractiveHoverEnabled(bool value);

    qint64 framesRendered() const { return framesRendered_; }
    bool hasPresentedFirstFrame() const { return hasPresentedFirstFrame_; }
    bool isRunning() const { return timer_.isActive(); }

    // The key of the GPU assets a cartridge needs at a texture size: id|background path|shader|_texN.
    static std::string cartridgeKey(const ThemeCartridge& cartridge, int maxTexDim);
    // The drawable's pixel size for a view of width x height points at a backing scale.
    static QSize drawableSize(QSizeF points, double backingScale, double maxSidePixels);
    // The frame time of a tick `sinceLast` seconds after the previous one (<= 0: the first tick).
    static float frameStep(double sinceLast, double preferredFPS);

    // The preview's scene (tests); null until a cartridge is set.
    SceneSimulation* simulation() const { return simulation_.get(); }

signals:
    void valuesChanged();
    void framesRenderedChanged();
    void runningChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    class FrameRenderer;
    friend class FrameRenderer;

    // One frame's records for the kernel, made on the GUI thread, taken by the render thread.
    struct Frame {
        StageFrameRecords records;
        QSize pixelSize;
        float cornerRadiusPixels = 0;
        bool roundsBottomCorners = true;
    };
    // Handles of the assets in use, as the render thread binds them.
    struct BoundAssets {
        unsigned program = 0;
        unsigned textures[4] = {0, 0, 0, 0};
        unsigned sampler = 0;
        std::uint64_t serial = 0;
        // The backdrop, for its filtered level at the framebuffer's density (made on the render
        // thread); skipped under a theme's own shader.
        StageTexture background;
        bool themeShader = false;
    };

    void applyValues();
    void loadAssetsIfNeeded();
    void updateRunState();
    void watchWindow(QQuickWindow* window);
    bool windowAllowsRunning() const;
    void onTick();
    void renderFrame(float dt);
    void presentFirstFrame();

    // Values
    std::optional<ThemeCartridge> cartridge_;
    int presetIdx_ = 0;
    bool rainEnabled_ = true;
    bool petalsEnabled_ = true;
    double rainRippleStrength_ = 1;
    double petalSizeScale_ = 1;
    int actionEpoch_ = 0;
    bool isActive_ = true;
    double maxSidePx_ = 1280;
    int maxTexDim_ = 1280;
    double fps_ = 36;
    bool interactiveHoverEnabled_ = true;
    double cornerRadius_ = 0;
    bool roundsBottomCorners_ = true;

    // Scene and assets (GUI thread)
    std::unique_ptr<SceneSimulation> simulation_;
    std::optional<ThemeGPUAssets> gpuAssets_;
    std::string currentCartridgeKey_;
    int lastAppliedActionEpoch_ = 0;
    // Assets replaced while the render thread may still bind them; let go after the next sync.
    std::vector<std::pair<ThemeGPUAssets, std::uint64_t>> retiredAssets_;

    // Frame loop (GUI thread)
    QTimer timer_;
    QElapsedTimer clock_;
    double lastFrameTimestamp_ = 0;
    qint64 framesRendered_ = 0;
    bool hasPresentedFirstFrame_ = false;
    QPropertyAnimation fadeIn_;
    QPointer<QQuickWindow> watchedWindow_;
    QMetaObject::Connection windowConnections_[4];
    // The theme's textures and pipeline are loaded once the window has shown a frame with the item in
    // it, so that they never hold up the window's first frame (the still picture shows meanwhile).
    bool windowHasShownFrame_ = false;

    // Shared with the render thread; written only while the GUI thread is blocked in synchronize.
    std::optional<Frame> pendingFrame_;
    BoundAssets boundAssets_;
    std::uint64_t syncCount_ = 0;
    bool frameInFlight_ = false;
};
