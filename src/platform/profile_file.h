// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private profile files on disk. A name without a directory lives in the profile directory.
// Every write replaces the whole file atomically under a lock, so a crash or a second copy of
// the program never leaves a truncated or mixed file.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/services.h"

namespace lumari {

class ProfileFileService final : public ProfileFiles {
 public:
  ProfileFileService();  // the user's profile directory
  explicit ProfileFileService(std::filesystem::path directory);
  ~ProfileFileService() override;

  std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                                      std::size_t size, std::string_view file) override;
  unsigned GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                std::string_view file) override;
  bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                                 std::string_view file) override;

  std::filesystem::path PathOf(std::string_view file) const;

  // Gathers the calls on one file while it lives, as the old profile cache did: the file is read
  // and indexed once, reads see the writes made so far, and Commit replaces the file once with
  // all of them, or not at all. Writes that are not committed are dropped.
  class Batch {
   public:
    Batch(ProfileFileService& service, std::string_view file);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Why the file could not be read when the batch began (no_such_file_or_directory when it does
    // not exist, and reads give the defaults); empty when it was read.
    std::error_code readError() const;
    // Writes the gathered changes under the lock, onto the file as it is then; why it failed.
    std::error_code Commit();

   private:
    ProfileFileService& service_;
  };

 private:
  struct FileState;
  FileState& StateFor(std::string_view file, std::unique_ptr<FileState>& single);

  std::filesystem::path directory_;
  std::unique_ptr<FileState> batch_;
};

}  // namespace lumari
