// SPDX-License-Identifier: GPL-3.0-or-later
// A whole save as the window makes it (one batch) beside one atomic write of the same bytes, the
// replacements of the file per save, and loads of 1 KB, 1 MB and 10 MB settings files.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "options/controls.h"
#include "options/memory_form.h"
#include "platform/profile_file.h"
#include "settings/settings.h"
#include "timing.h"

namespace {

using namespace lumari;

void BatchedSave(const MemoryForm& form, ProfileFileService& profile) { SaveSettingsFile(form, profile); }

// Loads into a fresh form through one batch on the settings file; the batch ends when load goes
// out of scope.
void BatchedLoad(ProfileFileService& profile) {
  const std::unique_ptr<ProfileBatch> load = profile.BeginBatch(szIniFile);
  MemoryForm fresh;
  LoadSettings(fresh, *load, {});
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("lumari-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ProfileFileService profile(dir);

  MemoryForm form;
  // The directory is new, so the form gets whatever LoadSettings yields with no file; one save
  // then gives the bytes that later writes and loads reuse.
  LoadSettings(form, profile, {});
  BatchedSave(form, profile);
  const std::string bytes = *ReadWholeFile(dir / "LUMARI.INI");

  // Writes ONE.INI, not LUMARI.INI, so the atomic figure leaves the settings file alone.
  const double atomic = bench::MedianSeconds(7, 5, [&] { ReplaceFileAtomically(dir / "ONE.INI", bytes); });
  const double newFile = bench::MedianSeconds(7, 5, [&] {
    // Removed before each save so every timed save creates the file, as its label says.
    fs::remove(dir / "LUMARI.INI");
    BatchedSave(form, profile);
  });
  bench::PrintRatio("save into a new file", "SaveSettings in a batch", newFile, "one atomic write", atomic);
  const double oneByOne = bench::MedianSeconds(7, 1, [&] {
    fs::remove(dir / "LUMARI.INI");
    SaveSettings(form, profile);
  });
  bench::PrintRatio("", "SaveSettings, 31 lone writes", oneByOne, "one atomic write", atomic);

  // Non-blocking, so the read loop below ends once the pending events are drained; a rename into
  // place shows as IN_MOVED_TO, a direct write as IN_CLOSE_WRITE.
  const int watch = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  form.SetFieldText(IDC_INFILE, "changed.pov");
  BatchedSave(form, profile);
  int replacements = 0;
  alignas(inotify_event) char buffer[4096];
  // Events have variable length: each header is followed by len bytes of name, so the cursor steps
  // by both; only events naming LUMARI.INI count.
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
      replacements += std::string_view(reinterpret_cast<inotify_event*>(at)->name) == "LUMARI.INI";
  close(watch);
  std::printf("%-34s %-28s %10d\n", "replacements of LUMARI.INI", "per save", replacements);

  for (const std::size_t size : {std::size_t{1} << 10, std::size_t{1} << 20, std::size_t{10} << 20}) {
    // The settings, then comment lines up to the size: the whole file is read and scanned.
    std::string text = bytes;
    while (text.size() < size) text += "; " + std::string(70, 'c') + "\r\n";
    std::ofstream(dir / "LUMARI.INI", std::ios::binary) << text;
    const double load = bench::MedianSeconds(5, 3, [&] { BatchedLoad(profile); });
    char what[64];
    // Below 1 MB the size is shown in KB (1024 gives 1 KB), else in MB (10 << 20 gives 10 MB).
    std::snprintf(what, sizeof what, "load a %zu %s settings file", size < (1 << 20) ? size >> 10 : size >> 20,
                  size < (1 << 20) ? "KB" : "MB");
    std::printf("%-34s %-28s %10.2f us\n", what, "LoadSettings in a batch", load * 1e6);
  }
  fs::remove_all(dir);
  return 0;
}
