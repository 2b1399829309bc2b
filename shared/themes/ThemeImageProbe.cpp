#include "shared/themes/ThemeImageProbe.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <sys/stat.h>

std::optional<ThemeImageProbe> ThemeImageProbe::read(const std::filesystem::path& file, int maxImages) {
    // Only regular files: a FIFO or a device would block or never end.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(file.native())));
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return std::nullopt;
    }
    ThemeImageProbe probe;
    const QSize first = reader.size();
    probe.container = {std::max(first.width(), 0), std::max(first.height(), 0)};
    const int count = std::min(std::max(reader.imageCount(), 1), std::max(maxImages, 1));
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            break;
        }
        const QSize size = reader.size();
        probe.images.push_back({std::max(size.width(), 0), std::max(size.height(), 0)});
    }
    return probe;
}
