// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the runner by a test: a file system that loses bytes without a word. Every write
// to a new image file (".NAME.lumari-PID-XXXXXX") after the first keeps only half of its bytes and says that
// it wrote them all.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  char path[4096];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  if (length <= 0 || std::string(path, static_cast<size_t>(length)).find(".lumari-") == std::string::npos ||
      ::lseek(fd, 0, SEEK_CUR) == 0)
    return real(fd, data, size);
  const ssize_t written = real(fd, data, size / 2);
  return written < 0 ? written : static_cast<ssize_t>(size);
}
