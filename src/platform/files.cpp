// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <utility>

namespace lumari {

namespace fs = std::filesystem;

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

FileLock::FileLock(const fs::path& file)
    : fd_(::open((file.parent_path() / ("." + file.filename().string() + ".lock")).c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ < 0) {
    error_ = LastError();
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      error_ = LastError();
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> ReadWholeFile(const fs::path& path, std::error_code& error) {
  error.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    error = LastError();
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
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
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::error_code ignored;
  return ReadWholeFile(path, ignored);
}

namespace {

// Temporary files are named ".NAME.lumari-PID-XXXXXX": a name no user would choose, carrying the
// writer's process so that only the files of writers that have ended are ever removed.
constexpr std::string_view kTemporaryMark = ".lumari-";

std::string TemporaryName(const fs::path& path) {
  return (path.parent_path() /
          ("." + path.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-XXXXXX"))
      .string();
}

// The pid in a temporary name of `path`, or 0 when `name` is not one.
pid_t TemporaryOwner(const fs::path& path, const std::string& name) {
  const std::string prefix = "." + path.filename().string() + std::string(kTemporaryMark);
  if (!name.starts_with(prefix)) return 0;
  const std::string rest = name.substr(prefix.size());
  const auto dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || rest.size() - dash - 1 != 6) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

void RemoveAbandonedTemporaries(const fs::path& path) {
  std::error_code ec;
  // Stepped with an error code: a folder that cannot be read ends the walk, not the program.
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const pid_t owner = TemporaryOwner(path, entry.path().filename().string());
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) fs::remove(entry.path(), ec);
  }
}

namespace {

// The pattern's six X as digits that differ from one call, and one attempt, to the next.
std::string WithSuffix(std::string pattern, unsigned attempt) {
  static unsigned calls = 0;
  const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  char digits[7];
  std::snprintf(digits, sizeof digits, "%06u", (now + ++calls * 7919u + attempt) % 1000000u);
  pattern.replace(pattern.size() - 6, 6, digits);
  return pattern;
}

// Writes `text` into `fd` and makes it durable.
std::error_code WriteDurably(int fd, mode_t mode, std::string_view text) {
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, text) || ::fdatasync(fd) != 0) return LastError();
  return {};
}

}  // namespace

std::error_code ReplaceFileAtomically(const fs::path& path, std::string_view text) {
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  std::string temp = TemporaryName(path);
  // An unnamed file first, where the file system has them: a writer killed while writing leaves
  // nothing. It gets its name only for the instant before the rename.
  const std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
  if (Fd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)); unnamed.get() >= 0) {
    if (const auto error = WriteDurably(unnamed.get(), mode, text)) return error;
    const std::string procPath = "/proc/self/fd/" + std::to_string(unnamed.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = WithSuffix(temp, static_cast<unsigned>(attempt));
      if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (::rename(name.c_str(), path.c_str()) == 0) return {};
        const auto error = LastError();
        ::unlink(name.c_str());
        return error;
      }
      if (errno != EEXIST) break;  // no /proc: a named temporary file instead
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return LastError();
  }
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return LastError();
  std::error_code error = WriteDurably(fd.get(), mode, text);
  if (!error && ::close(fd.release()) != 0) error = LastError();
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = LastError();
  if (error) ::unlink(temp.c_str());
  return error;
}

}  // namespace lumari
