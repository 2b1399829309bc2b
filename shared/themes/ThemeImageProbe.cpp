#include "shared/themes/ThemeImageProbe.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace {

// The reader gives -1 for a side it does not know, and a top-down BMP reports its height negated.
int pixels(int side) {
    if (side == -1) {
        return 0;
    }
    return side < 0 ? (side == INT_MIN ? INT_MAX : -side) : side;
}

ThemeImageProbe::Size sizeOf(const QSize& size) {
    return {pixels(size.width()), pixels(size.height())};
}

} // namespace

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
    probe.container = sizeOf(reader.size());
    const int count = std::min(std::max(reader.imageCount(), 1), std::max(maxImages, 1));
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            break;
        }
        probe.images.push_back(sizeOf(reader.size()));
    }
    return probe;
}
