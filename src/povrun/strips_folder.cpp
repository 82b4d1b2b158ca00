// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/strips_folder.h"

#include <fstream>
#include <map>
#include <sstream>

#include "base/text.h"
#include "platform/files.h"
#include "povrun/farm_run.h"
#include "povrun/formats.h"

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {

// The folder's first line holds the job's key. Its presence marks a folder as one the runner made.
constexpr const char* kMark = "povrun.strips";
constexpr const char* kArgs = "args";
constexpr const char* kFolder = "folder";
// The files the scene read when the kept strips were rendered over ssh: "HASH NAME" a line.
constexpr const char* kSceneFiles = "scene-files";

// Listed in the order of StripFile, because StripFileName indexes this array by the enum's value.
// Reordering one without the other mixes up the names.
constexpr const char* kExtensions[] = {".ppm", ".ppm.part", ".log", ".pid", ".job"};

// Accepts the fixed names, or "strip-", digits and one of kExtensions. For example,
// "strip-12.ppm.part" is accepted, but "strip-x.ppm", "strip-12.png" and "strip-12" (no dot) are
// not.
bool IsOurs(const std::string& name) {
  for (const char* file : {kMark, kJobScript, kArgs, kFolder, kHeartbeat, kSceneFiles})
    if (name == file) return true;
  if (!name.starts_with("strip-")) return false;
  // The first dot is used, so ".ppm.part" is compared as one extension.
  const auto dot = name.find('.');
  const std::string number = name.substr(6, dot == std::string::npos ? std::string::npos : dot - 6);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  for (const char* ours : kExtensions)
    if (extension == ours) return true;
  return false;
}

// "args" holds POV-Ray and its arguments, one a line, and "folder" where POV-Ray runs: both are
// read as data, so that no byte of a path becomes a shell word or an option.
constexpr const char* kJobScriptText = R"script(#!/bin/sh
# One strip of an image that povrun renders on many machines: $1 the strip, $2 and $3 its first
# and last row, $4 the file it is written into, $5 the name it takes once whole, $6 its log, $7
# the file its runner rewrites every second while it lives.
[ -n "$6" ] && exec 2>> "$6"
echo "povrun: strip $1 on $(hostname)" >&2
here=$(pwd)
folder=$(cat folder && echo .) || exit 2
folder=${folder%.}
strip=$1 first=$2 last=$3 part=$here/$4 whole=$here/$5 alive=${7:+$here/$7}
set --
while IFS= read -r word; do set -- "$@" "$word"; done < args
cd -- "$folder" || exit 2
if [ -z "$alive" ]; then
  "$@" "+SR$first" "+ER$last" > "$part" || exit
else
  # On a cluster nothing here dies with the runner: POV-Ray is ended once the runner has not
  # rewritten its file for 8 s (read whole, not by its time: a node's clock may differ).
  "$@" "+SR$first" "+ER$last" > "$part" &
  povray=$!
  (
    seen= still=0
    while sleep 1; do
      beat=$(cat "$alive" 2>/dev/null)
      if [ -n "$beat" ] && [ "$beat" != "$seen" ]; then seen=$beat still=0; else still=$((still + 1)); fi
      [ $still -lt 8 ] && continue
      echo "povrun: the runner is gone; strip $strip ends" >&2
      kill -TERM $povray 2>/dev/null; sleep 2; kill -KILL $povray 2>/dev/null
      exit
    done
  ) &
  watcher=$!
  wait $povray
  status=$?
  kill $watcher 2>/dev/null
  [ $status = 0 ] || exit $status
fi
mv "$part" "$whole"
)script";

// Which of the files the scene reads differ between two lists of "HASH NAME" lines: "scene/a.inc
// changed, scene/b.inc is new, ..."; empty when none.
std::string ChangedFiles(const std::string& kept, const std::string& now) {
  // Each line is a 64-character hash, a space, then the name, so the name starts at 65. Lines of
  // 65 characters or fewer are ignored. A map makes the message list names in sorted order.
  const auto read = [](const std::string& list) {
    std::map<std::string, std::string> files;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);)
      if (line.size() > 65) files[line.substr(65)] = line.substr(0, 64);
    return files;
  };
  const auto before = read(kept), after = read(now);
  std::string said;
  const auto add = [&](const std::string& name, const char* what) { said += (said.empty() ? "" : ", ") + name + what; };
  // Names new or changed in the current list come first, then names that are only in the kept
  // list.
  for (const auto& [name, hash] : after) {
    const auto was = before.find(name);
    if (was == before.end())
      add(name, " is new");
    else if (was->second != hash)
      add(name, " changed");
  }
  for (const auto& [name, hash] : before)
    if (!after.contains(name)) add(name, " is no longer read");
  return said;
}

