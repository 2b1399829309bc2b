#pragma once

#include "shared/localization/AppLocaleStrings.h"
#include "shared/records/MusicTrackItem.h"
#include "shared/records/RemoteCatalogEntry.h"

#include <string>
#include <string_view>
#include <vector>

// Texts that reach the studio already written by the engine, re-labelled in the studio's language.
// Pure; any thread.

// A display label "<name>[ #<n>][ (<w>×<h>)]" whose name is a built-in display's name in any of the
// ten languages (or, for a built-in screen, any name holding "retina" but not "xdr") comes back with
// the name of `strings`' language; every other label comes back unchanged.
std::string localizedDisplayLabel(std::string_view label, bool isBuiltIn, const AppLocaleStrings& strings);

// The playlist with the three built-in songs titled in `strings`' language.
std::vector<MusicTrackItem> localizedPlaylist(const std::vector<MusicTrackItem>& playlist,
                                              const AppLocaleStrings& strings);

// The catalogue entry's title and subtitle in the active language of AppLocalization::shared(): its
// text for that language when it has one (also an empty one), else its English text, else its own.
std::string localizedTitle(const RemoteCatalogEntry& entry);
std::string localizedSubtitle(const RemoteCatalogEntry& entry);

// The repeat mode's label in the active language of AppLocalization::shared().
std::string localizedLabel(MusicRepeatMode mode);
