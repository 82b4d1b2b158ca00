// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What runs on this machine, for tests that check that nothing outlived what ended it.
#include <filesystem>
#include <string>

#include "files.h"

namespace lumari::testing_support {

// True while any process runs (zombies aside) whose command line names `text`.
inline bool ProcessNaming(const std::string& text) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string status = ReadText(entry.path() / "stat");
    const auto close = status.rfind(')');
    if (close != std::string::npos && status.size() > close + 2 && status[close + 2] == 'Z') continue;
    if (ReadText(entry.path() / "cmdline").find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace lumari::testing_support
