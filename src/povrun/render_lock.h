// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One render of an image at a time, for this user on this machine, alone or in strips on any
// engine: a lock per output file, held while the runner lives and let go by the kernel whatever
// ends it.
#include <filesystem>
#include <string>

namespace lumari::povrun {

class RenderLock {
 public:
  // Takes the lock of `output` in `folder` (the user's own), or says why it cannot: another
  // render holds it (named by its process and start), or the lock file cannot be made.
  RenderLock(const std::filesystem::path& folder, const std::filesystem::path& output);
  ~RenderLock();
  RenderLock(const RenderLock&) = delete;
  RenderLock& operator=(const RenderLock&) = delete;

  // Empty while the lock is held.
  const std::string& refusal() const { return refusal_; }

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  std::string refusal_;
};

}  // namespace lumari::povrun
