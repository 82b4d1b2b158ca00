// SPDX-License-Identifier: GPL-3.0-or-later
// Built only by the layers test, which expects this include to be refused: the options know
// nothing of the window.
#include "platform/qt/look.h"
