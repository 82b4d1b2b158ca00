// povrun: renders a POV-Ray 1.0/2.0 command line with the installed POV-Ray 3.7.
// POV.PIF names it; it takes the words of the line that Lumari composed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile_dir.h"
#include "platform/profile_file.h"
#include "povrun/formats.h"
#include "povrun/translate.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace lumari;
using namespace lumari::povrun;

constexpr int kBadLine = 2;
constexpr int kNoPovray = 127;
constexpr std::uintmax_t kLogLimit = 1 << 20;

// Everything the runner says goes to its output and to the render log.
class Output {
 public:
  Output() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const fs::path dir = (cache && *cache == '/') ? fs::path(cache) / "lumari"
                                                  : fs::path(home ? home : "/tmp") / ".cache" / "lumari";
    std::error_code ec;
    fs::create_directories(dir, ec);
    logPath_ = dir / "render.log";
    const bool tooLong = fs::file_size(logPath_, ec) > kLogLimit && !ec;
    log_ = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (tooLong ? O_TRUNC : 0), 0644);
  }
  ~Output() {
    if (log_ >= 0) ::close(log_);
  }
  void Write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (log_ >= 0 && ::write(log_, text.data(), text.size()) < 0) {
      ::close(log_);
      log_ = -1;
    }
  }
  void Say(const std::string& line) { Write("povrun: " + line + "\n"); }
  const fs::path& logPath() const { return logPath_; }

 private:
  fs::path logPath_;
  int log_ = -1;
};

