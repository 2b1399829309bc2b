#include "studio/NimbrelStudioWindowController.h"

#include "platform/DesktopWorkspace.h"
#include "platform/InterfaceFonts.h"
#include "platform/WorkQueue.h"
#include "shared/localization/AppLanguage.h"
#include "studio/StudioBrandIconBadge.h"
#include "studio/StudioImageProvider.h"
#include "studio/StudioSymbolProvider.h"

#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include <malloc.h>

Q_IMPORT_QML_PLUGIN(Nimbrel_KitPlugin)
Q_IMPORT_QML_PLUGIN(Nimbrel_PreviewPlugin)
Q_IMPORT_QML_PLUGIN(Nimbrel_StudioPlugin)

namespace {

constexpr int kMargin = 24;
constexpr const char* kRootViewURL = "qrc:/qt/qml/Nimbrel/Studio/NimbrelStudioRootView.qml";
constexpr int kSmallestWidth = 640;
constexpr int kSmallestHeight = 480;

int rounded(double value) {
    return static_cast<int>(std::round(value)); // halves away from zero
}

int clampOrigin(int origin, int visibleMin, int visibleMax, int size) {
    return std::min(std::max(visibleMin, visibleMax - size), std::max(visibleMin, origin));
}

} // namespace

std::vector<std::string_view> NimbrelStudioWindowController::processFontFamilies() {
    // The playback times' digits, and the symbols of the views' texts that Noto Sans lacks ("✓", "♭",
    // "♯"), which a fallback search for Noto Sans finds in DejaVu Sans (in each of its weights).
    std::vector<std::string_view> families{"Noto Sans Mono", "DejaVu Sans"};
    for (AppLanguage language : kAllAppLanguages) {
        for (std::string_view family : interfaceFontFamilies(language)) {
            if (std::find(families.begin(), families.end(), family) == families.end()) {
                families.push_back(family);
            }
        }
    }
    return families;
}

std::future<void> NimbrelStudioWindowController::configureProcessFonts() {
    return std::async(std::launch::async, [] {
        platform::nameCurrentThread("nimbrel-fonts");
        if (!platform::limitFontsToInterface(processFontFamilies())) {
            qWarning("[Nimbrel] Studio fonts: the system's whole font set is used");
        }
    });
}

NimbrelStudioWindowController::NimbrelStudioWindowController(StudioViewModel& viewModel, QObject* parent)
    : QObject(parent), viewModel_(&viewModel) {
    // The system's font list is read once per process (thousands of fonts on some desktops): read
    // on a worker while the window and its views are set up, so that their first text needn't wait.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
    // The studio's scene graph draws with OpenGL, in the application's share group.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    window_ = std::make_unique<NimbrelStudioWindow>();
    window_->resize(kContentSize);
    window_->setMinimumSize(kMinimumSize);

    QPointer<NimbrelStudioWindowController> self(this);
    window_->onCloseRequested = [self] {
        if (self) {
            self->closeWindow();
        }
    };
    viewModel.onWindowCloseRequested = [self] {
        if (self) {
            self->closeWindow();
        }
    };
    viewModel.onWindowMinimizeRequested = [self] {
        if (self) {
            self->window_->showMinimized();
        }
    };
    viewModel.onWindowZoomRequested = [self] {
        if (self) {
            self->toggleZoom();
        }
    };
    QPointer<StudioViewModel> model(&viewModel);
    window_->onEscapeKey = [model] {
        if (!model || !model->showPondSheet()) {
            return false;
        }
        model->setShowPondSheet(false);
        return true;
    };
    makeEngine();
    loadingView_ =
        std::make_unique<QQmlComponent>(engine_.get(), QUrl(kRootViewURL), QQmlComponent::Asynchronous);
}

NimbrelStudioWindowController::~NimbrelStudioWindowController() {
    hostingView_.reset();
    loadingView_.reset();
    engine_.reset();
}

NimbrelStudioWindowController::Placement NimbrelStudioWindowController::placementFrame(QSize currentSize,
                                                                                       QRect visibleFrame) {
    const QSize visible = visibleFrame.size();
    const QSize largest(std::min(std::max(visible.width() - kMargin, kSmallestWidth), visible.width()),
                        std::min(std::max(visible.height() - kMargin, kSmallestHeight), visible.height()));
    const QSize minimum(std::max(std::min(largest.width(), kMinimumSize.width()), 1),
                        std::max(std::min(largest.height(), kMinimumSize.height()), 1));
    const QSize size(std::max(std::min(largest.width(), currentSize.width()), minimum.width()),
                     std::max(std::min(largest.height(), currentSize.height()), minimum.height()));
    // 0.52 of the free height lies below the window (it sits slightly above the middle).
    const int freeWidth = visible.width() - size.width();
    const int freeHeight = visible.height() - size.height();
    const int x = visibleFrame.x() + rounded(freeWidth * 0.5);
    const int y = visibleFrame.y() + freeHeight - rounded(freeHeight * 0.52);
    const QPoint origin(
        clampOrigin(x, visibleFrame.left(), visibleFrame.x() + visible.width(), size.width()),
        clampOrigin(y, visibleFrame.top(), visibleFrame.y() + visible.height(), size.height()));
    return {QRect(origin, size), minimum};
}

