// A whole SaveSettings beside one atomic write of the same bytes, and loads of a 1 KB and a
// 1 MB settings file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "options/memory_form.h"
#include "platform/profile_file.h"
#include "settings/settings.h"
#include "timing.h"

int main() {
  namespace fs = std::filesystem;
  using namespace lumari;
  const fs::path dir = fs::temp_directory_path() / ("lumari-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ProfileFileService profile(dir);

  MemoryForm form;
  LoadSettings(form, profile, {});
  SaveSettings(form, profile);
  const std::string bytes = *ReadWholeFile(dir / "LUMARI.INI");

  const double atomic = bench::MedianSeconds(7, 5, [&] { ReplaceFileAtomically(dir / "ONE.INI", bytes); });
  const double newFile = bench::MedianSeconds(7, 5, [&] {
    fs::remove(dir / "LUMARI.INI");
    SaveSettings(form, profile);
  });
  bench::PrintRatio("save into a new file", "SaveSettings (31 writes)", newFile, "one atomic write", atomic);
  const double unchanged = bench::MedianSeconds(7, 5, [&] { SaveSettings(form, profile); });
  bench::PrintRatio("save unchanged settings", "SaveSettings (no change)", unchanged, "one atomic write", atomic);

  for (const std::size_t size : {std::size_t{1} << 10, std::size_t{1} << 20}) {
    // The settings, then comment lines up to the size: every read parses the whole file.
    std::string text = bytes;
    while (text.size() < size) text += "; " + std::string(70, 'c') + "\r\n";
    std::ofstream(dir / "LUMARI.INI", std::ios::binary) << text;
    const double load = bench::MedianSeconds(5, 3, [&] {
      MemoryForm fresh;
      LoadSettings(fresh, profile, {});
    });
    std::printf("%-34s %-28s %10.2f us\n", size < 4096 ? "load a 1 KB settings file" : "load a 1 MB settings file",
                "LoadSettings", load * 1e6);
  }
  fs::remove_all(dir);
  return 0;
}
