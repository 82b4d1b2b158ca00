// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>

namespace lumari {

// Where profile files named without a directory live: $XDG_CONFIG_HOME/lumari, else ~/.config/lumari.
std::filesystem::path ProfileDirectory();

// The directory of the running executable.
std::filesystem::path ExecutableDirectory();

}  // namespace lumari
