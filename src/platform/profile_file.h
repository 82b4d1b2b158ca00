#pragma once
// Private profile files on disk. A name without a directory lives in the profile directory.
// Every write replaces the whole file atomically under a lock, so a crash or a second copy of
// the program never leaves a truncated or mixed file.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/services.h"

namespace lumari {

class ProfileFileService final : public ProfileFiles {
 public:
  ProfileFileService();  // the user's profile directory
  explicit ProfileFileService(std::filesystem::path directory);

  std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                                      std::size_t size, std::string_view file) override;
  unsigned GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                std::string_view file) override;
  bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                                 std::string_view file) override;

  std::filesystem::path PathOf(std::string_view file) const;

 private:
  std::filesystem::path directory_;
};

// The whole file, or nullopt when it is missing or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Replaces `path` by a file holding `text` in one step: the old file or the new one, never a mix.
// The error says why it could not; the old file is then as it was.
std::error_code ReplaceFileAtomically(const std::filesystem::path& path, std::string_view text);

}  // namespace lumari
