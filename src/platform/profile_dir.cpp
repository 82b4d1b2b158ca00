// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile_dir.h"

#include <system_error>

#include "platform/environment.h"

namespace lumari {

// Names two folders: the profile folder, lumari under ConfigHome(), and the running executable's
// folder from the /proc/self/exe link, empty if unreadable.
std::filesystem::path ProfileDirectory() { return ConfigHome() / "lumari"; }

std::filesystem::path ExecutableDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace lumari
