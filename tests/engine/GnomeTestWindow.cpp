// An ordinary window for the desktop tests (GNOME Shell's, Plasma's): one solid colour, moved, made
// full-screen or maximized by lines on its standard input ("move X Y", "fullscreen", "maximized",
// "normal"). Arguments: the colour (#rrggbb), x, y, width, height, and optionally its title.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class SolidWindow : public QRasterWindow {
public:
    explicit SolidWindow(QColor color) : color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), color_); }

private:
    QColor color_;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 6 && argc != 7) {
        return 2;
    }
    SolidWindow window{QColor(QString::fromLatin1(argv[1]))};
    window.setTitle(argc == 7 ? QString::fromUtf8(argv[6]) : QStringLiteral("Test window"));
    window.setGeometry(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QGuiApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            int x = 0;
            int y = 0;
            if (std::sscanf(line.c_str(), "move %d %d", &x, &y) == 2) {
                window.setPosition(x, y);
            } else if (line == "fullscreen") {
                window.showFullScreen();
            } else if (line == "maximized") {
                window.showMaximized();
            } else if (line == "normal") {
                window.showNormal();
            }
        }
    });
    return QGuiApplication::exec();
}
