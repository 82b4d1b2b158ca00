// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole files read and replaced in one step, and the lock that writers of one file share.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace lumari {

// The whole file, or nullopt with the reason when it is missing or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& error);
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Replaces `path` by a file holding `text` in one step: the old file or the new one, never a mix.
// The error says why it could not; the old file is then as it was.
std::error_code ReplaceFileAtomically(const std::filesystem::path& path, std::string_view text);

// Writes all of `text` to `fd`, again after interruptions; false when a write fails.
bool WriteAll(int fd, std::string_view text);

// Removes the temporary files that writers of `path` which no longer run left beside it; no
// other file.
void RemoveAbandonedTemporaries(const std::filesystem::path& path);

// An exclusive lock on ".NAME.lock" beside a file, for as long as it lives: the file itself is
// replaced on every write, so it cannot carry the lock.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool locked() const { return !error_; }
  std::error_code error() const { return error_; }

 private:
  int fd_;
  std::error_code error_;
};

}  // namespace lumari
