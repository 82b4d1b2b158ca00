// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of composing a line, and of a start through the program-start service beside a bare
// posix_spawn of the same program.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "options/compose.h"
#include "options/controls.h"
#include "options/memory_form.h"
#include "platform/program_start.h"
#include "timing.h"

extern char** environ;

namespace {

using namespace lumari;

// Fills the four lists, then sets file names, a tolerance, six check boxes and two list choices,
// so the composer has many controls to turn into switches.
MemoryForm BusyForm() {
  MemoryForm form;
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE}) FillList(form, list);
  form.SetFieldText(IDC_INFILE, "/home/user/scenes/chess.pov");
  form.SetFieldText(IDC_OUTFILE, "/home/user/images/chess.tga");
  form.SetFieldText(IDC_AATOLERANCE, "0.2");
  for (int id : {IDC_AAACTIVE, IDC_AAUSEJITTER, IDC_PAUSE, IDC_VERBOSE, IDC_DISGRAPH, IDC_RPIACTIVE})
    form.SetChecked(id, true);
  form.SelectListItem(IDC_IMAGESIZE, "800x600");
  form.SelectListItem(IDC_QUALITY, "7");
  return form;
}

}  // namespace

int main() {
  const MemoryForm form = BusyForm();
  std::size_t sink = 0;
  // Each composed line's length goes into sink, which is printed (mod 10), so the timed result is
  // used and the composing cannot be dropped as dead work.
  const double compose = bench::MedianSeconds(9, 20000, [&] { sink += ComposeCommandLine(form).size(); });
  std::printf("%-34s %-28s %10.3f us  (%zu)\n", "compose a line", "per line", compose * 1e6, sink % 10);

  const std::string truePath = "/bin/true";
  // The starter gets an empty list of directories; the command below names the program by its
  // absolute path.
  PosixProgramStarter starter(std::vector<std::filesystem::path>{});
  const double service = bench::MedianSeconds(7, 50, [&] { starter.WinExec(truePath + " +I x -P", 5); });
  std::vector<pid_t> children;
  // The bare start spawns the same four words with no file actions; its children are collected
  // only after timing, so waiting for them stays out of the figure.
  const double bare = bench::MedianSeconds(7, 50, [&] {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(truePath.c_str()), const_cast<char*>("+I"), const_cast<char*>("x"),
                    const_cast<char*>("-P"), nullptr};
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) children.push_back(pid);
  });
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  bench::PrintRatio("start /bin/true", "through the service", service, "bare posix_spawn", bare);
  return 0;
}
