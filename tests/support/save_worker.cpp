// SPDX-License-Identifier: GPL-3.0-or-later
// Started by the fault tests: saves the settings in DIR again and again, each time with the
// scene file named TAG-<n>, until it has saved COUNT times or is killed.
#include <cstdlib>
#include <string>

#include "options/controls.h"
#include "options/memory_form.h"
#include "platform/profile_file.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  using namespace lumari;
  if (argc != 4) return 2;
  ProfileFileService profile(argv[1]);
  MemoryForm form;
  LoadSettings(form, profile, {});
  const long count = std::atol(argv[3]);
  for (long i = 0; i < count; ++i) {
    form.SetFieldText(IDC_INFILE, std::string(argv[2]) + "-" + std::to_string(i));
    if (SaveSettingsFile(form, profile)) return 1;
  }
  return 0;
}
