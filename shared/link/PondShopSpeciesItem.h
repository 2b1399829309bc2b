#pragma once

#include "shared/link/LinkJSON.h"
#include "shared/records/PondShopSpeciesItem.h"

// The link's JSON form of a pond shop species.
bool encodeRecord(const PondShopSpeciesItem& item, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, PondShopSpeciesItem& out);
