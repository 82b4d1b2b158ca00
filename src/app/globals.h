// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string_view>

#include "platform/ui.h"

namespace lumari {

// The program's instance: its dialogs, bitmap and icon. Set once by WINMAIN.
extern HINSTANCE hInst;

// The icon drawn for the minimised main window.
inline constexpr std::string_view szAppName = "LUMARI";

}  // namespace lumari
