// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/work_folder.h"

#include "povrun/plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "povrun-";
constexpr const char* kPovrayMark = "povray.pid";
constexpr const char* kStateName = "image.pov-state";
constexpr const char* kDoneName = "pixels-done";

// The start time of a process (field 22 of its stat, in clock ticks since boot): a pid with
// another start time is another process.
std::optional<unsigned long long> StartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');  // the command name may hold blanks and parentheses
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {}
  unsigned long long start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

// A process that was started at `start` and still runs.
bool Runs(long pid, unsigned long long start) {
  const auto now = StartTime(static_cast<pid_t>(pid));
  return now && *now == start;
}

// A short folder's name ends so: "povrun-PID-START.ssh".
constexpr std::string_view kShortSuffix = ".ssh";

// The owner that the name "povrun-PID-START" (or a short folder's) gives, or nullopt for any
// other name.
std::optional<std::pair<long, unsigned long long>> Owner(std::string name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  if (name.ends_with(kShortSuffix)) name.resize(name.size() - kShortSuffix.size());
  std::istringstream fields(name.substr(std::string_view(kPrefix).size()));
  long pid = 0;
  unsigned long long start = 0;
  char dash = 0;
  if (!(fields >> pid >> dash >> start) || dash != '-' || pid <= 0 || fields.peek() != EOF) return std::nullopt;
  return std::pair{pid, start};
}

// This runner's name: "povrun-PID-START".
std::string OwnName() {
  const auto start = StartTime(::getpid());
  return kPrefix + std::to_string(::getpid()) + "-" + std::to_string(start ? *start : 0);
}

}  // namespace

fs::path WorkFolder::Parent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp && PovrayCanRead(tmp) ? tmp : "/tmp";
}

WorkFolder::WorkFolder() {
  const fs::path path = Parent() / OwnName();
  if (::mkdir(path.c_str(), 0700) == 0) path_ = path;
}

fs::path WorkFolder::ShortFolderName() { return fs::path("/tmp") / (OwnName() + std::string(kShortSuffix)); }

WorkFolder::~WorkFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

void WorkFolder::RecordPovray(pid_t pid) const { std::ofstream(path_ / kPovrayMark) << pid << '\n'; }

void RemovePovrayBuffer(pid_t pid) {
  const fs::path buffer = "/tmp/pov" + std::to_string(pid);
  struct stat st {};
  if (::lstat(buffer.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) ::unlink(buffer.c_str());
}

namespace {

void RemoveRecordedTemporaries(const fs::path& record) {
  std::ifstream in(record);
  ino_t inode = 0;
  std::string path;
  while (in >> inode && in.get() == ' ' && std::getline(in, path)) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == inode && st.st_uid == ::getuid())
      ::unlink(path.c_str());
  }
}

}  // namespace

void WorkFolder::RemoveAbandoned() {
  RemoveAbandonedIn(Parent());
  if (Parent() != "/tmp") RemoveAbandonedIn("/tmp");
}

void WorkFolder::RemoveAbandonedIn(const fs::path& parent) {
  std::error_code ec;
  // Stepped with an error code: a folder that cannot be read ends the walk, not the program.
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    struct stat st {};
    const auto owner = Owner(name);
    if (!owner || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        Runs(owner->first, owner->second))
      continue;
    // Its POV-Ray died with it. A process of that pid that runs now is another one, perhaps a
    // POV-Ray whose buffer has that very name: then the file stays.
    long povray = 0;
    if (std::ifstream(entry.path() / kPovrayMark) >> povray && povray > 0 && !StartTime(static_cast<pid_t>(povray)))
      RemovePovrayBuffer(static_cast<pid_t>(povray));
    RemoveRecordedTemporaries(entry.path() / kTemporariesRecord);
    std::error_code removed;
    fs::remove_all(entry.path(), removed);
  }
}

std::optional<long> ContinueStore::Restore(const fs::path& state) const {
  std::error_code ec;
  if (!fs::copy_file(folder_ / kStateName, state, fs::copy_options::overwrite_existing, ec) || ec) return std::nullopt;
  long done = 0;
  std::ifstream(folder_ / kDoneName) >> done;
  return done;
}

bool ContinueStore::Keep(const fs::path& state, long pixelsDone) const {
  std::error_code ec;
  if (!fs::is_regular_file(state, ec)) return false;
  fs::create_directories(folder_, ec);
  const fs::path kept = folder_ / kStateName;
  fs::rename(state, kept, ec);
  if (ec) fs::copy_file(state, kept, fs::copy_options::overwrite_existing, ec);  // another file system
  if (!ec) std::ofstream(folder_ / kDoneName) << pixelsDone << '\n';
  return !ec;
}

void ContinueStore::Forget() const {
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

}  // namespace lumari::povrun
