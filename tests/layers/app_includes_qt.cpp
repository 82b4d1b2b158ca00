// SPDX-License-Identifier: GPL-3.0-or-later
// A file of the program's own code that reaches for Qt: it must not build, since the program
// knows its platform only by the declarations of platform_api.
#include <QWidget>

int AppIncludesQt() { return sizeof(QWidget) > 0 ? 1 : 0; }
