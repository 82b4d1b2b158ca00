// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ui.h"

namespace lumari {

// The About box: the title picture through its own palette, the texts, and the help link.
LRESULT ABOUTDLGPROC(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam);

}  // namespace lumari
