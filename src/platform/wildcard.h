// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file name patterns of the Open dialog: "*" any run of characters, "?" any one.
#include <string_view>

namespace lumari {

// Letters match without regard to case, as they did; "*.*" is every name, with a dot or without.
// The time grows with the name's length times the pattern's, never more: a star that cannot
// match where it stands is never tried again.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace lumari