bool IsExecutable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// LUMARI_POVRAY names the renderer; otherwise "povray" on PATH.
std::optional<fs::path> FindPovray() {
  if (const char* named = std::getenv("LUMARI_POVRAY"); named && *named) {
    if (IsExecutable(named)) return fs::path(named);
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = rest.find(':');
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / "povray";
    if (IsExecutable(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// POVRAY.DEF from the current folder, else from the settings folder; empty when there is none.
std::pair<std::string, fs::path> ReadDefaults() {
  for (const fs::path& dir : {fs::current_path(), ProfileDirectory()})
    for (const char* name : {"POVRAY.DEF", "povray.def"})
      if (auto text = ReadWholeFile(dir / name)) return {*text, dir / name};
  return {};
}

std::string ExtensionFor(Format format) {
  switch (format) {
    case Format::Targa: return ".tga";
    case Format::Dump: return ".dis";
    default: return "";
  }
}

bool WritableFolder(const fs::path& dir) { return fs::is_directory(dir) && ::access(dir.c_str(), W_OK) == 0; }

// Without +O the image takes the scene's name, beside the scene when that folder may be
// written, else in the current folder.
fs::path DefaultOutput(const fs::path& scene, Format format) {
  const fs::path dir = WritableFolder(scene.parent_path()) ? scene.parent_path() : fs::current_path();
  return dir / (scene.stem().string() + ExtensionFor(format));
}

// The files that a format writes for an output name.
std::vector<fs::path> OutputFiles(const fs::path& output, Format format) {
  if (format == Format::Raw) {
    std::vector<fs::path> files;
    for (const char* ext : {".red", ".grn", ".blu"}) files.push_back(output.string() + ext);
    return files;
  }
  return {output};
}

std::string CannotWrite(const fs::path& file) {
  if (!fs::is_directory(file.parent_path())) return "the folder " + file.parent_path().string() + " does not exist";
  if (fs::is_directory(file)) return file.string() + " is a folder";
  return "the image cannot be written to " + file.string() + " (" + std::strerror(EACCES) + ")";
}

bool Writable(const fs::path& file) {
  if (!WritableFolder(file.parent_path()) || fs::is_directory(file)) return false;
  return !fs::exists(file) || ::access(file.c_str(), W_OK) == 0;
}

// Runs POV-Ray in `directory`, its output passed on line by line; returns its exit status.
int RunPovray(const std::vector<std::string>& args, const fs::path& directory, Output& out) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    out.Say("POV-Ray could not be started: " + std::string(std::strerror(spawned)) + ".");
    return kNoPovray;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.Write(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Writes the file in one step: the old one or the whole new one, never a part.
bool WriteImageFile(const fs::path& file, std::span<const std::uint8_t> bytes) {
  return ReplaceFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/povrun-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int Run(int argc, char** argv, Output& out) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::string said = "povrun";
  for (const std::string& w : words) said += " " + w;
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  out.Write(std::string("=== ") + stamp + " " + said + "\n");

  const auto [defaultsText, defaultsFile] = ReadDefaults();
  std::vector<std::string> switches = DefaultSwitches(defaultsText);
  if (!defaultsFile.empty()) out.Say("options from " + defaultsFile.string() + " come first.");
  for (std::string& s : JoinWords(words)) switches.push_back(std::move(s));

  const Translation t = Translate(switches);
  if (!t.error.empty()) {
    out.Say("cannot render: " + t.error + ".");
    return kBadLine;
  }
  for (const std::string& note : t.notes) out.Say(note);
  if (t.input.empty()) {
    out.Say("cannot render: no scene file was given (+I).");
    return kBadLine;
  }
  const fs::path scene = fs::absolute(t.input);
  if (!fs::is_regular_file(scene)) {
    out.Say("cannot render: the scene file " + scene.string() + " does not exist.");
    return kBadLine;
  }
  const auto povray = FindPovray();
  if (!povray) {
    out.Say("cannot render: POV-Ray was not found. Install it (Debian: apt-get install povray) or name it in "
            "LUMARI_POVRAY.");
    return kNoPovray;
  }

  const fs::path output = t.output.empty() ? DefaultOutput(scene, t.format) : fs::absolute(t.output);
  const std::vector<fs::path> files = t.format == Format::None ? std::vector<fs::path>{} : OutputFiles(output, t.format);
  for (const fs::path& file : files)
    if (!Writable(file)) {
      out.Say("cannot render: " + CannotWrite(file) + ".");
      return kBadLine;
    }

  TemporaryFolder temp;
  if (temp.path().empty()) {
    out.Say("cannot render: no temporary folder could be made.");
    return kBadLine;
  }
  const fs::path rendered = temp.path() / "image.tga";
  if (t.continueImage && t.format == Format::Targa && fs::exists(output)) {
    std::error_code ec;
    fs::copy_file(output, rendered, ec);
  }

  std::vector<std::string> args = {povray->string()};
  const auto quoted = QuoteForPovray(scene.string());
  if (!quoted) {
    out.Say("cannot render: POV-Ray 3.7 cannot be given a path that holds a double quote: " + scene.string());
    return kBadLine;
  }
  args.push_back("+I" + *quoted);
  // The scene's own folder comes first, so that the files it includes are found.
  args.push_back("+L" + *QuoteForPovray(scene.parent_path().string()));
  for (const std::string& library : t.libraryPaths)
    if (const auto path = QuoteForPovray(fs::absolute(library).string())) args.push_back("+L" + *path);
  if (t.format == Format::None) {
    args.push_back("-F");
  } else {
    args.push_back("+FT");
    args.push_back("+O" + rendered.string());
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool haveDisplay = (x11 && *x11) || (wayland && *wayland);
  if (t.display && !haveDisplay) out.Say("there is no display: the image is not shown while rendering.");
  args.push_back(t.display && haveDisplay ? "+D" : "-D");
  args.insert(args.end(), t.switches.begin(), t.switches.end());

  std::string started = "starting";
  for (const std::string& a : args) started += " " + a;
  out.Say(started);
  const int status = RunPovray(args, scene.parent_path(), out);
  if (status != 0) {
    out.Say("POV-Ray failed (exit status " + std::to_string(status) + "); no image was written. The messages above "
            "say why; they are also in " + out.logPath().string() + ".");
    return status;
  }
  if (t.format == Format::None) {
    out.Say("done; no image file was asked for.");
    return 0;
  }

  const auto tga = ReadWholeFile(rendered);
  const auto bytes = tga ? std::span(reinterpret_cast<const std::uint8_t*>(tga->data()), tga->size())
                         : std::span<const std::uint8_t>();
  const auto image = ReadTarga(bytes);
  if (!image) {
    out.Say("POV-Ray wrote no readable image; nothing was written.");
    return kBadLine;
  }
  const int first = std::clamp(t.startRow.value_or(1) - 1, 0, image->height - 1);
  const int last = std::clamp(t.endRow.value_or(image->height) - 1, first, image->height - 1);
  bool written = true;
  switch (t.format) {
    case Format::Targa: written = WriteImageFile(output, bytes); break;
    case Format::Dump: written = WriteImageFile(output, DumpFile(*image, first, last)); break;
    case Format::Raw: {
      const RawPlanes planes = RawFiles(*image, first, last);
      written = WriteImageFile(files[0], planes.red) && WriteImageFile(files[1], planes.green) &&
                WriteImageFile(files[2], planes.blue);
      break;
    }
    case Format::None: break;
  }
  if (!written) {
    out.Say("the image could not be written to " + output.string() + ": " + std::strerror(errno) + ".");
    return kBadLine;
  }
  std::string where;
  for (const fs::path& file : files) where += (where.empty() ? "" : ", ") + file.string();
  out.Say("done; the image is in " + where + ".");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Output out;
  return Run(argc, argv, out);
}
