#include "platform/Screens.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

struct XcbReply {
    template <typename T> static std::unique_ptr<T, decltype(&std::free)> own(T* reply) {
        return {reply, &std::free};
    }
};

std::string atomName(xcb_connection_t* connection, xcb_atom_t atom) {
    auto reply =
        XcbReply::own(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply) {
        return {};
    }
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

// RandR output ids by the name Qt gives a screen: monitor names (RandR 1.5) map to their first output,
// output names to themselves.
std::map<std::string, xcb_randr_output_t> randrOutputsByName() {
    std::map<std::string, xcb_randr_output_t> outputs;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return outputs;
    }
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!root) {
        return outputs;
    }
    auto resources = XcbReply::own(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root->root), nullptr));
    if (resources) {
        const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
        const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        for (int i = 0; i < count; ++i) {
            auto info = XcbReply::own(xcb_randr_get_output_info_reply(
                connection, xcb_randr_get_output_info(connection, ids[i], resources->config_timestamp),
                nullptr));
            if (info) {
                const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
                outputs.emplace(std::string(name, static_cast<std::size_t>(
                                                      xcb_randr_get_output_info_name_length(info.get()))),
                                ids[i]);
            }
        }
    }
    auto monitors = XcbReply::own(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root->root, 1), nullptr));
    if (monitors) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            if (xcb_randr_monitor_info_outputs_length(it.data) > 0) {
                outputs.emplace(atomName(connection, it.data->name),
                                xcb_randr_monitor_info_outputs(it.data)[0]);
            }
        }
    }
    return outputs;
}

class QtScreens final : public Screens {
public:
    QtScreens() {
        auto changed = [this] {
            outputs_.reset();
            watchScreens();
            if (handler_) {
                handler_();
            }
        };
        QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &context_, changed);
        QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &context_, changed);
        QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &context_, changed);
        watchScreens();
    }

    std::vector<ScreenInfo> screens() const override {
        std::vector<ScreenInfo> result;
        if (!qGuiApp) {
            return result;
        }
        QList<QScreen*> list = QGuiApplication::screens();
        if (QScreen* primary = QGuiApplication::primaryScreen(); primary && list.removeOne(primary)) {
            list.prepend(primary);
        }
        // The output ids are asked of the X server again after a change of the screens, or when a screen
        // has a name the last answer did not know. A name that answer was asked for and did not know
        // (a RandR monitor without an output) is not asked for again: every call would wait on the X
        // server, which is slow to answer while the stages hand it their frames.
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(list.size()));
        for (QScreen* screen : list) {
            names.push_back(screen->name().toStdString());
        }
        const bool known =
            outputs_ && std::all_of(names.begin(), names.end(), [this](const std::string& name) {
                return outputs_->contains(name) ||
                       std::find(askedNames_.begin(), askedNames_.end(), name) != askedNames_.end();
            });
        if (!known) {
            outputs_ = randrOutputsByName();
            askedNames_ = std::move(names);
        }
        const auto& outputs = *outputs_;
        for (QScreen* screen : list) {
            ScreenInfo info;
            info.qscreen = screen;
            info.connector = screen->name().toStdString();
            info.builtIn = isBuiltInConnector(info.connector);
            if (const auto found = outputs.find(info.connector); found != outputs.end()) {
                info.displayNumber = found->second;
            }
            const std::string model = screen->model().trimmed().toStdString();
            info.name = info.builtIn ? "Built-in Display" : (model.empty() ? info.connector : model);
            const QRect frame = screen->geometry();
            info.geometry = {double(frame.x()), double(frame.y()), double(frame.width()),
                             double(frame.height())};
            info.refreshRateHz = screen->refreshRate();
            info.devicePixelRatio = screen->devicePixelRatio();
            result.push_back(std::move(info));
        }
        return result;
    }

    void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    // A screen's geometry change is a change of the set too.
    void watchScreens() {
        for (QScreen* screen : QGuiApplication::screens()) {
            QObject::disconnect(screen, nullptr, &context_, nullptr);
            QObject::connect(screen, &QScreen::geometryChanged, &context_, [this] {
                outputs_.reset();
                if (handler_) {
                    handler_();
                }
            });
        }
    }

    QObject context_;
    std::function<void()> handler_;
    mutable std::optional<std::map<std::string, xcb_randr_output_t>> outputs_;
    // The screens' names when outputs_ was asked for.
    mutable std::vector<std::string> askedNames_;
};

} // namespace

std::unique_ptr<Screens> makeQtScreens() {
    return std::make_unique<QtScreens>();
}

} // namespace platform
