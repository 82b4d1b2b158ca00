// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_start.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile_dir.h"
#include "platform/profile_text.h"

namespace lumari {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPifSection = "Program";

bool EndsWithPif(std::string_view name) {
  return name.size() >= 4 && EqualCaseBlind(name.substr(name.size() - 4), ".PIF");
}

// Reaps every program started here, in one thread that sleeps until a child of this process
// ends. It holds no descriptor for a running program, so the descriptors of the program do not
// grow with the number of renders that run at once.
class Reaper {
 public:
  static Reaper& Instance() {
    static Reaper* reaper = new Reaper;  // lives as long as the process, as its thread does
    return *reaper;
  }

  void Watch(pid_t pid) {
    const std::lock_guard lock(mutex_);
    watched_.push_back(pid);
    added_.notify_one();
  }

 private:
  Reaper() {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    while (true) {
      {
        std::unique_lock lock(mutex_);
        added_.wait(lock, [this] { return !watched_.empty(); });
      }
      // Until some child has ended, without reaping it: it may be another part's child.
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) continue;
      bool reaped = false;
      {
        const std::lock_guard lock(mutex_);
        std::erase_if(watched_, [&](pid_t pid) {
          int status = 0;
          const pid_t ended = ::waitpid(pid, &status, WNOHANG);
          // A pid that is no child any more (reaped elsewhere) is not watched either.
          const bool gone = ended == pid || (ended < 0 && errno == ECHILD);
          reaped = reaped || gone;
          return gone;
        });
      }
      // The child that ended is not one of ours: its owner reaps it. Look again a little later
      // rather than at once.
      if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<pid_t> watched_;
};

unsigned CodeForErrno(int error) {
  switch (error) {
    case ENOENT: return kStartFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kStartPathNotFound;
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EISDIR: return kStartAccessDenied;
    case ENOMEM:
    case EAGAIN: return kStartNoMemory;
    case ENOEXEC:
    case ELIBBAD:
    case EINVAL: return kStartNotAProgram;
    default: return kStartUnknownError;
  }
}

// The code for a path that names no usable file; 0 when it names a regular file.
unsigned CheckFile(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      const fs::path parent = path.parent_path();
      struct stat dir {};
      if (!parent.empty() && ::stat(parent.c_str(), &dir) != 0) return kStartPathNotFound;
    }
    return CodeForErrno(errno);
  }
  if (!S_ISREG(st.st_mode)) return kStartAccessDenied;
  return 0;
}

std::vector<fs::path> WithPath(std::vector<fs::path> dirs) {
  for (fs::path& dir : SearchPath()) dirs.push_back(std::move(dir));
  return dirs;
}

// The file a program name stands for: a name with a directory as it is (relative to `base`),
// one without searched in `dirs`. Sets `error` when nothing usable is found.
fs::path Resolve(std::string_view name, const fs::path& base, const std::vector<fs::path>& dirs, unsigned& error) {
  if (name.empty()) {
    error = kStartFileNotFound;
    return {};
  }
  if (name.find('/') != std::string_view::npos) {
    fs::path path(name);
    if (path.is_relative() && !base.empty()) path = base / path;
    error = CheckFile(path);
    return path;
  }
  for (const fs::path& dir : dirs) {
    const fs::path candidate = dir / std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) {
      error = CheckFile(candidate);
      return candidate;
    }
  }
  error = kStartFileNotFound;
  return {};
}

// The terminal window a render runs in: the one the system chose as x-terminal-emulator, else
// xterm. Every such emulator takes -T and -e followed by the program's words; xterm and its
// wrappers also take -hold, which keeps the window, and what the render said, until the user
// closes it.
std::optional<std::vector<std::string>> TerminalCommand() {
  if (!HaveDisplay()) return std::nullopt;
  for (const char* name : {"x-terminal-emulator", "xterm"}) {
    unsigned error = 0;
    const fs::path terminal = Resolve(name, {}, WithPath({}), error);
    if (error || ::access(terminal.c_str(), X_OK) != 0) continue;
    std::error_code ec;
    const std::string chosen = fs::canonical(terminal, ec).filename().string();
    if (chosen.ends_with("xterm")) return std::vector<std::string>{terminal.string(), "-hold", "-T", "POV-Ray", "-e"};
    return std::vector<std::string>{terminal.string(), "-T", "POV-Ray", "-e"};
  }
  return std::nullopt;
}

