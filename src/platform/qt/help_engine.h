// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help engine's one window, for the tests that look at it.
#include <QTextBrowser>

namespace lumari {

// The open help window, or null when none is open.
QTextBrowser* HelpWindow();

}  // namespace lumari
