// SPDX-License-Identifier: GPL-3.0-or-later
#include <csignal>
#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "app/given_files.h"
#include "app/lumari.h"
#include "res/resources.h"

namespace {

constexpr const char* kUsage =
    "Usage: lumari [/C] [SCENE.pov] [SET.ini]\n"
    "Holds every POV-Ray render option in one window; Render! starts POV-Ray with them.\n"
    "\n"
    "  /C         show each command line and its length before it starts\n"
    "  SCENE.pov  start with this POV-Ray scene in the scene field\n"
    "  SET.ini    start with the options of this option set\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "The options are kept in LUMARI.INI in $XDG_CONFIG_HOME/lumari (or ~/.config/lumari).\n"
    "Lumari needs a graphical display (X11 or Wayland).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("lumari %s\n", LUMARI_VERSION);
    return 0;
  }
  // A file-size limit makes a write fail with EFBIG, which the save reports like any other
  // failure, instead of ending the program with all of the session's options.
  std::signal(SIGXFSZ, SIG_IGN);
  // Scenes and option sets are taken out; anything else is the program's command tail.
  std::vector<std::string> words(argv + 1, argv + argc);
  lumari::TakeGivenFiles(words);
  std::vector<char*> tail = {argv[0]};
  for (std::string& word : words) tail.push_back(word.data());
  tail.push_back(nullptr);
  return lumari::RunWinMain(static_cast<int>(tail.size() - 1), tail.data(), {"Lumari", "io.github.lumari.Lumari"},
                            lumari::LumariInstance(), lumari::WINMAIN);
}
