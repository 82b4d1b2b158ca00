// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/work_folder.h"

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
constexpr const char* kMark = "povrun.owner";
constexpr const char* kStateName = "image.pov-state";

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

bool StillRuns(const fs::path& folder) {
  std::ifstream in(folder / kMark);
  long pid = 0;
  unsigned long long start = 0;
  if (!(in >> pid >> start) || pid <= 0) return true;  // no mark of ours: not provably abandoned
  const auto now = StartTime(static_cast<pid_t>(pid));
  return now && *now == start;
}

}  // namespace

fs::path WorkFolder::Parent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

WorkFolder::WorkFolder() {
  std::string pattern = (Parent() / (std::string(kPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return;
  path_ = pattern;
  const auto start = StartTime(::getpid());
  std::ofstream(path_ / kMark) << ::getpid() << ' ' << (start ? *start : 0) << '\n';
}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

void WorkFolder::RemoveAbandoned() {
  std::error_code ec;
  // Stepped with an error code: a folder that cannot be read ends the walk, not the program.
  for (fs::directory_iterator it(Parent(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    struct stat st {};
    if (!name.starts_with(kPrefix) || name.size() != std::string_view(kPrefix).size() + 6 ||
        ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (!StillRuns(entry.path())) fs::remove_all(entry.path(), ec);
  }
}

bool ContinueStore::Restore(const fs::path& state) const {
  std::error_code ec;
  return fs::copy_file(folder_ / kStateName, state, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool ContinueStore::Keep(const fs::path& state) const {
  std::error_code ec;
  if (!fs::is_regular_file(state, ec)) return false;
  fs::create_directories(folder_, ec);
  const fs::path kept = folder_ / kStateName;
  fs::rename(state, kept, ec);
  if (ec) fs::copy_file(state, kept, fs::copy_options::overwrite_existing, ec);  // another file system
  return !ec;
}

void ContinueStore::Forget() const {
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

}  // namespace lumari::povrun
