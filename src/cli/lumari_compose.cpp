// SPDX-License-Identifier: GPL-3.0-or-later
// lumari-compose: prints the command line that "&Render!" would start with the saved settings.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "options/compose.h"
#include "options/memory_form.h"
#include "platform/profile_file.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace lumari;

// Printed on stdout for --help or -h, and on stderr with exit status 2 for wrong arguments.
constexpr const char* kUsage =
    "Usage: lumari-compose [FILE]\n"
    "Prints the POV-Ray command line that Lumari's \"Render!\" button would start with the\n"
    "settings in FILE, followed by a newline.\n"
    "Without FILE the settings are Lumari's own: LUMARI.INI in $XDG_CONFIG_HOME/lumari\n"
    "(or ~/.config/lumari); while that file does not exist, the defaults of a first run apply.\n"
    "Exit status: 0 on success, 2 when FILE cannot be read or the arguments are wrong.\n";

// Reads the settings from one given file, whatever name the settings ask for.
class OneFileProfile final : public ProfileFiles {
 public:
  explicit OneFileProfile(fs::path file) : file_(std::move(file)) {}
  // Reports whether the single read, done when batch_ was built, failed.
  std::error_code readError() const { return batch_->readError(); }
  // The file-name argument is ignored. Every read goes through batch_ to file_, so the file is
  // read only once.
  std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                                      std::size_t size, std::string_view) override {
    return batch_->GetPrivateProfileString(section, key, defaultText, size, file_.string());
  }
  unsigned GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                std::string_view) override {
    return batch_->GetPrivateProfileInt(section, key, defaultValue, file_.string());
  }
  // Writes always fail, so loading the settings can never change the file.
  bool WritePrivateProfileString(std::string_view, std::string_view, std::string_view, std::string_view) override {
    return false;  // a companion that only reads
  }
  // A new batch also opens file_, whatever name it is given.
  std::unique_ptr<ProfileBatch> BeginBatch(std::string_view) override { return files_.BeginBatch(file_.string()); }

 private:
  fs::path file_;
  ProfileFileService files_;
  // batch_ is declared after file_ and files_, so its initializer runs once both exist. Declaring
  // it above them would use them before they are built.
  const std::unique_ptr<ProfileBatch> batch_ = files_.BeginBatch(file_.string());  // one read of the file
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // More than one argument, or a single argument starting with '-' other than the help flags, is a
  // usage error.
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::error_code ec;
  // fs::absolute reports its failure through ec. Without FILE, the path comes from the service's
  // own lookup of szIniFile.
  const fs::path file = argc == 2 ? fs::absolute(argv[1], ec) : ProfileFileService().PathOf(szIniFile);
  OneFileProfile profile(file);
  // A missing default file is a first run; any other file must be readable.
  const std::error_code error = ec ? ec : profile.readError();
  // Without FILE and with LUMARI.INI missing, the error is no_such_file_or_directory, so the
  // defaults apply. With FILE given, any error, a missing file included, exits with 2.
  if (error && (argc == 2 || error != std::errc::no_such_file_or_directory)) {
    std::fprintf(stderr, "lumari-compose: cannot read the settings file %s: %s\n", file.c_str(),
                 error.message().c_str());
    return 2;
  }
  MemoryForm form;
  LoadSettings(form, profile, {});
  std::printf("%s\n", ComposeCommandLine(form).c_str());
  return 0;
}
