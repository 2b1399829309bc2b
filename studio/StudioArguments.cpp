/*
 * Reads the studio's two options from an argument list; unusable input gives 0 or false rather
 * than an error.
 */
#include "studio/StudioArguments.h"

#include "shared/link/IPCEnvelope.h"

#include <algorithm>
#include <limits>

std::int32_t parentPIDFromArguments(const std::vector<std::string>& arguments) {
    const auto option = std::find(arguments.begin(), arguments.end(), "--parent-pid");
    if (option == arguments.end() || option + 1 == arguments.end()) {
        return 0;
    }
    const std::optional<std::int64_t> value = parseDecimalInt64(*(option + 1));
    // The range is checked before the cast, so 2147483648 gives 0 instead of a wrapped negative
    // number.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(*value);
}

bool argumentsAskForPond(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--open-pond") != arguments.end();
}
