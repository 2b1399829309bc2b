#pragma once

#include "shared/link/LinkJSON.h"
#include "shared/scene/PondShopSpeciesItem.h"

// The link's JSON form of the scene's shop record.
bool encodeRecord(const PondShopSpeciesItem& item, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, PondShopSpeciesItem& out);
