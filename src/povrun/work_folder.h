// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders a render keeps its files in: a work folder in $TMPDIR for one run, and the state
// of a stopped render under the cache, for a continue.
#include <filesystem>

namespace lumari::povrun {

// "povrun-XXXXXX" in $TMPDIR (else /tmp), removed with all it holds when the object goes. A mark
// inside names the runner that made it, so that folders of runners that were killed are known to
// be ours and removed at the next start.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }  // empty when none could be made

  static std::filesystem::path Parent();
  // Removes the work folders of runners that no longer run: only folders of this user whose mark
  // names a process that has ended.
  static void RemoveAbandoned();

 private:
  std::filesystem::path path_;
};

// The state POV-Ray 3.7 keeps of a stopped render, kept in one folder per image.
class ContinueStore {
 public:
  explicit ContinueStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Copies a kept state to `state`; false when there is none.
  bool Restore(const std::filesystem::path& state) const;
  // Keeps the state that a stopped render left at `state`; false when it left none.
  bool Keep(const std::filesystem::path& state) const;
  // The image is finished: nothing to continue any more.
  void Forget() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace lumari::povrun
