// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private profile files on disk. A name without a directory lives in the profile directory.
// Every write replaces the whole file atomically under a lock, so a crash or a second copy of
// the program never leaves a truncated or mixed file.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/services.h"

namespace lumari {

class ProfileFileService final : public ProfileFiles {
 public:
  ProfileFileService();  // the user's profile directory
  // `calls` are the file system calls that replace a file; a test passes failing ones.
  explicit ProfileFileService(std::filesystem::path directory, FileCalls& calls = SystemFileCalls());

  std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                                      std::size_t size, std::string_view file) override;
  unsigned GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                std::string_view file) override;
  bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                                 std::string_view file) override;
  std::unique_ptr<ProfileBatch> BeginBatch(std::string_view file) override;

  // Where the file is: a name without a directory in the profile directory.
  std::filesystem::path PathOf(std::string_view file) const;

 private:
  // The file that is read and replaced: a link is followed to the file it names, even one that
  // does not exist yet, so that the link stays a link.
  std::filesystem::path TargetOf(std::string_view file) const;

  class Batch;
  struct FileState;

  std::filesystem::path directory_;
  FileCalls* calls_;
};

}  // namespace lumari
