// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole files read and replaced in one step, and the lock that writers of one file share.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace lumari {

// A file descriptor, closed when the object goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_;
};

// Reasons of our own, where the system has no words that fit.
enum class FileError {
  kNotRegularFile = 1,  // a folder, a device, a pipe: nothing a text file can be read from
  kTooLarge,            // more than a reader takes
  kLockedByAnother,     // another program held the writers' lock for longer than kLockWait
};
std::error_code make_error_code(FileError error);

}  // namespace lumari

template <>
struct std::is_error_code_enum<lumari::FileError> : std::true_type {};

namespace lumari {

// A settings or program-information file is small: one larger than this is not read at all.
inline constexpr std::size_t kMostProfileBytes = std::size_t{256} << 20;

// The whole regular file, or nullopt with the reason: missing, not readable, not a regular file
// (nothing else is even opened, so a pipe cannot stall the reader), or more than `mostBytes`.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& error,
                                         std::size_t mostBytes = SIZE_MAX);
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// The calls of the file system that replacing a file makes, so that a test can make any of them
// fail. Each returns what the system call returns and sets errno as it does.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int OpenUnnamed(const char* folder, mode_t mode);  // open(O_TMPFILE)
  virtual int OpenNew(const char* path, mode_t mode);        // open(O_CREAT | O_EXCL)
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Sync(int fd);                            // fdatasync
  virtual int Link(const char* from, const char* to);  // linkat, following a /proc link
  virtual int Rename(const char* from, const char* to);
};
FileCalls& SystemFileCalls();

// Writes all of `text` to `fd`, again after interruptions; false when a write fails (errno says why).
bool WriteAll(int fd, std::string_view text, FileCalls& calls = SystemFileCalls());

// How long a writer waits for another program that holds the lock.
inline constexpr std::chrono::milliseconds kLockWait{2000};

// An exclusive lock on ".NAME.lock" beside a file, for as long as it lives: the file itself is
// replaced on every write, so it cannot carry the lock. The lock file also records the temporary
// file that its holder is about to give a name, so that the next holder removes it if the writer
// was killed before the rename: that and nothing else of the folder.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file, std::chrono::milliseconds wait = kLockWait);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool locked() const { return !error_; }
  std::error_code error() const { return error_; }
  // The lock file, which a failure to lock is about.
  const std::filesystem::path& path() const { return path_; }

  // Removes the temporary file that an earlier holder recorded and left behind.
  void RemoveLeftTemporary();
  // Records the temporary file `name` (in the file's folder) with its inode, before it is named.
  void RecordTemporary(const std::string& name, ino_t inode);
  void ClearRecord();

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  Fd fd_;
  std::error_code error_;
};

// Replaces `path` by a file holding `text` in one step: the old file or the new one, never a mix.
// A new file gets the permissions the umask leaves, and always its owner's read and write; a
// replaced one keeps its own. A caller that
// holds the writers' `lock` has the temporary file recorded in it. The error says why it could
// not; the old file is then as it was.
std::error_code ReplaceFileAtomically(const std::filesystem::path& path, std::string_view text,
                                      FileLock* lock = nullptr, FileCalls& calls = SystemFileCalls());

}  // namespace lumari
