// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

namespace lumari {

namespace fs = std::filesystem;

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::release() { return std::exchange(fd_, -1); }

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "lumari.files"; }
  std::string message(int value) const override {
    switch (static_cast<FileError>(value)) {
      case FileError::kNotRegularFile: return "not a regular file";
      case FileError::kTooLarge: return "too large to be read";
      case FileError::kLockedByAnother: return "another program is writing it";
    }
    return "unknown error";
  }
};

}  // namespace

std::error_code make_error_code(FileError error) {
  static const FileErrorCategory category;
  return {static_cast<int>(error), category};
}

int FileCalls::OpenUnnamed(const char* folder, mode_t mode) {
  return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}
int FileCalls::OpenNew(const char* path, mode_t mode) {
  return ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
}
ssize_t FileCalls::Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int FileCalls::Sync(int fd) { return ::fdatasync(fd); }
int FileCalls::Link(const char* from, const char* to) {
  return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}
int FileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

FileCalls& SystemFileCalls() {
  static FileCalls calls;
  return calls;
}

bool WriteAll(int fd, std::string_view text, FileCalls& calls) {
  while (!text.empty()) {
    const ssize_t n = calls.Write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const fs::path& path, std::error_code& error, std::size_t mostBytes) {
  error.clear();
  const auto notRegular = [&](const struct stat& st) {
    error = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                : make_error_code(FileError::kNotRegularFile);
  };
  // Only a regular file is opened: opening a pipe waits for a writer, and a device may act on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = LastError();
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    notRegular(st);
    return std::nullopt;
  }
  // Without blocking all the same, and looked at again once open: it may have been swapped.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    error = LastError();
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    notRegular(st);
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > mostBytes) {
    error = make_error_code(FileError::kTooLarge);
    return std::nullopt;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = LastError();
      return std::nullopt;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (text.size() + static_cast<std::size_t>(n) > mostBytes) {
      error = make_error_code(FileError::kTooLarge);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::error_code ignored;
  return ReadWholeFile(path, ignored);
}

namespace {

// The lock file, opened for reading and writing. It is made with its owner's read and write
// whatever the umask (one of 0222 would leave a file that even its owner cannot open again), and
// one that an earlier run made so is given them back.
int OpenLockFile(const fs::path& path) {
  constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerReadWrite);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & kOwnerReadWrite) != kOwnerReadWrite && st.st_uid == ::geteuid())
      ::fchmod(fd, (st.st_mode & 07777) | kOwnerReadWrite);
    return fd;
  }
  if (errno != EACCES) return -1;
  Fd readOnly(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!readOnly.valid() || ::fstat(readOnly.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::fchmod(readOnly.get(), (st.st_mode & 07777) | kOwnerReadWrite) != 0) {
    errno = EACCES;
    return -1;
  }
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

}  // namespace

