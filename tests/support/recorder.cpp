// SPDX-License-Identifier: GPL-3.0-or-later
// Started by tests: writes what it was given into $LUMARI_RECORD_DIR/<pid> and ends.
// Line 1: the working directory; line 2: "session" when it leads its own session;
// line 3: its open descriptors; then one argument per line.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* dir = std::getenv("LUMARI_RECORD_DIR");
  if (!dir) return 2;
  const std::string name = std::string(dir) + "/" + std::to_string(getpid());
  std::string fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(d)) continue;
      fds += std::string(e->d_name) + " ";
    }
    closedir(d);
  }
  {
    std::ofstream out(name + ".tmp");
    out << std::filesystem::current_path().string() << "\n"
        << (getsid(0) == getpid() ? "session" : "no session") << "\n"
        << fds << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  std::rename((name + ".tmp").c_str(), name.c_str());
  return 0;
}
