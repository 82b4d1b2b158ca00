// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Renders the strips of one image on the engine the user chose, and waits for them.
#include <filesystem>
#include <string>
#include <vector>

#include "povrun/farm.h"
#include "povrun/output.h"
#include "povrun/session.h"

namespace lumari::povrun {

struct FarmJob {
  FarmOptions options;
  std::vector<Strip> strips;
  // POV-Ray's arguments for the whole image, as this machine runs them (local, Slurm on a shared
  // file system) and as a host of GNU parallel runs them in its copy of the scene's folder.
  std::vector<std::string> localArgs, remoteArgs;
  std::filesystem::path sceneFolder;
  std::vector<std::filesystem::path> libraries;  // what remoteArgs name lib0, lib1, ...
  std::filesystem::path stripsFolder;            // where strip-K.ppm are written and kept
};

struct FarmResult {
  int status = 0;     // 0 when every strip was rendered
  std::string error;  // which strip failed, where, and why
  StopReason stop = StopReason::None;
  int signal = 0;
};

// The file a strip's image is kept in.
std::filesystem::path StripFile(const std::filesystem::path& stripsFolder, const Strip& strip);

// Renders the strips whose images are not in the strips folder yet; each that fails is tried
// once more.
FarmResult RunFarm(const FarmJob& job, HeldSignals& signals, Output& out);

}  // namespace lumari::povrun