void AppendWords(std::vector<std::string>& argv, std::string_view text) {
  for (std::string& word : SplitCommandLine(text))
    if (!word.empty()) argv.push_back(std::move(word));
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> words;
  while (true) {
    const auto blank = commandLine.find(' ');
    words.emplace_back(commandLine.substr(0, blank));
    if (blank == std::string_view::npos) break;
    commandLine.remove_prefix(blank + 1);
  }
  return words;
}

StartPlan PlanStart(std::string_view commandLine, const std::vector<fs::path>& searchDirs) {
  StartPlan plan;
  std::vector<std::string> words = SplitCommandLine(commandLine);
  const std::vector<fs::path> dirs = WithPath(searchDirs);

  fs::path program = Resolve(words.front(), {}, dirs, plan.error);
  if (plan.error) return plan;

  std::vector<std::string> fixed;
  if (EndsWithPif(words.front())) {
    std::error_code unread;
    const auto pif = ReadWholeFile(program, unread, kMostProfileBytes);
    const auto target = pif ? FindProfileValue(*pif, kPifSection, "Program") : std::nullopt;
    if (!target || target->empty()) {
      plan.error = kStartNotAProgram;
      return plan;
    }
    // A PIF's program is looked for beside the PIF first.
    std::vector<fs::path> pifDirs = dirs;
    pifDirs.insert(pifDirs.begin(), program.parent_path());
    const fs::path pifDir = program.parent_path();
    program = Resolve(*target, pifDir, pifDirs, plan.error);
    if (plan.error) return plan;
    AppendWords(fixed, FindProfileValue(*pif, kPifSection, "Parameters").value_or(""));
    if (const auto dir = FindProfileValue(*pif, kPifSection, "Directory"); dir && !dir->empty()) {
      plan.directory = fs::path(*dir).is_relative() ? pifDir / *dir : fs::path(*dir);
      struct stat st {};
      if (::stat(plan.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        plan.error = kStartPathNotFound;
        return plan;
      }
    }
    if (ProfileInt(FindProfileValue(*pif, kPifSection, "Terminal").value_or("0")) == 1) {
      if (auto terminal = TerminalCommand())
        plan.argv = std::move(*terminal);
      else
        plan.withoutTerminal = HaveDisplay();
    }
  }
  if (::access(program.c_str(), X_OK) != 0) {
    plan.error = kStartAccessDenied;
    return plan;
  }
  plan.argv.push_back(program.string());
  plan.argv.insert(plan.argv.end(), fixed.begin(), fixed.end());
  plan.argv.insert(plan.argv.end(), std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
  return plan;
}

PosixProgramStarter::PosixProgramStarter(Notice notice)
    : PosixProgramStarter({ProfileDirectory(), ExecutableDirectory()}, std::move(notice)) {}

PosixProgramStarter::PosixProgramStarter(std::vector<fs::path> searchDirs, Notice notice)
    : searchDirs_(std::move(searchDirs)), notice_(std::move(notice)) {}

unsigned PosixProgramStarter::WinExec(std::string_view commandLine, int /*showCommand*/) {
  const StartPlan plan = PlanStart(commandLine, searchDirs_);
  if (plan.error) return plan.error;

  ProgramStart start;
  start.args = plan.argv;
  start.folder = plan.directory;
  start.group = ProgramStart::Group::OwnSession;
  const StartedProgram started = StartProgram(start);
  if (started.error != 0) return CodeForErrno(started.error);
  const pid_t pid = started.pid;

  // The render is not watched, but it must not linger as a zombie when it ends.
  Reaper::Instance().Watch(pid);
  // Said once a run: every later render goes the same way, and the user knows where to look.
  static std::atomic_flag toldWithoutTerminal;
  if (plan.withoutTerminal && notice_ && !toldWithoutTerminal.test_and_set())
    notice_(
        "No terminal window was found to show the render in (install xterm, or another terminal that "
        "x-terminal-emulator names). The render runs all the same; what it says goes to " +
        (CacheHome() / "lumari" / "render.log").string() + ".");
  // WinExec's result is a 16-bit handle, and the values below 32 are its error codes: the pid
  // is folded into 32..65535 so that no start reads as a failure.
  constexpr unsigned kFirstHandle = 32;
  return kFirstHandle + static_cast<unsigned>(pid) % (0x10000 - kFirstHandle);
}

}  // namespace lumari