void NimbrelStudioWindowController::makeEngine() {
    if (engine_) {
        return;
    }
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath("qrc:/qt/qml");
    engine_->addImageProvider(kStudioImageProviderName, new StudioImageProvider(viewModel_->imageCaches()));
    engine_->addImageProvider("symbol", new StudioSymbolProvider);
}

bool NimbrelStudioWindowController::buildHostingView() {
    if (hostingView_) {
        return true;
    }
    makeEngine();
    // Synchronous: it completes the load started with the controller (waiting for the loader thread
    // where that is still at work) or loads the types itself.
    QQmlComponent component(engine_.get(), QUrl(kRootViewURL));
    loadingView_.reset();
    const QVariantMap properties{
        {"vm", QVariant::fromValue<QObject*>(viewModel_.data())},
        {"appIconAvailable", StudioBrandIconBadge::cachedAppIcon().has_value()},
    };
    if (component.isLoading()) {
        qWarning("[Nimbrel] Studio view: still loading");
    }
    if (!component.isReady()) {
        qWarning("[Nimbrel] Studio view: %s", qPrintable(component.errorString()));
        return false;
    }
    QObject* created = component.createWithInitialProperties(properties);
    auto* root = qobject_cast<QQuickItem*>(created);
    if (!root) {
        for (const QQmlError& error : component.errors()) {
            qWarning("[Nimbrel] Studio view: %s", qPrintable(error.toString()));
        }
        delete created;
        return false;
    }
    root->setParentItem(window_->contentItem());
    hostingView_.reset(root);
    return true;
}

void NimbrelStudioWindowController::presentWindow(std::optional<QPointF> anchor) {
    buildHostingView();

    const QPoint point = anchor ? anchor->toPoint() : QCursor::pos();
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = nullptr;
    for (QScreen* candidate : screens) {
        if (candidate->geometry().contains(point)) {
            screen = candidate;
            break;
        }
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen && !screens.isEmpty()) {
        screen = screens.front();
    }
    if (screen) {
        const QRect visible = screen->availableGeometry();
        const Placement placement = placementFrame(window_->size(), visible);
        window_->setMinimumSize(placement.minimumSize);
        const QRect current = window_->geometry();
        if (window_->isVisible() && hasPlacedOnce_ && lastPlacedScreenFrame_ == screen->geometry()) {
            if (!visible.contains(current)) {
                window_->setPosition(
                    clampOrigin(current.x(), visible.left(), visible.x() + visible.width(), current.width()),
                    clampOrigin(current.y(), visible.top(), visible.y() + visible.height(),
                                current.height()));
            }
        } else {
            window_->setScreen(screen);
            window_->setGeometry(placement.frame);
            hasPlacedOnce_ = true;
            lastPlacedScreenFrame_ = screen->geometry();
        }
    }
    // Brought to the workspace the user is on, so that the activation below never takes the user to
    // the workspace where the window was left.
    platform::moveToCurrentWorkspace(static_cast<std::uint32_t>(window_->winId()), window_->isVisible());
    if (window_->visibility() == QWindow::Minimized) {
        window_->showNormal();
    } else {
        window_->show();
    }
    window_->raise();
    window_->requestActivate();
}

void NimbrelStudioWindowController::closeWindow() {
    if (viewModel_) {
        viewModel_->cancelToastDismissal();
        viewModel_->imageCaches()->clear();
    }
    // A handler that ends the process ends it here, before the window is hidden: hiding waits for the
    // scene graph's render thread to finish the frame it draws, and with a software renderer that
    // compiles the previews' shaders such a frame can last a minute on a busy machine. The window
    // goes with the process's connection to the display.
    if (onWindowClosed) {
        onWindowClosed();
    }
    window_->hide();
    // The whole view tree, its live previews and the engine's compiled views go with it, once the
    // event that asked for the close (often a click inside the view) has been handled.
    loadingView_.reset();
    QQuickItem* view = hostingView_.release();
    QQmlEngine* engine = engine_.release();
    if (view) {
        view->setParentItem(nullptr);
        view->setVisible(false);
    }
    QTimer::singleShot(0, qApp, [view, engine] {
        delete view;
        delete engine;
        ::malloc_trim(0);
    });
}

void NimbrelStudioWindowController::toggleZoom() {
    if (window_->visibility() == QWindow::Maximized) {
        window_->showNormal();
    } else {
        window_->showMaximized();
    }
}
