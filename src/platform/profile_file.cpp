#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/profile_dir.h"
#include "platform/profile_text.h"
#include "platform/text.h"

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

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Holds an exclusive lock on a companion file for as long as it lives: the profile file itself
// is replaced on every write, so it cannot carry the lock.
class WriteLock {
 public:
  explicit WriteLock(const fs::path& file)
      : fd_(::open((file.parent_path() / ("." + file.filename().string() + ".lock")).c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_.get() < 0) return;
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return;
    }
    locked_ = true;
  }
  bool locked() const { return locked_; }

 private:
  Fd fd_;
  bool locked_ = false;
};

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

namespace {
std::string TemporaryPattern(const fs::path& path) {
  return (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
}

// Under the lock no other writer has a temporary file, so any there was left by a killed one.
void RemoveAbandonedTemporaries(const fs::path& path) {
  const std::string pattern = fs::path(TemporaryPattern(path)).filename().string();
  const std::string_view prefix = std::string_view(pattern).substr(0, pattern.size() - 6);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == pattern.size() && name.starts_with(prefix) && !name.ends_with(".lock"))
      fs::remove(entry.path(), ec);
  }
}
}  // namespace

bool ReplaceFileAtomically(const fs::path& path, std::string_view text) {
  std::string temp = TemporaryPattern(path);
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  const bool written = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), text) && ::fdatasync(fd.get()) == 0 &&
                       ::close(fd.release()) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!written) ::unlink(temp.c_str());
  return written;
}

ProfileFileService::ProfileFileService() : ProfileFileService(ProfileDirectory()) {}

ProfileFileService::ProfileFileService(fs::path directory) : directory_(std::move(directory)) {}

fs::path ProfileFileService::PathOf(std::string_view file) const {
  fs::path path = file.find('/') == std::string_view::npos ? directory_ / std::string(file) : fs::path(file);
  // A settings file that is a link stays a link: its target is what gets replaced.
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    const fs::path target = fs::weakly_canonical(path, ec);
    if (!ec) path = target;
  }
  return path;
}

std::string ProfileFileService::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                        std::string_view defaultText, std::size_t size,
                                                        std::string_view file) {
  const auto text = ReadWholeFile(PathOf(file));
  const auto value = text ? FindProfileValue(*text, section, key) : std::nullopt;
  const std::size_t room = size == 0 ? 0 : size - 1;
  return std::string(CutText(value ? *value : defaultText, room));
}

unsigned ProfileFileService::GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                                  std::string_view file) {
  const auto text = ReadWholeFile(PathOf(file));
  const auto value = text ? FindProfileValue(*text, section, key) : std::nullopt;
  return value ? ProfileInt(*value) : static_cast<unsigned>(defaultValue);
}

bool ProfileFileService::WritePrivateProfileString(std::string_view section, std::string_view key,
                                                   std::string_view value, std::string_view file) {
  const fs::path path = PathOf(file);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  WriteLock lock(path);
  if (!lock.locked()) return false;
  RemoveAbandonedTemporaries(path);

  std::string current;
  if (fs::exists(path, ec)) {
    // A file we may not write stays as it is, even though its directory would let us replace it.
    if (::access(path.c_str(), W_OK) != 0) return false;
    auto text = ReadWholeFile(path);
    if (!text) return false;
    current = std::move(*text);
  }
  const std::string updated = SetProfileValue(current, section, key, value);
  return updated == current || ReplaceFileAtomically(path, updated);
}

}  // namespace lumari
