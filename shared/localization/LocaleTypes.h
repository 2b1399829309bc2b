#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// Field kinds of the text record. Texts and lists are constants shared by every record of a language;
// formatters are plain functions that capture nothing and allocate only their result.
using LocaleText = std::string_view;
using LocaleTextList = std::span<const std::string_view>;

// Visits the plain texts and lists of a text group by field name (used by the invariants checks).
using LocaleTextVisitor = std::function<void(std::string_view field, std::string_view text)>;
using LocaleListVisitor = std::function<void(std::string_view field, LocaleTextList list)>;
