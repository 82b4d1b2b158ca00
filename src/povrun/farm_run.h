// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Renders the strips of one image on the engine the user chose, and waits for them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "povrun/bundle.h"
#include "povrun/farm.h"
#include "povrun/output.h"
#include "povrun/session.h"

namespace lumari::povrun {

struct FarmJob {
  FarmOptions options;
  std::vector<Strip> strips;
  Size size;  // of the whole image: every strip's image is of this size, its own rows rendered
  // POV-Ray's arguments for the whole image, as this machine runs them (local, Slurm on a shared
  // file system) and as a host over ssh runs them in its copy of the scene's folder.
  std::vector<std::string> localArgs, remoteArgs;
  std::filesystem::path sceneFolder;
  std::vector<std::filesystem::path> libraries;  // what remoteArgs name lib0, lib1, ...
  std::vector<BundleFile> sceneFiles;            // what a host over ssh gets of them
  HashedFiles hashed;                            // their SHA-256, by which hosts keep them
  // Where strip-K.ppm are written and kept for a continue: a folder the runner makes and marks
  // with `key`; a folder of that name without the mark is the user's and is never used.
  std::filesystem::path stripsFolder;
  std::string key;
  bool fresh = true;  // strips of an earlier render of the image are not used (no +C)
};

struct FarmResult {
  int status = 0;     // 0 when every strip was rendered
  std::string error;  // which strips failed, where, and why
  StopReason stop = StopReason::None;
  int signal = 0;
  int stripsDone = 0;              // strips kept in the strips folder, for a continue
  std::vector<std::string> notes;  // what the user should know of the hosts, said at the end
};

// The number of strips for a line that names none, from two small renders here that measure what
// a strip costs to start and what the image costs: `job` holds the engine, POV-Ray's arguments
// and the rows (as one strip); says what it measured.
// `startSeconds`, when known, is what a tiny render (SampleArguments at kTinyScale) took.
inline constexpr int kTinyScale = 512;
int ChooseStrips(const FarmJob& job, int imageRows, std::optional<double> startSeconds, StopWatch& watch, Output& out);

// How many POV-Rays of a render in strips on this machine (--farm=local) run at once: one a
// processor, or fewer when fewer strips were asked for.
int RendersAtOnceHere(const FarmOptions& options);

// The mark of a strips folder: the image's continue key and the number of strips.
std::string StripsKey(const std::string& continueKey, int strips);
// How many strips the strips folder of the image `continueKey` holds, by its mark; nullopt when
// it holds none of that image.
std::optional<int> KeptStripCount(const std::filesystem::path& stripsFolder, const std::string& continueKey);

// The file a strip's image is kept in.
std::filesystem::path StripImage(const std::filesystem::path& stripsFolder, const Strip& strip);

class Engine;
// Renders the strips whose images are not in the strips folder yet on `engine`, made for `job`;
// each that fails is tried once more. Leaves in the strips folder only the strips that are done.
FarmResult RunFarm(const FarmJob& job, Engine& engine, StopWatch& watch, Output& out);

// Removes the strips folder's files, the strips too, and the folder when nothing else is in it.
void ForgetStrips(const std::filesystem::path& stripsFolder);

}  // namespace lumari::povrun
