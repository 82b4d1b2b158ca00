// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look of Windows 3.1 over Qt: its colours, its push buttons, check boxes and radio buttons,
// and the dialog face that the templates name.
#include <QFont>

#include <string_view>

#include "platform/ui.h"

namespace lumari {

// Sets the application's style and palette; once, after the QApplication exists. Loads the
// dialog face when it is installed.
void InstallClassicLook();

// The look, the program's names and the icon of all its windows: what RunWinMain sets up before
// the program runs.
void SetUpProgram(const ProgramIdentity& program, HINSTANCE hInstance);

// "MS Sans Serif", the bitmap face of Debian's fonts-wine, with strikes of 13, 16 and 20 pixels.
// Without it DejaVu Sans stands in. Tests unload it to see the stand-in.
bool LoadBitmapDialogFace();
void UnloadBitmapDialogFace();

// The font a template names, at the primary screen's scale: the bitmap face's strike that fits
// (13 pixels for 8 points at 96 dots per inch), else DejaVu Sans at the same size.
QFont DialogFont(std::string_view faceName, int pointSize);

}  // namespace lumari
