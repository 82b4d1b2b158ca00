// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ui.h"

namespace lumari {

// Runs the main window; "/C" as the whole command tail shows each command line before it starts.
int WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char* lpszCmdParam, int nCmdShow);

// The colours of the main window and of the dialogs it opens: light grey, texts drawn over it.
LRESULT GreyControls(WPARAM wParam, unsigned kind);

// The main window's procedure.
LRESULT LUMARIDLGPROC(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam);

}  // namespace lumari