FileLock::FileLock(const fs::path& file, std::chrono::milliseconds wait)
    : folder_(file.parent_path()),
      path_(folder_ / ("." + file.filename().native() + ".lock")),
      fd_(OpenLockFile(path_)) {
  if (!fd_.valid()) {
    error_ = LastError();
    return;
  }
  // A bounded wait: a program that keeps the lock must not freeze the one that waits for it.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error_ = LastError();
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error_ = make_error_code(FileError::kLockedByAnother);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The record is the temporary file's name and its inode, one to a line.
void FileLock::RecordTemporary(const std::string& name, ino_t inode) {
  const std::string record = name + "\n" + std::to_string(inode) + "\n";
  if (::ftruncate(fd_.get(), 0) != 0 ||
      ::pwrite(fd_.get(), record.data(), record.size(), 0) != static_cast<ssize_t>(record.size())) {
    // Without the record a writer killed before its rename leaves a temporary file; the save
    // itself is whole all the same.
  }
}

void FileLock::ClearRecord() {
  if (::ftruncate(fd_.get(), 0) != 0) {
    // A record that stays names a file that no longer exists, or one with another inode: kept.
  }
}

void FileLock::RemoveLeftTemporary() {
  char buffer[4096];
  const ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, 0);
  if (n <= 0) return;
  const std::string_view record(buffer, static_cast<std::size_t>(n));
  const auto end = record.find('\n');
  if (end == std::string_view::npos || end == 0) return;
  const std::string name(record.substr(0, end));
  const std::string inode(record.substr(end + 1, record.find('\n', end + 1) - end - 1));
  if (name.find('/') != std::string::npos || name == "." || name == "..") return;
  // Only the very file that was recorded: the same name and the same inode, and a regular file.
  struct stat st {};
  const fs::path left = folder_ / name;
  if (::lstat(left.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::to_string(st.st_ino) == inode)
    ::unlink(left.c_str());
  ClearRecord();
}

namespace {

// Temporary files are named ".NAME.lumari-PID-XXXXXX", a name no user would choose.
std::string TemporaryPattern(const fs::path& path) {
  return (path.parent_path() / ("." + path.filename().native() + ".lumari-" + std::to_string(::getpid()) + "-XXXXXX"))
      .string();
}

// The pattern's six X as digits that differ from one call, and one attempt, to the next.
std::string WithSuffix(std::string pattern, unsigned attempt) {
  static std::atomic<unsigned> calls = 0;
  const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  char digits[7];
  std::snprintf(digits, sizeof digits, "%06u", (now + ++calls * 7919u + attempt) % 1000000u);
  pattern.replace(pattern.size() - 6, 6, digits);
  return pattern;
}

// Writes `text` into `fd` and makes it durable; a replacement keeps the mode of the file it replaces.
// A new file keeps what the umask left of its mode, and its owner may always read and write it: a
// umask of 0222 must not leave a file that the next save may not replace.
std::error_code WriteDurably(int fd, const struct stat* replaced, std::string_view text, FileCalls& calls) {
  struct stat created {};
  if (!replaced && ::fstat(fd, &created) != 0) return LastError();
  if (::fchmod(fd, replaced ? replaced->st_mode & 07777 : (created.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0)
    return LastError();
  if (!WriteAll(fd, text, calls) || calls.Sync(fd) != 0) return LastError();
  return {};
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

std::error_code ReplaceFileAtomically(const fs::path& path, std::string_view text, FileLock* lock, FileCalls& calls) {
  struct stat old {};
  const struct stat* replaced = ::stat(path.c_str(), &old) == 0 ? &old : nullptr;
  // Created with every permission the umask allows, as any new file of the user's.
  constexpr mode_t kNewFileMode = 0666;
  const std::string pattern = TemporaryPattern(path);
  // An unnamed file first, where the file system has them: a writer killed while writing leaves
  // nothing. It gets its name only for the instant before the rename.
  const std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
  if (Fd unnamed(calls.OpenUnnamed(folder.c_str(), kNewFileMode)); unnamed.valid()) {
    if (const auto error = WriteDurably(unnamed.get(), replaced, text, calls)) return error;
    struct stat written {};
    if (::fstat(unnamed.get(), &written) != 0) return LastError();
    const std::string procPath = "/proc/self/fd/" + std::to_string(unnamed.get());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::string name = WithSuffix(pattern, attempt);
      if (lock) lock->RecordTemporary(FileName(name), written.st_ino);
      if (calls.Link(procPath.c_str(), name.c_str()) == 0) {
        std::error_code error;
        if (calls.Rename(name.c_str(), path.c_str()) != 0) {
          error = LastError();
          ::unlink(name.c_str());
        }
        if (lock) lock->ClearRecord();
        return error;
      }
      if (errno == EEXIST) continue;
      if (lock) lock->ClearRecord();
      if (errno != ENOENT) return LastError();
      break;  // no /proc: a named temporary file instead
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return LastError();
  }
  Fd fd;
  std::string name;
  for (unsigned attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
    name = WithSuffix(pattern, attempt);
    fd = Fd(calls.OpenNew(name.c_str(), kNewFileMode));
    if (!fd.valid() && errno != EEXIST) return LastError();
  }
  if (!fd.valid()) return std::make_error_code(std::errc::file_exists);
  struct stat created {};
  if (lock && ::fstat(fd.get(), &created) == 0) lock->RecordTemporary(FileName(name), created.st_ino);
  std::error_code error = WriteDurably(fd.get(), replaced, text, calls);
  if (!error && ::close(fd.release()) != 0) error = LastError();
  if (!error && calls.Rename(name.c_str(), path.c_str()) != 0) error = LastError();
  if (error) ::unlink(name.c_str());
  if (lock) lock->ClearRecord();
  return error;
}

}  // namespace lumari
