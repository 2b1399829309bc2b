#include "shared/stage/StageOverlay.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/LocaleFormat.h"

namespace {

QColor rgba(double r, double g, double b, double a) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(a));
}

// Noto Sans first (the clock's light digits), then the CJK face of the language so that its glyph
// forms are the local ones.
QStringList fontFamilies(AppLanguage language) {
    const std::string_view cjk = cjkFontFamily(language);
    return {QStringLiteral("Noto Sans"), QString::fromUtf8(cjk.data(), static_cast<qsizetype>(cjk.size())),
            QStringLiteral("Noto Color Emoji")};
}

QFont stageFont(double pixelSize, QFont::Weight weight, AppLanguage language = AppLanguage::en) {
    QFont font;
    font.setFamilies(fontFamilies(language));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QImage transparentImage(double width, double height, double dpr) {
    QImage image(std::max(1, static_cast<int>(std::ceil(width * dpr))),
                 std::max(1, static_cast<int>(std::ceil(height * dpr))),
                 QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

StageTexture textureOf(const QImage& image) {
    return stagegl::makeRGBA8Texture(image.width(), image.height(), image.constBits());
}

// A label's frame inside its container, turned to a top-left origin.
QRectF labelRect(const StageRect& frame, double containerHeight) {
    return QRectF(frame.x, containerHeight - frame.y - frame.height, frame.width, frame.height);
}

constexpr double kBannerFontSize = 14;

// The text broken into lines no wider than `room` where the language allows a break (between words,
// or between CJK characters), the spaces at each line's ends left out.
std::vector<QString> wrappedLines(const QString& text, const QFont& font, double room) {
    if (QFontMetricsF(font).horizontalAdvance(text) <= room) {
        return {text};
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<QString> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        const QString part = text.mid(line.textStart(), line.textLength()).trimmed();
        if (!part.isEmpty()) {
            lines.push_back(part);
        }
    }
    layout.endLayout();
    return lines;
}

// The text in as few lines as fit `room`, each about as wide as the others (no word left alone on a
// line of its own): the narrowest width that needs no more lines than `room` does.
std::vector<QString> balancedLines(const QString& text, const QFont& font, double room) {
    std::vector<QString> lines = wrappedLines(text, font, room);
    if (lines.size() < 2) {
        return lines;
    }
    double low = room / static_cast<double>(lines.size()), high = room;
    while (high - low > 2) {
        const double middle = (low + high) * 0.5;
        std::vector<QString> tried = wrappedLines(text, font, middle);
        if (tried.size() <= lines.size()) {
            high = middle;
            lines = std::move(tried);
        } else {
            low = middle;
        }
    }
    return lines;
}

} // namespace

void StageOverlay::setContent(double width, double height, double devicePixelRatio) {
    if (width == width_ && height == height_ && devicePixelRatio == dpr_) {
        return;
    }
    width_ = std::max(width, 1.0);
    height_ = std::max(height, 1.0);
    dpr_ = std::max(devicePixelRatio, 1.0);
    clockTexture_.reset();
    if (bannerText_) {
        setBanner(bannerText_, bannerLanguage_);
    }
}

void StageOverlay::setClockLayout(const StageClockLayout& layout) {
    // Laid out again with every change of the stage's settings: the picture stays while it holds.
    if (layout == clockLayout_) {
        return;
    }
    clockLayout_ = layout;
    clockTexture_.reset();
}

void StageOverlay::setClockTexts(std::string time, std::string date, AppLanguage language) {
    if (time == timeText_ && date == dateText_ && language == clockLanguage_) {
        return;
    }
    timeText_ = std::move(time);
    dateText_ = std::move(date);
    clockLanguage_ = language;
    clockTexture_.reset();
}

void StageOverlay::setBanner(std::optional<std::string> text, AppLanguage language) {
    bannerTexture_.reset();
    bannerText_ = std::move(text);
    bannerLanguage_ = language;
    bannerLines_.clear();
    if (bannerText_) {
        const QFont font = stageFont(kBannerFontSize, QFont::Medium, language);
        const QFontMetricsF metrics(font);
        const double room = StagePacing::bannerTextRoom(width_);
        double widest = 0;
        for (const QString& line : balancedLines(QString::fromStdString(*bannerText_), font, room)) {
            const QString shown = metrics.elidedText(line, Qt::ElideRight, room);
            widest = std::max(widest, metrics.horizontalAdvance(shown));
            bannerLines_.push_back(shown.toStdString());
        }
        bannerFrame_ = StagePacing::bannerFrame(widest, width_, static_cast<int>(bannerLines_.size()),
                                                metrics.lineSpacing());
    }
}

const std::string& StageOverlay::bannerText() const {
    static const std::string none;
    return bannerText_ ? *bannerText_ : none;
}

QImage StageOverlay::paintClock() const {
    const StageRect& box = clockLayout_.container;
    QImage image = transparentImage(box.width, box.height, dpr_);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr_, dpr_);
    const QString time = QString::fromStdString(timeText_);
    const QFont timeFont = stageFont(clockLayout_.timeFontSize, QFont::ExtraLight);
    painter.setFont(timeFont);
    const int timeFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(rgba(0.01, 0.03, 0.09, 0.52));
    painter.drawText(labelRect(clockLayout_.shadowLabel, box.height), timeFlags, time);
    painter.setPen(rgba(1, 1, 1, 0.92));
    painter.drawText(labelRect(clockLayout_.timeLabel, box.height), timeFlags, time);
    painter.setFont(stageFont(clockLayout_.dateFontSize, QFont::Medium, clockLanguage_));
    painter.setPen(rgba(0.78, 0.91, 1.0, 0.78));
    painter.drawText(labelRect(clockLayout_.dateLabel, box.height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(dateText_));
    return image;
}

QImage StageOverlay::paintBanner() const {
    if (!bannerText_) {
        return {};
    }
    QImage image = transparentImage(bannerFrame_.width, bannerFrame_.height, dpr_);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(dpr_, dpr_);
    const QRectF rect(0.5, 0.5, bannerFrame_.width - 1, bannerFrame_.height - 1);
    QPainterPath pill;
    pill.addRoundedRect(rect, 18, 18);
    painter.fillPath(pill, rgba(0.02, 0.05, 0.13, 0.72));
    painter.setPen(QPen(rgba(0.56, 0.84, 1.0, 0.24), 1));
    painter.drawPath(pill);
    const QFont font = stageFont(kBannerFontSize, QFont::Medium, bannerLanguage_);
    painter.setFont(font);
    painter.setPen(rgba(0.9, 0.96, 1.0, 0.94));
    const double lineHeight = QFontMetricsF(font).lineSpacing();
    double top = (bannerFrame_.height - lineHeight * static_cast<double>(bannerLines_.size())) * 0.5;
    for (const std::string& line : bannerLines_) {
        painter.drawText(QRectF(0, top, bannerFrame_.width, lineHeight), Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromStdString(line));
        top += lineHeight;
    }
    return image;
}

std::vector<StageOverlayQuad> StageOverlay::quads() {
    std::vector<StageOverlayQuad> out;
    if (curtainVisible) {
        return out;
    }
    if (clockVisible_) {
        if (clockTexture_ == nullptr) {
            clockTexture_ = textureOf(paintClock());
        }
        const StageRect& box = clockLayout_.container;
        out.push_back({clockTexture_, box.x, height_ - box.y - box.height, box.width, box.height});
    }
    if (bannerText_) {
        if (bannerTexture_ == nullptr) {
            bannerTexture_ = textureOf(paintBanner());
        }
        out.push_back({bannerTexture_, bannerFrame_.x, height_ - bannerFrame_.y - bannerFrame_.height,
                       bannerFrame_.width, bannerFrame_.height});
    }
    return out;
}

std::string stageClockTimeText(int hour, int minute) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
    return text;
}

std::string stageClockDateText(AppLanguage language, int year, int month, int day, std::string_view badge) {
    std::string text = app_locale::shortDateText(language, year, month, day, true);
    if (!badge.empty()) {
        text += "  \u00B7  ";
        text += badge;
    }
    return text;
}

std::string stageSaverHint(AppLanguage language, bool exitSaverOnClick) {
    const auto& bundle = AppLocaleStrings::forLanguage(language).bundle;
    return std::string(exitSaverOnClick ? bundle.saverExitOnMoveToast : bundle.saverExitOnKeyHint);
}
