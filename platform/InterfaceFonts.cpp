#include "platform/InterfaceFonts.h"

#include <fontconfig/fontconfig.h>

#include <string>

namespace platform {
namespace {

// Family names as XML text: the five characters XML reserves are escaped.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
}

// A pattern element that matches a font whose `name` is `value`.
void appendNumber(std::string& out, std::string_view name, int value) {
    out += "<patelt name=\"";
    out += name;
    out += "\"><int>" + std::to_string(value) + "</int></patelt>";
}

std::string selectionRules(std::span<const std::string_view> families) {
    // Accepted fonts are kept before the catch-all rejection is asked. A font matches a pattern only
    // when it has every value the pattern lists.
    std::string rules = "<?xml version=\"1.0\"?><fontconfig><selectfont><acceptfont>";
    for (std::string_view family : families) {
        rules += "<pattern><patelt name=\"family\"><string>";
        appendEscaped(rules, family);
        rules += "</string></patelt>";
        // Normal width and the widths next to it, where a family may ship its regular face (Noto
        // Sans Mono's is semi-condensed).
        rules += "<patelt name=\"width\"><range><int>" + std::to_string(FC_WIDTH_SEMICONDENSED) +
                 "</int><int>" + std::to_string(FC_WIDTH_SEMIEXPANDED) + "</int></range></patelt>";
        rules += "</pattern>";
    }
    // Of every other family, the upright regular face of normal width, which still draws any script
    // or symbol the interface's families lack.
    rules += "<pattern>";
    appendNumber(rules, FC_WEIGHT, FC_WEIGHT_REGULAR);
    appendNumber(rules, FC_SLANT, FC_SLANT_ROMAN);
    appendNumber(rules, FC_WIDTH, FC_WIDTH_NORMAL);
    rules += "</pattern>";
    rules += "</acceptfont><rejectfont><pattern/></rejectfont></selectfont></fontconfig>";
    return rules;
}

} // namespace

bool limitFontsToInterface(std::span<const std::string_view> families) {
    // The system's configuration (FONTCONFIG_FILE included), its fonts not yet read.
    FcConfig* config = FcInitLoadConfig();
    if (!config) {
        return false;
    }
    const std::string rules = selectionRules(families);
    const bool loaded =
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue) &&
        FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    FcConfigDestroy(config); // the current configuration holds its own reference
    return loaded;
}

} // namespace platform
