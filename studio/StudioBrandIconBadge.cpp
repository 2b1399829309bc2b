/*
 * Loads the application icon from the bundle's resources directory at the first request and keeps
 * the outcome for the life of the process.
 */
#include "studio/StudioBrandIconBadge.h"

#include "shared/kit/AppBundle.h"

#include <QImageReader>

#include <system_error>

namespace {

constexpr int kIconPixels = 256;

std::optional<QImage> loadAppIcon() {
    const std::filesystem::path resources = AppBundle::main().resourcesDirectory;
    if (resources.empty()) {
        return std::nullopt;
    }
    for (const char* name : {"AppIcon.svg", "AppIcon.png"}) {
        const std::filesystem::path candidate = resources / name;
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error)) {
            continue;
        }
        QImageReader reader(QString::fromStdString(candidate.string()));
        // An SVG is drawn at 256 × 256 whatever its own size, while a PNG is only scaled down,
        // when wider than 256.
        if (reader.size().isValid() &&
            (reader.size().width() > kIconPixels || std::string_view(name).ends_with(".svg"))) {
            reader.setScaledSize(QSize(kIconPixels, kIconPixels));
        }
        QImage icon = reader.read();
        if (!icon.isNull()) {
            return icon;
        }
    }
    return std::nullopt;
}

} // namespace

const std::optional<QImage>& StudioBrandIconBadge::cachedAppIcon() {
    // A failed load is kept too, so an icon installed later shows only after a restart.
    static const std::optional<QImage> icon = loadAppIcon();
    return icon;
}
