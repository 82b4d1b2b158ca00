// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What runs on this machine, for tests that check that nothing outlived what ended it. Other
// programs start and end processes meanwhile: a process that vanishes while it is read is gone,
// and a test looks only at processes that carry its own mark.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumari::testing_support {

// A file of /proc, or nullopt when its process has gone.
inline std::optional<std::string> ReadProcFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  if (n < 0) return std::nullopt;
  return text;
}

// The command lines (words joined by blanks) of the running processes, zombies aside, that
// `wanted` picks by their command line and their environment.
template <typename Wanted>
std::vector<std::string> RunningProcesses(Wanted&& wanted) {
  std::vector<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = ReadProcFile(it->path() / "stat");
    const auto command = ReadProcFile(it->path() / "cmdline");
    const auto environment = ReadProcFile(it->path() / "environ");
    if (!stat || !command || !environment) continue;
    const auto close = stat->rfind(')');
    if (close == std::string::npos || stat->size() <= close + 2 || (*stat)[close + 2] == 'Z') continue;
    if (!wanted(*command, *environment)) continue;
    std::string words = *command;
    for (char& c : words)
      if (c == '\0') c = ' ';
    found.push_back(words);
  }
  return found;
}

// True while a process runs whose command line names `text`, a text that only the test's own
// processes hold (a path in its own folder).
inline bool ProcessNaming(const std::string& text) {
  return !RunningProcesses([&](const std::string& command, const std::string&) {
            return command.find(text) != std::string::npos;
          }).empty();
}

// The processes whose environment holds `mark` (NAME=VALUE), which the test set in its own
// environment for all that it starts, and an sshd of its own for all that logs in.
inline std::vector<std::string> MarkedProcesses(const std::string& mark) {
  return RunningProcesses([&](const std::string&, const std::string& environment) {
    return environment.find(std::string(1, '\0') + mark + '\0') != std::string::npos ||
           environment.starts_with(mark + '\0');
  });
}

}  // namespace lumari::testing_support
