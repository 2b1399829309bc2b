#pragma once

// Whether the texts of widgets, menus and alerts are shown whole: each text measured with its widget's
// font against the room the widget gives it, and each window inside its screen. Tests of the engine's
// and the studio's widgets share it; each finding names the text and what cuts it.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

namespace text_fit {

inline std::string finding(const QString& text, const char* why) {
    return "\"" + text.toStdString() + "\" " + why;
}

// The window's frame lies inside its screen's free area.
inline void checkOnScreen(const QWidget& window, std::vector<std::string>& found) {
    const QScreen* screen = window.screen();
    if (screen != nullptr && !screen->availableGeometry().contains(window.frameGeometry())) {
        const QRect frame = window.frameGeometry();
        found.push_back(finding(window.windowTitle(), "goes past its screen's edge") + " (" +
                        std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
                        std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + ")");
    }
}

// A label's text fits its contents: on one line when it does not wrap, else its wrapped lines in the
// label's height and no word wider than the label.
inline void checkLabel(const QLabel& label, std::vector<std::string>& found) {
    const QString text = label.text();
    if (text.isEmpty() || label.textFormat() == Qt::RichText) {
        return;
    }
    const QRect room =
        label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    const QFontMetrics metrics(label.font());
    const int flags = label.wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags | Qt::AlignLeft, text);
    if (needed.width() > room.width()) {
        found.push_back(finding(text, "is wider than its label"));
    } else if (needed.height() > room.height()) {
        found.push_back(finding(text, "is taller than its label"));
    }
}

// A button's text (its mnemonic mark left out) fits the contents the style gives it, beside its icon.
inline void checkButton(const QAbstractButton& button, std::vector<std::string>& found) {
    QString text = button.text();
    text.remove(QLatin1Char('&'));
    if (text.isEmpty()) {
        return;
    }
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = button.rect();
    QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    if (!button.icon().isNull()) {
        room.setWidth(room.width() - button.iconSize().width() - 4);
    }
    if (QFontMetrics(button.font()).horizontalAdvance(text) > room.width()) {
        found.push_back(finding(text, "is wider than its button"));
    }
}

// The shown labels and buttons of `window`, and the window inside its screen.
inline std::vector<std::string> cutTexts(const QWidget& window) {
    std::vector<std::string> found;
    checkOnScreen(window, found);
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible()) {
            checkLabel(*label, found);
        }
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            checkButton(*button, found);
        }
    }
    return found;
}

// Each item of a shown menu holds its text and its keys on one line, and the menu lies inside its
// screen.
inline std::vector<std::string> cutMenuTexts(const QMenu& menu) {
    std::vector<std::string> found;
    checkOnScreen(menu, found);
    const QFontMetrics metrics(menu.font());
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        const QString keys = action->shortcut().toString(QKeySequence::NativeText);
        // The keys stand apart from the text by at least a letter's width.
        const int needed = metrics.horizontalAdvance(text) +
                           (keys.isEmpty() ? 0 : metrics.horizontalAdvance(keys) + metrics.height());
        if (needed > menu.actionGeometry(action).width()) {
            found.push_back(finding(text, "is wider than its menu item"));
        }
    }
    return found;
}

// Saves the window as it is on screen as <folder>/<name>.png, for a person to look at.
inline void saveShot(QWidget& window, const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    window.grab().save(QString::fromStdString((folder / (name + ".png")).string()));
}

} // namespace text_fit
