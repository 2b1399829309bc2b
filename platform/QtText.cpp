#include "platform/QtText.h"

namespace platform {

QString qtString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QStringList qtStringList(const std::vector<std::string>& utf8) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(utf8.size()));
    for (const std::string& text : utf8) {
        list.append(qtString(text));
    }
    return list;
}

} // namespace platform