// Removes the strips of the folder; how many there were.
int RemoveStrips(const fs::path& folder) {
  // Leaves the mark in place. Only whole images (".ppm", not ".ppm.part") are counted as strips. A
  // failed removal sets ec, which also stops the walk.
  int strips = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsOurs(name) || name == kMark) continue;
    strips += name.ends_with(".ppm");
    fs::remove(it->path(), ec);
  }
  return strips;
}

}  // namespace

// For example, strip index 3 with StripFile::Log gives "strip-3.log".
std::string StripFileName(const Strip& strip, StripFile kind) {
  return "strip-" + std::to_string(strip.index) + kExtensions[static_cast<int>(kind)];
}

std::string PrepareStripsFolder(const FarmJob& job, std::string& said) {
  const fs::path& folder = job.stripsFolder;
  std::error_code ec;
  // symlink_status, not status, so a symlink at that path counts as existing and not as a
  // directory, and is refused rather than followed.
  const auto status = fs::symlink_status(folder, ec);
  const std::string taken = folder.string() +
                            " already exists and was not made by povrun; it is left as it is. Move it away or choose "
                            "another output name";
  // An empty folder holds nothing of anyone's: a runner killed before it marked it made it.
  if (fs::exists(status) && !(fs::is_directory(status) && fs::is_empty(folder, ec))) {
    if (!fs::is_directory(status)) return taken;
    std::string mark;
    // A folder with no mark, or with an unreadable mark, is someone else's and is left alone.
    if (!std::getline(std::ifstream(folder / kMark), mark)) return taken;
    // A continue over ssh takes up the kept strips only when the scene read the same files.
    const auto keptFiles = ReadWholeFile(folder / kSceneFiles);
    // Files are compared only when a kept list and the current manifest both exist; otherwise the
    // key and +C decide alone.
    const std::string changed =
        keptFiles && !job.hashed.manifest.empty() ? ChangedFiles(*keptFiles, job.hashed.manifest) : "";
    // Strips are taken up only when the split is the same (same key), +C is given (not fresh), and
    // the scene's files are unchanged; in every other case they are removed.
    if (mark == job.key && !job.fresh && changed.empty()) {
      KeepOnlyDoneStrips(folder);
    } else if (const int strips = RemoveStrips(folder); strips > 0) {
      // The reason is chosen in that order: without +C, then a different split, then changed
      // files. said stays untouched when no whole strip was removed.
      said = "the " + std::to_string(strips) + " strips kept of an earlier render of this image were removed" +
             (job.fresh         ? " (without +C a render starts afresh)"
              : mark != job.key ? " (they were of another split)"
                                : " (the files the scene reads differ from those they were rendered from: " + changed +
                                      "), and every strip is rendered again") +
             ".";
    }
  } else if (!fs::exists(status)) {
    // The parent folders are made first. create_directory returning false means the folder
    // appeared meanwhile, which is also refused.
    fs::create_directories(folder.parent_path(), ec);
    if (!fs::create_directory(folder, ec) || ec)
      return "the folder for the strips, " + folder.string() + ", cannot be made (" + ec.message() + ")";
  }
  // The mark is rewritten on every path, so a newly made folder becomes the runner's only once
  // this succeeds.
  if (const auto error = ReplaceFileAtomically(folder / kMark, job.key + "\n"))
    return "the folder for the strips, " + folder.string() + ", cannot be written (" + error.message() + ")";
  if (!job.hashed.manifest.empty())
    if (const auto error = ReplaceFileAtomically(folder / kSceneFiles, job.hashed.manifest))
      return "the folder for the strips, " + folder.string() + ", cannot be written (" + error.message() + ")";
  return {};
}

// job.sh reads "args" one argument per line, so an argument holding a line end would split in two;
// such an argument is refused. The three files are replaced one by one, and the first failure is
// returned.
std::string WriteJobFiles(const fs::path& folder, const std::vector<std::string>& wholeArgs, const std::string& runIn) {
  std::string args;
  for (const std::string& arg : StripArguments(wholeArgs)) {
    if (arg.find_first_of("\r\n") != std::string::npos)
      return "a switch or path holds a line end, which POV-Ray 3.7 cannot take: " + arg;
    args += arg + "\n";
  }
  // runIn is written with no line end added; the script's "echo ." and "${folder%.}" keep any line
  // ends at the end of the path, which $(...) alone would drop.
  for (const auto& [name, text] :
       std::vector<std::pair<const char*, std::string>>{{kJobScript, kJobScriptText}, {kArgs, args}, {kFolder, runIn}})
    if (const auto error = ReplaceFileAtomically(folder / name, text))
      return "the strips' files cannot be written into " + folder.string() + " (" + error.message() + ")";
  return {};
}

