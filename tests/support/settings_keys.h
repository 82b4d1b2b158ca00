// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 31 keys of LUMARI.INI in the order a save writes them, as the tests expect them.
#include <string>
#include <vector>

namespace lumari::testing_support {

inline const std::vector<std::string> kSettingsKeys = {
    "INFILE",      "OUTFILE",   "LIBPATH",     "SYMTABSIZE", "AATOLORENCE", "AAJITTER",   "AANBYNRAY",  "OUTBUFFER",
    "ISWIDTH",     "ISHEIGHT",  "RPIROWSTART", "RPIROWEND",  "RPICOLSTART", "RPICOLEND",  "BOUNDSLABS", "ANIMATEVAL",
    "VERSIONCOMP", "AAACTIVE",  "AAUSEJITTER", "PAUSE",      "CONTINUE",    "ALLOWABORT", "ANIMATE",    "DISVERBOSE",
    "DISGRAPH",    "BSDISABLE", "RPIACTIVE",   "IMAGESIZE",  "OUTFORMAT",   "OUTQUALITY", "DISTYPE"};

}  // namespace lumari::testing_support
