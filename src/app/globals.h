// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string_view>

#include "res/resources.h"

namespace lumari {

// The icon drawn for the minimised main window.
inline constexpr std::string_view szAppName = "LUMARI";

}  // namespace lumari
