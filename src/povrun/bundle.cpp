// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "base/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "povrun/run_bounded.h"

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {

// Only lowercase hex digits are accepted, so an uppercase one gives -1 and makes HexString reject
// the whole string.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The string strace -xx writes as "\x2f\x65...", from its opening quote; nullopt when it is not
// one. `at` moves past its closing quote.
std::optional<std::string> HexString(std::string_view line, std::size_t& at) {
  // Each byte takes exactly four characters, \xHH, so the loop steps by 4; any other character, or
  // a line that ends mid-escape, yields nullopt. For example "\x2f\x65" gives "/e", and `at` is
  // left just past the closing quote.
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  std::string text;
  for (++at; at < line.size() && line[at] != '"'; at += 4) {
    if (at + 4 > line.size() || line[at] != '\\' || line[at + 1] != 'x') return std::nullopt;
    const int high = HexDigit(line[at + 2]), low = HexDigit(line[at + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    text += static_cast<char>(high * 16 + low);
  }
  // The line ended before the closing quote, so the string is not accepted.
  if (at >= line.size()) return std::nullopt;
  ++at;
  return text;
}

// With strace's one-line form (status filtering holds each call's line until it has ended, so
// threads never split a line), the flags follow the path.
std::optional<std::string> PathReadFrom(std::string_view line) {
  // "open" matches both open and openat; the path is the first quoted string after it.
  const auto call = line.find("open");
  if (call == std::string_view::npos) return std::nullopt;
  std::size_t at = line.find('"', call);
  if (at == std::string_view::npos) return std::nullopt;
  const auto path = HexString(line, at);
  if (!path) return std::nullopt;
  // The flags are the text between the path's closing quote and the next ')'. O_RDWR does not
  // contain "O_RDONLY", so files opened for writing are left out, as are directories.
  const std::string_view flags = line.substr(at, line.find(')', at) - at);
  if (flags.find("O_RDONLY") == std::string_view::npos || flags.find("O_DIRECTORY") != std::string_view::npos)
    return std::nullopt;
  return path;
}

// Compares path components, so /a/b does not hold /a/bc. The second case is a folder with a
// trailing separator, whose last component is empty: "/a/b/" against "/a/b/c" differs only at ""
// versus "c", which still counts as held.
bool Holds(const fs::path& folder, const fs::path& file) {
  const auto [f, p] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

}  // namespace

// Lines are split on '\n', and the last line needs no newline. Duplicates are judged by the path
// as logged, so one file reached by two spellings appears twice here. BundleName and
// TraceSceneFiles later drop the repeat by its name.
std::vector<Opened> OpenedForReading(std::string_view straceLog, const fs::path& folder) {
  std::vector<Opened> opened;
  std::set<std::string> seen;
  for (std::string_view rest = straceLog; !rest.empty();) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto path = PathReadFrom(line);
    if (!path || path->empty() || !seen.insert(*path).second) continue;
    const fs::path given(*path);
    opened.push_back({(given.is_absolute() ? given : folder / given).lexically_normal(), given.is_relative()});
  }
  return opened;
}

// The scene folder is always a root. Library paths are tried only for opens that were logged as
// absolute, so a relative open can only be named scene/....
std::string BundleName(const Opened& opened, const fs::path& sceneFolder, const std::vector<fs::path>& libraries) {
  std::vector<std::pair<fs::path, std::string>> roots = {{sceneFolder.lexically_normal(), "scene"}};
  if (!opened.relative)
    for (std::size_t i = 0; i < libraries.size(); ++i)
      roots.emplace_back(libraries[i].lexically_normal(), "lib" + std::to_string(i));
  std::string name;
  std::size_t depth = 0;
  for (const auto& [root, prefix] : roots) {
    const std::size_t rootDepth = std::distance(root.begin(), root.end());
    // A later root replaces an earlier name only when it is deeper, so on a tie the scene folder
    // wins. With scene /s (depth 2) and lib0 /s/inc (depth 3), the file /s/inc/a.inc becomes
    // "lib0/a.inc".
    if (!Holds(root, opened.path) || (!name.empty() && rootDepth <= depth)) continue;
    const fs::path inside = opened.path.lexically_relative(root);
    // This skips the root folder itself and anything that lexically climbs out of it.
    if (inside.empty() || inside.begin()->string() == "..") continue;
    name = prefix + "/" + inside.string();
    depth = rootDepth;
  }
  return name;
}

// strace follows child processes (-f) and logs only successful open and openat calls, their
// strings hex-escaped for HexString. A stopped watch returns with no files and no error.
SceneFiles TraceSceneFiles(const std::vector<std::string>& args, const fs::path& sceneFolder,
                           const std::vector<fs::path>& libraries, const fs::path& logFile, StopWatch& watch) {
  SceneFiles scene;
  // strace, not a library preloaded into POV-Ray: it sees the calls the C library makes inside
  // itself (fopen, the image loaders' own opens) as the kernel sees them, whatever POV-Ray links.
  std::vector<std::string> traced = {
      "strace",         "-f", "-qq", "--seccomp-bpf", "-xx", "-e", "trace=open,openat", "-e", "status=successful", "-o",
      logFile.string(), "--"};
  traced.insert(traced.end(), args.begin(), args.end());
  const auto start = std::chrono::steady_clock::now();
  const Ran ran = RunBounded(traced, sceneFolder, std::chrono::minutes(10), &watch);
  // Time is recorded only for a render that exited with status 0.
  if (ran.status == 0) scene.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (watch.stopped()) return scene;
  if (ran.startError != 0) {
    scene.error = ran.failure + "; it finds the files the scene reads (Debian: apt-get install strace)";
    return scene;
  }
  // A log that cannot be read counts as empty, which leads to the "could not watch" error below.
  const std::string log = ReadWholeFile(logFile).value_or("");
  std::error_code ec;
  fs::remove(logFile, ec);
  for (const Opened& opened : OpenedForReading(log, sceneFolder)) {
    const std::string name = BundleName(opened, sceneFolder, libraries);
    struct stat st {};
    if (name.empty() || ::stat(opened.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // This drops the leading scene or libN component, so only folders and files inside the root
    // are tested for a leading dot.
    const fs::path inside = fs::path(name).lexically_relative(*fs::path(name).begin());
    if (std::any_of(inside.begin(), inside.end(),
                    [](const fs::path& part) { return part.string().starts_with("."); })) {
      scene.hidden.push_back(opened.path.string());
      continue;
    }
    // Two opened paths with the same bundle name would clash in the bundle, so only the first is
    // kept.
    if (std::any_of(scene.files.begin(), scene.files.end(), [&](const BundleFile& f) { return f.name == name; }))
      continue;
    scene.files.push_back({opened.path, name, static_cast<std::uint64_t>(st.st_size)});
    scene.bytes += static_cast<std::uint64_t>(st.st_size);
  }
  // The scene itself is the first file POV-Ray reads: without it, strace could not watch.
  if (scene.files.empty())
    scene.error = "strace could not watch POV-Ray read the scene (" +
                  (ran.Why().empty() ? "exit status " + std::to_string(ran.status) : ran.Why()) + ")";
  return scene;
}

HashedFiles HashFiles(const std::vector<BundleFile>& files, const fs::path& folder, StopWatch& watch) {
  HashedFiles hashed;
  std::vector<std::string> hashing = {"sha256sum", "--"};
  for (const BundleFile& file : files) {
    // The manifest holds one file per line, so a name with a line end could not be written into
    // it.
    if (file.name.find_first_of("\r\n") != std::string::npos) {
      hashed.error = "the scene reads a file whose name holds a line end, which the hosts cannot be given: " +
                     file.source.string();
      hashed.status = kExitBadLine;
      return hashed;
    }
    hashing.push_back(file.source.string());
  }
  // A single sha256sum run hashes every file; "--" keeps a path that starts with '-' from being
  // read as an option. Its output lines follow the order of the arguments, which is what lets line
  // i be paired with files[i].
  const Ran ran = RunBounded(hashing, folder, std::chrono::minutes(10), &watch);
  std::istringstream lines(ran.output);
  std::string line;
  for (std::size_t i = 0; i < files.size() && std::getline(lines, line); ++i) {
    // A name sha256sum escapes starts its line with a backslash.
    const std::string hash = line.substr(line.starts_with("\\") ? 1 : 0, 64);
    // Parsing stops at the first malformed line, and the count check below then reports the error.
    if (hash.size() != 64 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) break;
    hashed.hashes.push_back(hash);
    hashed.manifest += hash + " " + files[i].name + "\n";
  }
  if (ran.status != 0 || hashed.hashes.size() != files.size())
    hashed.error = "the scene's files cannot be read to be sent (" + ran.Why() + ")";
  return hashed;
}

namespace {

// A shell assignment of the host's cache folder: XDG_CACHE_HOME when it is set, else ~/.cache.
constexpr const char* kCache = "c=\"${XDG_CACHE_HOME:-$HOME/.cache}/povrun/files\"";

}  // namespace

// Each hash with no file in the cache is echoed. HashFiles' hashes are 64 hex digits, so they need
// no quoting.
std::string WhatAHostLacks(const std::vector<std::string>& hashes) {
  std::string command = std::string(kCache) + "; for h in";
  for (const std::string& hash : hashes) command += " " + hash;
  return command + "; do [ -f \"$c/$h\" ] || echo $h; done";
}

// For each manifest line, a file that was sent is moved into the cache, then hard-linked into
// place, or copied if linking fails. touch marks it recent, and any failure ends the command. The
// cache is then listed newest first with a running byte total, and every file after the total
// passes 1073741824 bytes (1 GiB) is deleted.
std::string CopyFromCache() {
  return std::string(kCache) +
         " && mkdir -p \"$c\""
         " && while read -r h n; do"
         " mkdir -p \"$(dirname \"$n\")\""
         " && { [ ! -f \"files/$h\" ] || mv -f \"files/$h\" \"$c/$h\"; }"
         " && { ln -f \"$c/$h\" \"$n\" 2>/dev/null || cp \"$c/$h\" \"$n\"; }"
         " && touch -c \"$c/$h\" || exit;"
         " done < manifest && rm -rf files manifest"
         " && ls -t \"$c\" | { t=0; while read -r f; do t=$((t + $(wc -c < \"$c/$f\")));"
         " [ $t -le 1073741824 ] || rm -f \"$c/$f\"; done; }";
}

// Hashes that do not appear in `hashed`, or that are already staged because two files share
// content, are skipped. The first file with a given hash is linked rather than copied.
std::string StageForHost(const std::string& missing, const std::vector<BundleFile>& files, const HashedFiles& hashed,
                         const fs::path& staging) {
  std::error_code ec;
  // An error here is not reported directly; the symlink or manifest write that follows then fails
  // and reports it.
  fs::create_directories(staging / "files", ec);
  std::istringstream lines(missing);
  for (std::string hash; std::getline(lines, hash);) {
    const auto at = std::find(hashed.hashes.begin(), hashed.hashes.end(), hash);
    if (at == hashed.hashes.end() || fs::exists(staging / "files" / hash)) continue;
    fs::create_symlink(files[static_cast<std::size_t>(at - hashed.hashes.begin())].source, staging / "files" / hash,
                       ec);
    if (ec) return "the files for it cannot be gathered in " + staging.string() + " (" + ec.message() + ")";
  }
  if (const auto error = ReplaceFileAtomically(staging / "manifest", hashed.manifest))
    return "the files for it cannot be gathered in " + staging.string() + " (" + error.message() + ")";
  return {};
}

// For example, CountAndBytes(1, n) gives "1 file, " followed by ByteCount(n).
std::string CountAndBytes(std::size_t files, std::uint64_t bytes) {
  return std::to_string(files) + (files == 1 ? " file, " : " files, ") + ByteCount(bytes);
}

}  // namespace lumari::povrun
