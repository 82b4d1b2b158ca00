// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/refusals.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "base/text.h"

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {

bool WritableFolder(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

// Files that hold what a user wrote by hand: never replaced by an image.
bool LooksWrittenByHand(const fs::path& file) {
  const std::string extension = file.extension().string();
  for (const char* handWritten : {".pov", ".inc", ".ini", ".def"})
    if (EqualCaseBlind(extension, handWritten)) return true;
  return false;
}

// What a file that is not a regular file is, for a message.
std::string KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISFIFO(st.st_mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISREG(st.st_mode)) return "a file";
  return "not a plain file";
}

// Why the folder that `file` goes into is not there: the nearest part of its path that exists is
// not a folder, or the folder does not exist.
std::string MissingFolder(const fs::path& file) {
  const fs::path folder = file.parent_path();
  for (fs::path part = folder; !part.empty() && part != part.root_path(); part = part.parent_path()) {
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode)) return part.string() + " is " + KindOf(st) + ", not a folder";
    break;
  }
  return "the folder " + folder.string() + " does not exist";
}

}  // namespace

// Without +O the image takes the scene's name, beside the scene when that folder may be
// written, else in the current folder.
fs::path DefaultOutput(const fs::path& scene, Format format) {
  std::error_code ec;
  const fs::path dir = WritableFolder(scene.parent_path()) ? scene.parent_path() : fs::current_path(ec);
  return dir / (scene.stem().string() + ExtensionFor(format));
}

// Why the image may not go into `file`; empty when it may.
std::string CannotWrite(const fs::path& file, const fs::path& scene) {
  std::error_code ec;
  const fs::path folder = file.parent_path();
  if (!fs::is_directory(folder, ec)) return MissingFolder(file);
  if (::access(folder.c_str(), W_OK) != 0)
    return "the image cannot be written into " + folder.string() + " (" + std::strerror(errno) + ")";
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  // The image takes the place of a file; never that of a device or a pipe.
  if (!S_ISREG(st.st_mode)) return file.string() + " is " + KindOf(st) + "; the image is only written as a file";
  if (fs::equivalent(file, scene, ec)) return "the output " + file.string() + " is the scene file itself";
  if (LooksWrittenByHand(file))
    return file.string() +
           " already exists and is a scene, include, settings or defaults file (choose another output name)";
  if (::access(file.c_str(), W_OK) != 0)
    return "the image cannot be written to " + file.string() + " (" + std::strerror(errno) + ")";
  return {};
}

// Measured with POV-Ray 3.7.0.10 at 4000 x 4000: its buffer file in /tmp holds 20 bytes a pixel
// (it makes one only for big images), and it holds about 12 bytes a pixel in memory.
constexpr std::uint64_t kPovrayBufferPerPixel = 20, kPovrayMemoryPerPixel = 12;

namespace {

std::string DiskProblem(Size size, std::uint64_t needed, const std::string& folder, const std::string& what,
                        std::uint64_t free) {
  if (needed <= free) return {};
  return "an image of " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels needs " +
         ByteCount(needed) + " on the file system of " + folder + " (" + what + "), and only " + ByteCount(free) +
         " are free";
}

std::string MemoryProblem(Size size, int renders, std::uint64_t available) {
  const std::uint64_t memory = size.pixels() * static_cast<std::uint64_t>(renders) * kPovrayMemoryPerPixel;
  if (memory <= available) return {};
  return "an image of " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels needs about " +
         ByteCount(memory) + " of memory for POV-Ray, and only " + ByteCount(available) + " are available";
}

}  // namespace

std::string HostRoomProblem(Size size, int renders, const HostRoom& room) {
  const std::uint64_t pixels = size.pixels() * static_cast<std::uint64_t>(renders);
  const std::uint64_t buffer = pixels * kPovrayBufferPerPixel, image = pixels * 6;
  if (room.folderDevice == room.tmpDevice) {
    if (std::string why = DiskProblem(
            size, buffer + image, room.folder,
            "POV-Ray's buffer " + ByteCount(buffer) + ", the 16-bit image " + ByteCount(image), room.folderFree);
        !why.empty())
      return why;
  } else {
    if (std::string why = DiskProblem(size, buffer, "/tmp", "POV-Ray's buffer " + ByteCount(buffer), room.tmpFree);
        !why.empty())
      return why;
    if (std::string why =
            DiskProblem(size, image, room.folder, "the 16-bit image " + ByteCount(image), room.folderFree);
        !why.empty())
      return why;
  }
  return MemoryProblem(size, renders, room.memory);
}

std::string CheckRoom(Size size, int renders, const fs::path& renderFolder, const std::vector<fs::path>& files,
                      const std::vector<std::uint64_t>& lengths) {
  struct Need {
    fs::path folder;
    std::uint64_t bytes;
    std::string what;
  };
  const std::uint64_t pixels = size.pixels() * static_cast<std::uint64_t>(renders);
  std::vector<Need> needs = {{"/tmp", pixels * kPovrayBufferPerPixel, "POV-Ray's buffer"},
                             {renderFolder, pixels * 6, "the 16-bit image"}};
  for (std::size_t i = 0; i < files.size(); ++i) needs.push_back({files[i].parent_path(), lengths[i], "the image"});
  // Needs on one file system add up.
  std::map<dev_t, std::pair<std::uint64_t, std::string>> byDevice;
  std::map<dev_t, fs::path> folderOf;
  for (const Need& need : needs) {
    struct stat st {};
    if (::stat(need.folder.c_str(), &st) != 0) continue;
    auto& [bytes, what] = byDevice[st.st_dev];
    bytes += need.bytes;
    what += (what.empty() ? "" : ", ") + need.what + " " + ByteCount(need.bytes);
    folderOf.emplace(st.st_dev, need.folder);
  }
  for (const auto& [device, need] : byDevice) {
    struct statvfs vfs {};
    if (::statvfs(folderOf[device].c_str(), &vfs) != 0) continue;
    const std::uint64_t free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (std::string why = DiskProblem(size, need.first, folderOf[device].string(), need.second, free); !why.empty())
      return why;
  }
  std::ifstream meminfo("/proc/meminfo");
  for (std::string name; meminfo >> name;) {
    std::uint64_t kilobytes = 0;
    if (name == "MemAvailable:" && meminfo >> kilobytes) return MemoryProblem(size, renders, kilobytes * 1024);
  }
  return {};
}

}  // namespace lumari::povrun
