/*
 * Reads and writes a shop species as JSON through one field table, whose order is also the order
 * of the written keys.
 */
#include "shared/records/PondShopSpeciesItem.h"

#include "shared/records/RecordFields.h"

namespace {

using T = PondShopSpeciesItem;
using record_fields::field;

// A null isAffordable counts as missing and gives false, while a null in another field fails the
// item.
constexpr std::tuple kFields{
    field("speciesCode", &T::speciesCode),
    field("name", &T::name),
    field("badge", &T::badge),
    field("subtitle", &T::subtitle),
    field("priceCoins", &T::priceCoins),
    field("maxCm", &T::maxCm),
    field("isAffordable", &T::isAffordable, record_fields::WhenMissing::keepsDefault),
};

} // namespace

bool encodeRecord(const PondShopSpeciesItem& item, nlohmann::ordered_json& out) {
    return record_fields::writeFields(item, kFields, out);
}

bool decodeRecord(const nlohmann::json& in, PondShopSpeciesItem& out) {
    return record_fields::readFields(in, kFields, out);
}
