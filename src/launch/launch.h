// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string_view>

#include "platform/services.h"

namespace lumari {

// Set once at start by "/C": show each line with its length and ask before starting it.
extern int bShowComLine;

// The longest line that is started; longer ones are refused.
inline constexpr std::size_t kMaxCommandLine = 133;

// Checks the line's length, asks for confirmation under "/C", starts it and reports a failed start.
void LaunchRender(MessageBoxes& boxes, ProgramStarter& starter, std::string_view szcomline);

}  // namespace lumari
