// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the environment says about the user's folders, the programs and the display.
#include <filesystem>
#include <vector>

namespace lumari {

// $HOME, else the home folder of the user's account, else "/".
std::filesystem::path HomeDirectory();

// $XDG_CONFIG_HOME and $XDG_CACHE_HOME when they are absolute, else ~/.config and ~/.cache.
std::filesystem::path ConfigHome();
std::filesystem::path CacheHome();

// The folders of $PATH in order (an empty entry is the current folder), or the usual ones.
std::vector<std::filesystem::path> SearchPath();

// The processors this machine has, at least 1.
int ProcessorCount();

// An X11 or Wayland display is named.
bool HaveDisplay();

}  // namespace lumari
