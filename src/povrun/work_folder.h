// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders a render keeps its files in: a work folder in $TMPDIR for one run, and the state
// of a stopped render under the cache, for a continue.
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace lumari::povrun {

// The file of a work folder that lists the image files its runner writes beside their places
// (see WriteImageFiles), removed with the folder of a runner that was killed.
inline constexpr const char* kTemporariesRecord = "temporaries";

// "povrun-PID-START" in $TMPDIR (else /tmp), removed with all it holds when the object goes. Its
// name is its owner: the runner's pid and start time, so that the folder and its mark appear
// together, and folders of runners that were killed are known to be ours and removed at the next
// start.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }  // empty when none could be made

  // Notes the POV-Ray that renders into the folder, whose buffer file goes with the folder.
  void RecordPovray(pid_t pid) const;

  // $TMPDIR, unless 3.7 could not be given its path; else /tmp.
  static std::filesystem::path Parent();
  // Removes the work folders of runners that no longer run (only folders of this user whose name
  // names a process that has ended), the buffer files of their POV-Rays and the image files they
  // left half written: only files whose inode their record names.
  // Short folders of this user's runners are removed so too.
  static void RemoveAbandoned();

  // "/tmp/povrun-PID-START.ssh": the name of a folder of this runner's own with a short path (a
  // socket's must be), removed at the next start when the runner was killed.
  static std::filesystem::path ShortFolderName();

 private:
  static void RemoveAbandonedIn(const std::filesystem::path& parent);
  std::filesystem::path path_;
};

// POV-Ray 3.7 buffers the image of a render in /tmp/povPID (whatever TMPDIR says) and leaves it
// there when it is killed: removed once the POV-Ray of `pid` has ended, and only that file.
void RemovePovrayBuffer(pid_t pid);

// The state POV-Ray 3.7 keeps of a stopped render, kept in one folder per image.
class ContinueStore {
 public:
  explicit ContinueStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Copies a kept state to `state`; the pixels that were done, or nullopt when none was kept.
  std::optional<long> Restore(const std::filesystem::path& state) const;
  // Keeps the state that a stopped render left at `state` with the pixels done by then; false
  // when it left none.
  bool Keep(const std::filesystem::path& state, long pixelsDone) const;
  // The image is finished: nothing to continue any more.
  void Forget() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace lumari::povrun
