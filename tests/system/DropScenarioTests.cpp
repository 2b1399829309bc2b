// A theme pack dragged from another application and dropped on the studio's window: a real drag and
// drop between two X clients, the pointer moved and released through XTest.
#include "DesktopSession.h"

#include "tests/themes/ZipFixtures.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace system_test {
namespace {

// A window that starts a drag of `file` when pressed, then moves the pointer in steps to `target`
// (screen coordinates) and lets go there.
class DragSource : public QWidget {
public:
    DragSource(fs::path file, QPoint target) : file_(std::move(file)), target_(target) {
        setWindowTitle(QStringLiteral("Files"));
        resize(160, 160);
    }
    bool finished = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file_.string()))});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // The pointer's path, walked while the drag runs: every step is one motion event the drag
        // sends on as a position to the window under the pointer. The button goes up at the end of
        // the path once the window there has said it takes the drop (it answers each position when
        // its own event loop comes to it).
        const QPoint from = event->globalPosition().toPoint();
        auto* timer = new QTimer(this);
        auto step = std::make_shared<int>(0);
        auto accepted = std::make_shared<bool>(false);
        QObject::connect(drag, &QDrag::actionChanged, this,
                         [accepted](Qt::DropAction action) { *accepted = action == Qt::CopyAction; });
        constexpr int kSteps = 12;
        QObject::connect(timer, &QTimer::timeout, this, [this, timer, step, from, accepted] {
            ++*step;
            if (*step <= kSteps) {
                const QPoint at = from + (target_ - from) * *step / kSteps;
                std::system(
                    ("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y())).c_str());
            } else if (*accepted || *step > kSteps + 500) {
                std::system("xdotool mouseup 1");
                timer->stop();
            }
        });
        timer->start(60);
        dropAction = drag->exec(Qt::CopyAction);
        timer->stop();
        finished = true;
    }

private:
    fs::path file_;
    QPoint target_;
};

using DropScenario = DesktopSession;

TEST_F(DropScenario, AHostileThemePackDroppedOnTheStudioIsRefusedWithItsMessage) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    const std::vector<std::string> themesBefore = link.latest->themeFolderPaths;
    const long studio = studioPid();

    // A pack whose second entry climbs out of the folder it is unpacked into.
    const fs::path pack = home() / "Downloads" / "sunset-pack.zip";
    fs::create_directories(pack.parent_path());
    zipfix::Archive archive;
    for (const auto& [name, data] : {std::pair<std::string, std::string>{"theme.json", R"({"id": "sunset"})"},
                                     {"../../escaped.txt", "outside"}}) {
        zipfix::Entry entry;
        entry.name = name;
        entry.data = data;
        archive.entries.push_back(entry);
    }
    zipfix::writeTo(pack, zipfix::build(archive));

    std::optional<QRect> studioRect;
    ASSERT_TRUE(
        pumpUntil([&] { return (studioRect = x.screenRect(*studioWindow())) && studioRect->width() > 200; }));
    DragSource source(pack, studioRect->center());
    source.move(0, 0);
    source.show();
    const auto sourceWindow = static_cast<xcb_window_t>(source.winId());
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(sourceWindow)).c_str()), 0);
    std::optional<QRect> sourceRect;
    ASSERT_TRUE(
        pumpUntil([&] { return (sourceRect = x.screenRect(sourceWindow)) && x.viewable(sourceWindow); }));
    const QPoint press = sourceRect->center();
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(press.x()) + " " +
                           std::to_string(press.y()) + " mousedown 1")
                              .c_str()),
              0);
    ASSERT_TRUE(pumpUntil([&] { return source.finished; }));
    EXPECT_EQ(source.dropAction, Qt::CopyAction) << "the studio took the drop";

    // The studio's alert: a window of the studio's own, titled with the product's name, that stands
    // for the studio's window (its words, the archive's security message, are not readable from
    // outside the studio).
    const std::string title = "Nimbrel";
    std::optional<xcb_window_t> alert;
    ASSERT_TRUE(pumpUntil([&] {
        for (xcb_window_t window : x.managedWindowsOf(static_cast<std::uint32_t>(studio))) {
            if (x.title(window) == title && x.transientFor(window)) {
                alert = window;
                return true;
            }
        }
        return false;
    })) << "no alert titled \""
        << title << "\"";
    // Dismissed, nothing is installed and the studio goes on.
    ASSERT_TRUE(pressKeysIn(*alert, "Return"));
    EXPECT_TRUE(pumpUntil([&] { return !x.viewable(*alert) || x.title(*alert) != title; }));
    EXPECT_FALSE(processEnded(studio));
    EXPECT_EQ(stateAfter(named("requestState")).themeFolderPaths, themesBefore);
    EXPECT_EQ(link.countOf("reloadAndActivateTheme"), 0u);
}

} // namespace
} // namespace system_test
