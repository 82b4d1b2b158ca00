// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a render refuses before anything starts, alone or in strips on any engine: an output that
// may not be written, a render that would run out of disk or memory.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "povrun/formats.h"

namespace lumari::povrun {

// Without +O the image takes the scene's name, beside the scene when that folder may be
// written, else in the current folder.
std::filesystem::path DefaultOutput(const std::filesystem::path& scene, Format format);

// Why the image may not go into `file`; empty when it may.
std::string CannotWrite(const std::filesystem::path& file, const std::filesystem::path& scene);

// Why the render would run out of disk or memory, and what it needs; empty when there is room.
// `renders` POV-Rays run here at once, each writing an image of at most 6 bytes a pixel into
// `renderFolder`.
std::string CheckRoom(Size size, int renders, const std::filesystem::path& renderFolder,
                      const std::vector<std::filesystem::path>& files, const std::vector<std::uint64_t>& lengths);

// What a host said of its room: the free bytes and the device of the file system that holds the folder of
// the runner's copy there and of its /tmp, and its available memory.
struct HostRoom {
  std::string folder, folderDevice, tmpDevice;
  std::uint64_t folderFree = 0, tmpFree = 0, memory = 0;
};

// Why a host would run out of disk or memory with `renders` strips of the image at once, in the
// words of CheckRoom; empty when there is room.
std::string HostRoomProblem(Size size, int renders, const HostRoom& room);

}  // namespace lumari::povrun