std::vector<std::string> DyingWithTheJob(const std::vector<std::string>& args) {
  // --pdeathsig KILL has the kernel kill POV-Ray when its parent, the job script, dies. The "--"
  // keeps a program path that begins with "-" from being read as an option of setpriv.
  std::vector<std::string> dying = {"setpriv", "--pdeathsig", "KILL", "--"};
  dying.insert(dying.end(), args.begin(), args.end());
  return dying;
}

std::vector<std::string> JobArguments(const Strip& strip, bool onCluster) {
  // The order is job.sh's $1 to $5: index, first row, last row, part file and whole name.
  std::vector<std::string> args = {kJobScript,
                                   std::to_string(strip.index),
                                   std::to_string(strip.firstRow),
                                   std::to_string(strip.lastRow),
                                   StripFileName(strip, StripFile::Part),
                                   StripFileName(strip, StripFile::Image)};
  // $6 and $7: with them, the script sends its messages to the log and ends POV-Ray once the
  // heartbeat file stops changing; without them, POV-Ray runs in the foreground.
  if (onCluster) {
    args.push_back(StripFileName(strip, StripFile::Log));
    args.push_back(kHeartbeat);
  }
  return args;
}

bool StripDone(const fs::path& folder, const Strip& strip) {
  // Only the renamed image is checked; a .part file never makes a strip done.
  return RenderedIsWhole(StripPath(folder, strip, StripFile::Image));
}

// Returned in the order of job.strips.
std::vector<Strip> MissingStrips(const FarmJob& job) {
  std::vector<Strip> missing;
  for (const Strip& strip : job.strips)
    if (!StripDone(job.stripsFolder, strip)) missing.push_back(strip);
  return missing;
}

void KeepOnlyDoneStrips(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Keeps the mark, the scene's file list, and images that RenderedIsWhole accepts. Everything
    // else the runner names (parts, logs, pid and job files, job.sh, args, folder, the heartbeat)
    // is removed. Files IsOurs rejects are never touched.
    const bool keep = name == kMark || name == kSceneFiles || (name.ends_with(".ppm") && RenderedIsWhole(it->path()));
    if (IsOurs(name) && !keep) fs::remove(it->path(), ec);
  }
}

std::vector<std::string> LeftJobIds(const fs::path& folder) {
  std::vector<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string id;
    // A .job file counts only when its first line is a non-empty run of digits. Ids come in
    // directory order.
    if (IsOurs(name) && name.ends_with(".job") && std::getline(std::ifstream(it->path()), id) && !id.empty() &&
        id.find_first_not_of("0123456789") == std::string::npos)
      ids.push_back(id);
  }
  return ids;
}

std::optional<int> KeptStripCount(const fs::path& stripsFolder, const std::string& continueKey) {
  std::string mark;
  // The mark must be the key followed by a space, so a key that is a prefix of another does not
  // match. For example, with key "abc", "abc 12" gives 12, while "abcd 12" and "abc 0" give
  // nothing.
  if (!std::getline(std::ifstream(stripsFolder / kMark), mark) || !mark.starts_with(continueKey + " "))
    return std::nullopt;
  const auto count = WholeNumber(std::string_view(mark).substr(continueKey.size() + 1));
  if (!count || *count < 1) return std::nullopt;
  return static_cast<int>(*count);
}

// Writes the "KEY N" form that KeptStripCount reads back.
std::string StripsKey(const std::string& continueKey, int strips) { return continueKey + " " + std::to_string(strips); }

fs::path StripImage(const fs::path& stripsFolder, const Strip& strip) {
  return StripPath(stripsFolder, strip, StripFile::Image);
}

void ForgetStrips(const fs::path& stripsFolder) {
  std::error_code ec;
  // Only the runner's own names are removed, one by one.
  for (fs::directory_iterator it(stripsFolder, ec), end; !ec && it != end; it.increment(ec))
    if (IsOurs(it->path().filename().string())) fs::remove(it->path(), ec);
  fs::remove(stripsFolder, ec);  // only when nothing else is in it
}

}  // namespace lumari::povrun
