/*
 * Turns UTF-8 standard strings into the Qt strings that QML values hold; the results own their
 * text, so they may outlive the source.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// Texts as the studio's QML values hold them.
inline QString qmlText(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

inline QStringList qmlTextList(const std::vector<std::string>& values) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const std::string& value : values) {
        list.append(QString::fromStdString(value));
    }
    return list;
}
