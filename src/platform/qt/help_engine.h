// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help engine's one window, for the tests that look at it.
#include <QMainWindow>
#include <QTextBrowser>

#include <string>

namespace lumari {

// The open help window, or null when none is open.
QMainWindow* HelpWindow();
// The text of the topic it shows, and that topic's title.
QTextBrowser* HelpText();
std::string HelpTopicTitle();
// Its History window, while it is open, or null.
QWidget* HelpHistory();

}  // namespace lumari
