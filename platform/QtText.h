#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// UTF-8 texts as Qt holds them.
namespace platform {

QString qtString(std::string_view utf8);

QStringList qtStringList(const std::vector<std::string>& utf8);

} // namespace platform
