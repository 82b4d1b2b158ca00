// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder of a render in strips: where each strip's image, log and job files are written and
// the strips that are done are kept for a continue. Every name the runner writes there, here or in
// a host's copy, is made here; the clean-up removes these and nothing else.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "povrun/farm.h"

namespace lumari::povrun {

struct FarmJob;

enum class StripFile {
  Image,  // strip-K.ppm: the strip's 16-bit image, whole (it is renamed into place)
  Part,   // strip-K.ppm.part: the image while it is written
  Log,    // strip-K.log: what POV-Ray says as it renders the strip
  Pid,    // strip-K.pid: on a host, the group of the strip's POV-Ray
  Job,    // strip-K.job: Slurm's id of the strip's job
};

std::string StripFileName(const Strip& strip, StripFile kind);
inline std::filesystem::path StripPath(const std::filesystem::path& folder, const Strip& strip, StripFile kind) {
  return folder / StripFileName(strip, kind);
}

// The script that renders one strip, by name: it runs in the strips' folder (here, on a Slurm
// node or in a host's copy), with the strip, its first and last row, the file it is written into,
// the name it takes once whole, and (optionally) the log its words go to.
inline constexpr const char* kJobScript = "job.sh";

// Makes the strips folder, or takes up the one an earlier render of the same image left; never a
// folder or a file of that name that the runner did not make. Why it cannot, or empty; `said`
// tells of strips kept there that were removed.
std::string PrepareStripsFolder(const FarmJob& job, std::string& said);

// Writes job.sh and what it reads into `folder`: POV-Ray's arguments and where it runs.
std::string WriteJobFiles(const std::filesystem::path& folder, const std::vector<std::string>& wholeArgs,
                          const std::string& runIn);

// POV-Ray's arguments as this machine runs them in a strip: it dies with the job script that
// started it, which dies with the runner, whatever ends that (util-linux's setpriv).
std::vector<std::string> DyingWithTheJob(const std::vector<std::string>& args);

// The file a runner on a cluster rewrites every second while it lives: its jobs end when it stays
// the same.
inline constexpr const char* kHeartbeat = "alive";

// The arguments of job.sh for `strip`; on a cluster its log and the runner's heartbeat are named.
std::vector<std::string> JobArguments(const Strip& strip, bool onCluster);

// Whether the strip's image is whole in the folder.
bool StripDone(const std::filesystem::path& folder, const Strip& strip);
std::vector<Strip> MissingStrips(const FarmJob& job);

// Leaves only the strips that are done and the folder's mark, for a continue.
void KeepOnlyDoneStrips(const std::filesystem::path& folder);

// The files of the strips folder that a strip's jobs left, by kind (Slurm's job ids at the next
// start), read before they go.
std::vector<std::string> LeftJobIds(const std::filesystem::path& folder);

}  // namespace lumari::povrun
