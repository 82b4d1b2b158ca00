// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a host needs to render a scene: the scene and the files POV-Ray 3.7 opens while it parses
// it, found by watching a small render of it here, never by guessing from the scene's text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "povrun/session.h"

namespace lumari::povrun {

struct BundleFile {
  std::filesystem::path source;  // here
  std::string name;              // in the bundle: scene/... or libN/...
  std::uint64_t bytes = 0;
};

struct SceneFiles {
  std::vector<BundleFile> files;
  std::vector<std::string> hidden;  // read by the scene from a hidden file or folder: never sent
  std::uint64_t bytes = 0;
  // How long the small render took (POV-Ray's start and the scene's parse), when it rendered.
  std::optional<double> seconds;
  std::string error;  // why the files could not be found; empty when they were
};

// The paths of the files that `straceLog` (strace -xx of open and openat, successful calls only)
// says were opened for reading, made absolute from `folder`, where the program ran; in order,
// each once, and relative ones marked so.
struct Opened {
  std::filesystem::path path;
  bool relative = false;
};
std::vector<Opened> OpenedForReading(std::string_view straceLog, const std::filesystem::path& folder);

// The bundle's name of a file the scene opened: scene/... for the scene's folder, libN/... for
// library path N (the deepest folder that holds it); empty for a file of neither.
std::string BundleName(const Opened& opened, const std::filesystem::path& sceneFolder,
                       const std::vector<std::filesystem::path>& libraries);

// Runs `args` (a small render of the scene) in `sceneFolder` under strace, its log in
// `logFile`, and keeps the regular files it opened for reading from the scene's folder and the
// library paths.
SceneFiles TraceSceneFiles(const std::vector<std::string>& args, const std::filesystem::path& sceneFolder,
                           const std::vector<std::filesystem::path>& libraries, const std::filesystem::path& logFile,
                           StopWatch& watch);

// The scene's files as the hosts keep them: each host keeps what it was sent in a cache of its
// user's own (~/.cache/povrun/files), by SHA-256, at most 1 GiB, the files used longest ago going
// first; a file a host holds is not sent again.
struct HashedFiles {
  std::vector<std::string> hashes;  // of the files, in order
  std::string manifest;             // "HASH NAME" a line: what a host's copy is made of
  std::string error;                // why the files could not be read; empty when they were
  int status = 1;
};
HashedFiles HashFiles(const std::vector<BundleFile>& files, const std::filesystem::path& folder, StopWatch& watch);

// A host's shell command that says which of `hashes` it lacks, one a line.
std::string WhatAHostLacks(const std::vector<std::string>& hashes);

// A host's shell command, run in its copy once the bundle is unpacked there: the files sent go
// into the cache, every file of the manifest comes from there, and the cache is kept in bounds.
std::string CopyFromCache();

// Gathers in `staging` what a host that lacks `missing` (hashes, a line each) is sent: those
// files as files/HASH, each a link to the file here, and the manifest. Why not, or empty.
std::string StageForHost(const std::string& missing, const std::vector<BundleFile>& files, const HashedFiles& hashed,
                         const std::filesystem::path& staging);

// "4 files, 2.1 MB", for what is about to be sent.
std::string CountAndBytes(std::size_t files, std::uint64_t bytes);

}  // namespace lumari::povrun
