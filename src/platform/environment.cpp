// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace lumari {

namespace fs = std::filesystem;

namespace {
bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  // An empty value counts the same as an unset one.
  return value && *value;
}

fs::path XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // Only an absolute value counts; an unset, empty or relative one falls back to a folder under
  // the home directory.
  if (value && *value == '/') return value;
  return HomeDirectory() / fallback;
}
}  // namespace

fs::path HomeDirectory() {
  // A HOME that is set but empty also falls through to the account database.
  if (Named("HOME")) return std::getenv("HOME");
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

fs::path ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
fs::path CacheHome() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::vector<fs::path> SearchPath() {
  const char* path = std::getenv("PATH");
  // An unset or empty PATH uses this fixed list.
  std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<fs::path> dirs;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // An empty entry, as in "a::b" or after a trailing colon, becomes ".", so "/bin:" gives "/bin"
    // and ".".
    dirs.emplace_back(entry.empty() ? "." : std::string(entry));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

// hardware_concurrency returns 0 when the count is unknown, hence the floor of 1.
int ProcessorCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

bool HaveDisplay() { return Named("DISPLAY") || Named("WAYLAND_DISPLAY"); }

}  // namespace lumari
