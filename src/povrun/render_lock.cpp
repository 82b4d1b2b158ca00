// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/render_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/text.h"
#include "platform/files.h"

namespace lumari::povrun {

namespace fs = std::filesystem;

RenderLock::RenderLock(const fs::path& folder, const fs::path& output) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path image = fs::weakly_canonical(output, ec);
  file_ = folder / (StableName((ec ? output : image).string()) + ".lock");
  // The file is removed by the holder as it lets go: a lock taken on a file that is no longer the
  // one of that name is taken again.
  for (int tries = 0; tries < 100; ++tries) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      refusal_ = "the lock of the image cannot be made in " + folder.string() + " (" + std::strerror(errno) + ")";
      return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const std::string holder = ReadWholeFile(file_).value_or("");
      long pid = 0;
      long long started = 0;
      std::string when = "just now";
      if (std::sscanf(holder.c_str(), "%ld %lld", &pid, &started) == 2) {
        const std::time_t at = static_cast<std::time_t>(started);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&at));
        when = "at " + std::string(stamp);
      }
      refusal_ = "another render of " + (ec ? output : image).string() + " is running (povrun, process " +
                 (pid > 0 ? std::to_string(pid) : std::string("unknown")) + ", started " + when +
                 "); wait for it to end, or stop it, then render again";
      ::close(fd_);
      fd_ = -1;
      return;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) == 0 && ::stat(file_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      break;
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    refusal_ = "the lock of the image in " + folder.string() + " keeps changing hands";
    return;
  }
  const std::string holder = std::to_string(::getpid()) + " " + std::to_string(std::time(nullptr)) + "\n";
  // Held whether or not this is written: only another render's message would lack the name.
  if (::ftruncate(fd_, 0) == 0) WriteAll(fd_, holder);
}

RenderLock::~RenderLock() {
  if (fd_ < 0) return;
  ::unlink(file_.c_str());
  ::close(fd_);
}

}  // namespace lumari::povrun
