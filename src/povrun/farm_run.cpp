// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/farm_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "povrun/formats.h"

namespace lumari::povrun {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How often each strip is tried: once, and once more when that fails.
constexpr int kTries = 2;
constexpr int kTickMilliseconds = 250;
// Every step that only prepares or cleans up (a login, a removal, a Slurm command) ends within
// this, whatever the host or the cluster does.
constexpr auto kStepLimit = std::chrono::seconds(20);
constexpr int kConnectSeconds = 10;
// Sending the scene's folder to a host may take longer than a step.
constexpr auto kSendLimit = std::chrono::minutes(10);
// How often Slurm's queue is asked while its strips render.
constexpr auto kQueueEvery = std::chrono::seconds(1);

// The strips folder's files, all named here: the clean-up removes these and nothing else.
constexpr const char* kMark = "povrun.strips";
constexpr const char* kScript = "job.sh";
constexpr const char* kArgs = "args";
constexpr const char* kFolder = "folder";
constexpr const char* kList = "strips.txt";

bool IsOurs(const std::string& name) {
  for (const char* file : {kMark, kScript, kArgs, kFolder, kList})
    if (name == file) return true;
  if (!name.starts_with("strip-")) return false;
  const auto dot = name.find('.');
  const std::string number = name.substr(6, dot == std::string::npos ? std::string::npos : dot - 6);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
         (extension == ".ppm" || extension == ".ppm.part" || extension == ".log" || extension == ".pid");
}

// Runs in the strips' folder (here, or a host's copy of the scene's bundle). "args" holds POV-Ray
// and its arguments, one a line, and "folder" where POV-Ray runs: both are read as data, so that
// no byte of a path becomes a shell word or an option.
constexpr const char* kJobScript = R"script(#!/bin/sh
# One strip of an image that povrun renders on many machines: $1 the strip, $2 and $3 its first
# and last row; under Slurm the array's task names the strip.
[ $# = 0 ] && set -- $(awk -v strip="$SLURM_ARRAY_TASK_ID" '$1 == strip' strips.txt)
here=$(pwd)
echo "povrun: strip $1 on $(hostname)" >&2
folder=$(cat folder && echo .) || exit 2
folder=${folder%.}
strip=$1 first=$2 last=$3
set --
while IFS= read -r word; do set -- "$@" "$word"; done < args
cd -- "$folder" || exit 2
"$@" "+SR$first" "+ER$last" > "$here/strip-$strip.ppm.part" || exit
mv "$here/strip-$strip.ppm.part" "$here/strip-$strip.ppm"
)script";

fs::path LogFile(const fs::path& folder, const Strip& strip) {
  return folder / ("strip-" + std::to_string(strip.index) + ".log");
}

fs::path PartFile(const fs::path& folder, const Strip& strip) {
  return folder / ("strip-" + std::to_string(strip.index) + ".ppm.part");
}

// A whole 16-bit image, read as the image is written from it.
bool ValidImage(const fs::path& file) { return RenderedIsWhole(file); }

bool StripDone(const fs::path& folder, const Strip& strip) { return ValidImage(StripFile(folder, strip)); }

std::vector<Strip> Missing(const FarmJob& job) {
  std::vector<Strip> missing;
  for (const Strip& strip : job.strips)
    if (!StripDone(job.stripsFolder, strip)) missing.push_back(strip);
  return missing;
}

// What a program said last before it failed, for the message: POV-Ray's progress reports and
// the job's own note aside; POV-Ray's first error when it names one, since the lines after it
// ("Render failed") only say that it failed.
std::string LastWords(std::string_view text) {
  std::string last, error, line;
  for (const char c : std::string(text) + "\n") {
    if (c != '\n' && c != '\r') {
      line += c;
      continue;
    }
    if (!line.empty() && !line.starts_with("Rendered ") && !line.starts_with("povrun: strip ")) last = line;
    if (error.empty() && line.find(" Error: ") != std::string::npos) error = line;
    line.clear();
  }
  return error.empty() ? last : error;
}

std::string LastWordsOf(const fs::path& file) { return LastWords(ReadWholeFile(file).value_or("")); }

std::string Describe(const Strip& strip) {
  return "strip " + std::to_string(strip.index + 1) + " (rows " + std::to_string(strip.firstRow) + " to " +
         std::to_string(strip.lastRow) + ")";
}

int OpenForWriting(const fs::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// A program that was started and is waited for, ended with its group when it takes too long.
struct Ran {
  int status = -1;      // its exit status; -1 when it did not end in time or did not start
  int startError = 0;   // errno of a program that could not be started
  std::string failure;  // why it could not be started, or that it took too long
  std::string output;   // both its outputs

  // What went wrong, for a message: the failure, else the program's last words.
  std::string Why() const { return failure.empty() ? LastWords(output) : failure; }
};

// Runs short programs side by side, each in its own group, with one time limit for all; ended
// at once too when `stopFd` turns readable (a signal the runner holds).
std::vector<Ran> RunAllBounded(const std::vector<std::vector<std::string>>& commands, const fs::path& folder,
                               Clock::duration limit, const fs::path& input = {}, int stopFd = -1) {
  std::vector<Ran> ran(commands.size());
  std::vector<pid_t> pids(commands.size(), -1);
  // Their outputs go to files in memory, which no one else sees and nothing must clean up.
  std::vector<int> outputs(commands.size(), -1);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    outputs[i] = ::memfd_create("povrun-output", MFD_CLOEXEC);
    const int in = input.empty() ? -1 : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (!input.empty() && in < 0) {
      ran[i].failure = input.string() + " cannot be read (" + std::strerror(errno) + ")";
      continue;
    }
    if (outputs[i] >= 0) pids[i] = StartInOwnGroup(commands[i], folder, outputs[i], -1, in);
    if (pids[i] < 0) {
      ran[i].startError = errno;
      ran[i].failure = commands[i][0] + " could not be started (" + std::strerror(errno) + ")";
    }
    if (in >= 0) ::close(in);
  }
  const auto end = Clock::now() + limit;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (pids[i] < 0) continue;
    int status = 0;
    pid_t ended = 0;
    bool stopped = false;
    while (!stopped && (ended = ::waitpid(pids[i], &status, WNOHANG)) == 0 && Clock::now() < end) {
      pollfd fd{stopFd, POLLIN, 0};
      stopped = ::poll(&fd, 1, 10) > 0;
    }
    if (ended == pids[i]) {
      ran[i].status = ExitStatusOf(status);
    } else {
      ::kill(-pids[i], SIGKILL);
      while (::waitpid(pids[i], &status, 0) < 0 && errno == EINTR) {}
      ran[i].failure =
          commands[i][0] +
          (stopped ? " was ended by the stop"
                   : " did not end within " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " seconds");
    }
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (outputs[i] < 0) continue;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(outputs[i], buffer, sizeof buffer, at)) > 0; at += n)
      ran[i].output.append(buffer, static_cast<std::size_t>(n));
    ::close(outputs[i]);
  }
  return ran;
}

Ran RunBounded(const std::vector<std::string>& command, const fs::path& folder, Clock::duration limit,
               const fs::path& input = {}, int stopFd = -1) {
  return RunAllBounded({command}, folder, limit, input, stopFd)[0];
}

// Makes the strips folder, or takes up the one an earlier render of the same image left; never
// a folder or a file of that name that the runner did not make. Empty when it may be used.
std::string PrepareStripsFolder(const FarmJob& job) {
  const fs::path& folder = job.stripsFolder;
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  const std::string taken = folder.string() +
                            " already exists and was not made by povrun; it is left as it is. Move it away or choose "
                            "another output name";
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return taken;
    std::string mark;
    if (!std::getline(std::ifstream(folder / kMark), mark)) return taken;
    if (mark == job.key && !job.fresh) return {};
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (IsOurs(it->path().filename().string()) && it->path().filename() != kMark) fs::remove(it->path(), ec);
  } else {
    fs::create_directories(folder.parent_path(), ec);
    if (!fs::create_directory(folder, ec) || ec)
      return "the folder for the strips, " + folder.string() + ", cannot be made (" + ec.message() + ")";
  }
  if (const auto error = ReplaceFileAtomically(folder / kMark, job.key + "\n"))
    return "the folder for the strips, " + folder.string() + ", cannot be written (" + error.message() + ")";
  return {};
}

// Writes what job.sh reads into `folder`: POV-Ray's arguments and where it runs.
std::string WriteJobFiles(const fs::path& folder, const FarmJob& job, const std::vector<std::string>& wholeArgs,
                          const std::string& runIn) {
  std::string args;
  for (const std::string& arg : StripArguments(wholeArgs)) {
    if (arg.find_first_of("\r\n") != std::string::npos)
      return "a switch or path holds a line end, which POV-Ray 3.7 cannot take: " + arg;
    args += arg + "\n";
  }
  std::string list;
  for (const Strip& strip : job.strips)
    list +=
        std::to_string(strip.index) + " " + std::to_string(strip.firstRow) + " " + std::to_string(strip.lastRow) + "\n";
  for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
           {kScript, kJobScript}, {kArgs, args}, {kFolder, runIn}, {kList, list}})
    if (const auto error = ReplaceFileAtomically(folder / name, text))
      return "the strips' files cannot be written into " + folder.string() + " (" + error.message() + ")";
  return {};
}

// The progress of every strip, read from the logs that POV-Ray writes as it renders.
class StripsProgress {
 public:
  explicit StripsProgress(const FarmJob& job) : job_(job), progress_(job.strips.size()), read_(job.strips.size()) {
    for (const Strip& strip : job.strips) rows_ += strip.lastRow - strip.firstRow + 1;
  }
  bool AllDone() {
    return std::all_of(job_.strips.begin(), job_.strips.end(), [&](const Strip& strip) { return Done(strip); });
  }
  // A strip starts (again): its log is read from the beginning.
  void Restart(const Strip& strip) {
    progress_[static_cast<std::size_t>(strip.index)] = {};
    read_[static_cast<std::size_t>(strip.index)] = 0;
  }
  // Reads what the logs of the strips not yet done say, and shows the rows done across all.
  void Show(Output& out, Clock::time_point started) {
    int rowsDone = 0;
    for (const Strip& strip : job_.strips) {
      const int rows = strip.lastRow - strip.firstRow + 1;
      if (Done(strip)) {
        rowsDone += rows;
        continue;
      }
      ReadLog(strip);
      rowsDone += std::min(rows, progress_[static_cast<std::size_t>(strip.index)].RowsDone());
    }
    const int done = static_cast<int>(done_.size());
    if (shownDone_ < 0) shownDone_ = done;  // the runner said already how many were done before
    if (done != shownDone_) {
      shownDone_ = done;
      out.Say(std::to_string(done) + " of " + std::to_string(job_.strips.size()) + " strips done.");
    }
    Progress all;
    all.rows = rows_;
    all.pixelsTotal = rows_;
    all.pixelsDone = rowsDone;
    out.ShowProgress(all, std::chrono::duration<double>(Clock::now() - started).count());
  }

 private:
  void ReadLog(const Strip& strip) {
    const auto i = static_cast<std::size_t>(strip.index);
    const int fd = ::open(LogFile(job_.stripsFolder, strip).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[8192];
    ssize_t n;
    std::string& line = lines_[strip.index];
    while ((n = ::pread(fd, buffer, sizeof buffer, read_[i])) > 0) {
      read_[i] += n;
      for (ssize_t k = 0; k < n; ++k) {
        if (buffer[k] != '\r' && buffer[k] != '\n') {
          line += buffer[k];
          continue;
        }
        ReadProgress(line, progress_[i]);
        line.clear();
      }
    }
    ::close(fd);
  }

  // A strip's file appears only whole (it is renamed into place), and stays.
  bool Done(const Strip& strip) {
    if (done_.contains(strip.index)) return true;
    std::error_code ec;
    if (!fs::exists(StripFile(job_.stripsFolder, strip), ec)) return false;
    done_.insert(strip.index);
    return true;
  }

  const FarmJob& job_;
  int rows_ = 0;
  int shownDone_ = -1;
  std::set<int> done_;
  std::vector<Progress> progress_;
  std::vector<off_t> read_;
  std::map<int, std::string> lines_;
};

// Waits for what can stop the render: the signals the runner holds and, with +X, a key.
class StopWatch {
 public:
  StopWatch(HeldSignals& signals, bool abortWithKey) : signals_(signals), abortWithKey_(abortWithKey) {}

  // Readable while a signal waits to be read.
  int fd() const { return signals_.fd(); }

  // Waits at most `milliseconds`; true when a stop was asked now (the first time or again).
  bool Wait(int milliseconds, FarmResult& result) {
    const bool keys = terminal_.active() && keysOpen_;
    pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {keys ? STDIN_FILENO : -1, POLLIN, 0}};
    ::poll(fds, 2, milliseconds);
    bool asked = false;
    const auto ask = [&](StopReason reason, int signal) {
      if (result.stop == StopReason::None) {
        result.stop = reason;
        result.signal = signal;
      }
      asked = true;
    };
    while (const auto signal = signals_.Pending()) ask(StopReason::Signal, *signal);
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!TakeKeys())
        keysOpen_ = false;
      else if (abortWithKey_)
        ask(StopReason::Key, 0);
    }
    return asked;
  }

 private:
  HeldSignals& signals_;
  bool abortWithKey_;
  const RawTerminal terminal_;
  bool keysOpen_ = true;
};

// Which file of the runner's own folder a host's master connection listens on.
class ControlFolder {
 public:
  ControlFolder() {
    // Short, as a socket's path must be, and the runner's own.
    char name[] = "/tmp/povrun-ssh-XXXXXX";
    if (::mkdtemp(name)) path_ = name;
  }
  ~ControlFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ControlFolder(const ControlFolder&) = delete;
  ControlFolder& operator=(const ControlFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One machine that renders strips: this one, or a host over one ssh master connection.
struct Host {
  SshLogin login;
  int slots = 0;
  fs::path control;     // the master connection's socket
  pid_t master = -1;    // the master connection, a child of the runner
  std::string folder;   // on the host: its copy of the scene's bundle
  std::string problem;  // why it renders no more strips; empty while it does
  int running = 0;

  bool usable() const { return problem.empty(); }

  // ssh with the options that keep it from ever asking, its connection shared through the master,
  // then the user's own options (ssh takes the first value it is given), the host and `command`.
  std::vector<std::string> Ssh(const std::vector<std::string>& command, bool asMaster = false) const {
    std::vector<std::string> args = {login.ssh[0],
                                     "-o",
                                     "BatchMode=yes",
                                     "-o",
                                     "ConnectTimeout=" + std::to_string(kConnectSeconds),
                                     "-o",
                                     "ServerAliveInterval=5",
                                     "-o",
                                     "ServerAliveCountMax=3",
                                     "-o",
                                     std::string("ControlMaster=") + (asMaster ? "yes" : "no"),
                                     "-o",
                                     "ControlPath=" + control.string()};
    if (asMaster) args.push_back("-N");
    if (!login.port.empty()) args.insert(args.end(), {"-p", login.port});
    args.insert(args.end(), login.ssh.begin() + 1, login.ssh.end());
    args.push_back(login.destination);
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }

  std::string Named() const { return "host " + login.Name() + " (line " + std::to_string(login.line) + ")"; }
};

// Why ssh could not log in to a host, in words that say what to do.
std::string LoginProblem(const Host& host, const std::string& said) {
  const std::string last = LastWords(said);
  if (said.find("Host key verification failed") != std::string::npos) {
    std::string command;
    for (std::size_t i = 0; i < host.login.ssh.size(); ++i) command += host.login.ssh[i] + " ";
    if (!host.login.port.empty()) command += "-p " + host.login.port + " ";
    return "its key is not known here (not in known_hosts), and a render asks no questions. Check the key and "
           "trust it once by logging in from a terminal: " +
           command + host.login.destination + " true (answer yes)";
  }
  if (said.find("Permission denied") != std::string::npos)
    return "it refused the login (" + last + "); a render asks for no password: give it your key (ssh-copy-id " +
           host.login.destination + ")";
  if (said.find("REMOTE HOST IDENTIFICATION HAS CHANGED") != std::string::npos)
    return "its key has changed since it was trusted; check why, then remove the old key (ssh-keygen -R) and trust "
           "the new one";
  return "it cannot be reached (" + (last.empty() ? std::string("ssh said nothing") : last) + ")";
}

// The hosts file (GNU parallel's sshlogin form), read; the hosts that render.
std::vector<Host> ReadHosts(const FarmJob& job, const fs::path& control, FarmResult& result) {
  const auto text = ReadWholeFile(job.options.hostsFile);
  if (!text) {
    result.status = kExitBadLine;
    result.error = "the hosts file " + job.options.hostsFile + " cannot be read (" + std::strerror(errno) + ")";
    return {};
  }
  const SshLogins logins = ReadSshLogins(*text);
  if (!logins.error.empty()) {
    result.status = kExitBadLine;
    result.error = logins.error.starts_with("line") ? logins.error + " (" + job.options.hostsFile + ")"
                                                    : "the hosts file " + job.options.hostsFile + " " + logins.error;
    return {};
  }
  std::vector<Host> hosts;
  for (const SshLogin& login : logins.hosts) {
    Host host;
    host.login = login;
    host.control = control / std::to_string(hosts.size());
    hosts.push_back(host);
  }
  return hosts;
}

class FarmRun {
 public:
  FarmRun(const FarmJob& job, HeldSignals& signals, Output& out, FarmResult& result)
      : job_(job), out_(out), result_(result), watch_(signals, job.abortWithKey), progress_(job) {}

  void RunHere();
  void RunOverSsh();
  void RunSlurm();

 private:
  // Starts the master connections, sends the scene's bundle once to every host that answers.
  void ConnectHosts(const fs::path& bundle);
  void SendBundle(const fs::path& bundle);
  // Renders the missing strips on the usable hosts, each strip on the first slot that frees up.
  void RenderQueue();
  void StartStrip(const Strip& strip, std::size_t host);
  void StripEnded(pid_t pid, int status);
  // Sends `signal` to every running strip.
  void SignalStrips(int signal);
  // Removes the hosts' copies and closes the master connections, each step time-limited.
  void DisconnectHosts();
  // Submits the strips as a job array; its id, or nullopt when sbatch did not take it (said).
  std::optional<std::string> SubmitArray(const std::vector<Strip>& strips);
  // Watches the array's strips and the queue until the array is over, every strip is written or
  // the render is stopped.
  void WatchArray(const std::string& id);
  bool Stopped() const { return result_.stop != StopReason::None; }
  void Fail(int status, const std::string& why) {
    if (result_.status == 0) result_.status = status;
    result_.error += (result_.error.empty() ? "" : "; ") + why;
  }

  struct Running {
    Strip strip;
    std::size_t host = 0;
  };

  const FarmJob& job_;
  Output& out_;
  FarmResult& result_;
  StopWatch watch_;
  StripsProgress progress_;
  Stopping stopping_;
  const Clock::time_point started_ = Clock::now();
  std::vector<Host> hosts_;
  std::map<pid_t, Running> running_;
  std::deque<Strip> queue_;
  std::map<int, int> tries_;
  std::map<int, std::size_t> failedOn_;
};

void FarmRun::RunHere() {
  if (const std::string error = WriteJobFiles(job_.stripsFolder, job_, job_.localArgs, job_.sceneFolder.string());
      !error.empty())
    return Fail(kExitBadLine, error);
  Host here;
  here.login.local = true;
  here.slots = static_cast<int>(job_.strips.size());
  hosts_.push_back(here);
  RenderQueue();
  if (!hosts_[0].usable()) Fail(kExitCannotStart, hosts_[0].problem);
}

void FarmRun::RunOverSsh() {
  const ControlFolder control;
  if (control.path().empty())
    return Fail(kExitFailed,
                std::string("no folder for the ssh connections could be made in /tmp (") + std::strerror(errno) + ")");
  hosts_ = ReadHosts(job_, control.path(), result_);
  if (hosts_.empty()) return;
  // What a host needs, in one bundle: the scene's folder as "scene", the library paths as "lib0",
  // "lib1", ..., and the job's files for that copy.
  const fs::path staging = control.path() / "bundle";
  std::error_code ec;
  fs::create_directory(staging, ec);
  if (const std::string error = WriteJobFiles(staging, job_, job_.remoteArgs, "scene"); !error.empty())
    return Fail(kExitBadLine, error);
  const bool anyLocal = std::any_of(hosts_.begin(), hosts_.end(), [](const Host& h) { return h.login.local; });
  if (anyLocal) {
    if (const std::string error = WriteJobFiles(job_.stripsFolder, job_, job_.localArgs, job_.sceneFolder.string());
        !error.empty())
      return Fail(kExitBadLine, error);
  }
  const fs::path bundle = control.path() / "scene.tar";
  const auto pack = [&](const char* mode, const fs::path& folder, const std::string& name) {
    std::vector<std::string> args = {
        "tar", mode, bundle.string(), "-C", folder.string(), "--transform=s,^\\.," + name + ","};
    // The strips' own folder stays out, should it lie in the scene's.
    std::error_code relative;
    const fs::path inside = fs::relative(job_.stripsFolder, folder, relative);
    if (!relative && !inside.empty() && !inside.string().starts_with(".."))
      args.push_back("--exclude=./" + inside.string());
    args.push_back(".");
    const Ran ran = RunBounded(args, job_.stripsFolder, kSendLimit);
    if (ran.status != 0) Fail(kExitFailed, "the scene's folder cannot be packed for the hosts (" + ran.Why() + ")");
    return ran.status == 0;
  };
  bool packed = pack("-cf", job_.sceneFolder, "scene");
  for (std::size_t i = 0; i < job_.libraries.size() && packed; ++i)
    packed = pack("-rf", job_.libraries[i], "lib" + std::to_string(i));
  packed = packed && pack("-rf", staging, ".");
  if (!packed) return;
  ConnectHosts(bundle);
  if (!Stopped() && std::any_of(hosts_.begin(), hosts_.end(), [](const Host& h) { return h.usable(); })) RenderQueue();
  DisconnectHosts();
  std::string problems;
  for (const Host& host : hosts_)
    if (!host.usable()) problems += (problems.empty() ? "" : "; ") + host.Named() + ": " + host.problem;
  if (!problems.empty() && Missing(job_).empty())
    result_.notes.push_back("strips went to the other hosts, since " + problems + ".");
  else if (!problems.empty() && !Stopped())
    Fail(kExitFailed, problems);
}

void FarmRun::ConnectHosts(const fs::path& bundle) {
  for (Host& host : hosts_) {
    if (host.login.local) {
      host.slots = host.login.slots > 0 ? host.login.slots : static_cast<int>(std::thread::hardware_concurrency());
      continue;
    }
    const int log = OpenForWriting(host.control.string() + ".log");
    if (log < 0) {
      host.problem = "its log cannot be written in the runner's folder (" + std::string(std::strerror(errno)) + ")";
      continue;
    }
    host.master = StartInOwnGroup(host.Ssh({}, true), job_.stripsFolder, log);
    if (host.master < 0) host.problem = "ssh could not be started (" + std::string(std::strerror(errno)) + ")";
    ::close(log);
  }
  // A master is up once its socket is there; it ends by itself when the login fails.
  const auto end = Clock::now() + std::chrono::seconds(kConnectSeconds) + kStepLimit;
  while (true) {
    bool waiting = false;
    for (Host& host : hosts_) {
      if (host.login.local || !host.usable() || fs::exists(host.control)) continue;
      int status = 0;
      if (::waitpid(host.master, &status, WNOHANG) == host.master) {
        host.master = -1;
        host.problem = LoginProblem(host, ReadWholeFile(host.control.string() + ".log").value_or(""));
      } else if (Clock::now() > end) {
        host.problem = "it did not answer within " +
                       std::to_string(kConnectSeconds + std::chrono::seconds(kStepLimit).count()) + " seconds";
      } else {
        waiting = true;
      }
    }
    if (!waiting) break;
    if (watch_.Wait(50, result_)) return;
  }
  SendBundle(bundle);
}

void FarmRun::SendBundle(const fs::path& bundle) {
  // The bundle goes to each host once, into a folder of the runner's own there; the host says
  // where, and how many processors it has.
  std::vector<std::vector<std::string>> sends;
  std::vector<std::size_t> sent;
  for (std::size_t i = 0; i < hosts_.size(); ++i) {
    if (hosts_[i].login.local || !hosts_[i].usable()) continue;
    sends.push_back(hosts_[i].Ssh(
        {"d=$(mktemp -d \"${TMPDIR:-/tmp}/povrun-XXXXXX\") && cd \"$d\" && tar -xf - && echo \"$d\" && nproc"}));
    sent.push_back(i);
  }
  // A stop ends the sending at once; the hosts' folders go with the clean-up.
  const std::vector<Ran> ran = RunAllBounded(sends, job_.stripsFolder, kSendLimit, bundle, watch_.fd());
  const bool stopped = watch_.Wait(0, result_);
  for (std::size_t k = 0; k < sent.size(); ++k) {
    Host& host = hosts_[sent[k]];
    std::istringstream said(ran[k].output);
    std::string folder, processors;
    std::getline(said, folder);
    std::getline(said, processors);
    const auto count = WholeNumber(processors);
    // The folder's name goes into the commands the host's shell reads: plain characters only.
    const bool plain = folder.starts_with("/") &&
                       folder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-") ==
                           std::string::npos;
    if (plain) host.folder = folder;
    if (ran[k].status != 0) {
      if (!stopped) host.problem = "the scene's folder could not be sent to it (" + ran[k].Why() + ")";
      continue;
    }
    if (!plain) {
      host.problem = "its folder for the scene, " + folder + ", is not a plain path; set TMPDIR there to one";
      result_.notes.push_back(host.Named() + " may still hold the folder " + folder + "; remove it there by hand.");
      continue;
    }
    host.slots = host.login.slots > 0 ? host.login.slots : static_cast<int>(std::max<long long>(1, count.value_or(1)));
  }
}

void FarmRun::StartStrip(const Strip& strip, std::size_t index) {
  Host& host = hosts_[index];
  const std::string number = std::to_string(strip.index);
  const int log = OpenForWriting(LogFile(job_.stripsFolder, strip));
  pid_t pid = -1;
  if (log < 0) {
    // Nothing starts without its log: its words would go to the user's terminal instead.
  } else if (host.login.local) {
    pid = StartInOwnGroup({"sh", kScript, number, std::to_string(strip.firstRow), std::to_string(strip.lastRow)},
                          job_.stripsFolder, log);
  } else {
    // The image comes back on the same connection, once the strip is whole; the group's number
    // stays on the host for a stop.
    const int image = OpenForWriting(PartFile(job_.stripsFolder, strip));
    if (image >= 0)
      pid = StartInOwnGroup(
          host.Ssh({"cd " + host.folder + " && echo $$ > strip-" + number + ".pid && sh " + kScript + " " + number +
                    " " + std::to_string(strip.firstRow) + " " + std::to_string(strip.lastRow) + " && cat strip-" +
                    number + ".ppm && rm -f strip-" + number + ".ppm strip-" + number + ".pid"}),
          job_.stripsFolder, image, log);
    if (image >= 0) ::close(image);
  }
  const int reason = errno;
  if (log >= 0) ::close(log);
  ++tries_[strip.index];
  if (pid < 0) {
    host.problem = std::string(log < 0            ? "the strip's files cannot be written in the runner's folder"
                               : host.login.local ? "sh could not be started"
                                                  : "ssh could not be started") +
                   " (" + std::strerror(reason) + ")";
    queue_.push_front(strip);
    --tries_[strip.index];
    return;
  }
  progress_.Restart(strip);
  ++host.running;
  running_[pid] = {strip, index};
}

void FarmRun::StripEnded(pid_t pid, int waitStatus) {
  const Running ended = running_[pid];
  running_.erase(pid);
  Host& host = hosts_[ended.host];
  --host.running;
  const Strip& strip = ended.strip;
  const int status = ExitStatusOf(waitStatus);
  const fs::path part = PartFile(job_.stripsFolder, strip);
  std::error_code ec;
  if (!host.login.local && status == 0 && ValidImage(part)) fs::rename(part, StripFile(job_.stripsFolder, strip), ec);
  fs::remove(part, ec);
  if (StripDone(job_.stripsFolder, strip) || Stopped()) return;
  const fs::path log = LogFile(job_.stripsFolder, strip);
  // ssh's own failures end in 255: the connection, not the strip, failed.
  if (!host.login.local && status == 255) {
    if (host.usable()) host.problem = "the connection was lost (" + LastWordsOf(log) + ")";
    --tries_[strip.index];
    queue_.push_front(strip);
    return;
  }
  failedOn_[strip.index] = ended.host;
  if (tries_[strip.index] < kTries) {
    queue_.push_back(strip);
    return;
  }
  Fail(status ? status : kExitFailed, Describe(strip) + " failed twice, last on " +
                                          (host.login.local ? std::string("this machine") : host.Named()) +
                                          " (exit status " + std::to_string(status) + "): " + LastWordsOf(log));
}

void FarmRun::SignalStrips(int signal) {
  std::vector<std::vector<std::string>> remote;
  for (const auto& [pid, run] : running_) {
    const Host& host = hosts_[run.host];
    // Over ssh the strip's POV-Ray runs in a group of its own on the host; the local ssh goes
    // when the group has ended, or with the runner's own SIGKILL.
    if (host.login.local || signal == SIGKILL) ::kill(-pid, signal);
    if (!host.login.local && host.usable())
      remote.push_back(host.Ssh({"cd " + host.folder + " && kill -" + std::string(signal == SIGKILL ? "KILL" : "INT") +
                                 " -$(cat strip-" + std::to_string(run.strip.index) + ".pid) 2>/dev/null"}));
  }
  if (!remote.empty()) RunAllBounded(remote, job_.stripsFolder, kStepLimit);
}

void FarmRun::RenderQueue() {
  for (const Strip& strip : Missing(job_)) queue_.push_back(strip);
  progress_.Show(out_, started_);
  while (true) {
    if (!Stopped()) {
      for (std::size_t h = 0; h < hosts_.size(); ++h) {
        const std::size_t usable =
            std::count_if(hosts_.begin(), hosts_.end(), [](const Host& host) { return host.usable(); });
        while (hosts_[h].usable() && hosts_[h].running < hosts_[h].slots && !queue_.empty()) {
          // A strip that failed on this host goes to another, when there is one.
          auto pick = std::find_if(queue_.begin(), queue_.end(), [&](const Strip& s) {
            return usable < 2 || !failedOn_.contains(s.index) || failedOn_[s.index] != h;
          });
          if (pick == queue_.end()) break;
          const Strip strip = *pick;
          queue_.erase(pick);
          StartStrip(strip, h);
        }
      }
    }
    if (running_.empty()) {
      const bool anyUsable = std::any_of(hosts_.begin(), hosts_.end(), [](const Host& h) { return h.usable(); });
      if (Stopped() || queue_.empty() || !anyUsable) break;
    }
    const int left = stopping_.MillisecondsLeft();
    if (watch_.Wait(left < 0 ? kTickMilliseconds : std::min(kTickMilliseconds, left), result_))
      SignalStrips(stopping_.Next());
    if (stopping_.MillisecondsLeft() == 0 && !running_.empty()) SignalStrips(stopping_.Next());
    for (auto it = running_.begin(); it != running_.end();) {
      int status = 0;
      const pid_t pid = it->first;
      ++it;
      if (::waitpid(pid, &status, WNOHANG) == pid) StripEnded(pid, status);
    }
    progress_.Show(out_, started_);
  }
  out_.EndProgress();
}

void FarmRun::DisconnectHosts() {
  std::vector<std::vector<std::string>> removals;
  std::vector<std::size_t> removed;
  for (std::size_t i = 0; i < hosts_.size(); ++i) {
    const Host& host = hosts_[i];
    if (host.folder.empty() || host.master < 0) continue;
    // What may still run of a strip there goes before its folder does.
    removals.push_back(
        host.Ssh({"cd " + host.folder + " && for f in strip-*.pid; do [ -f \"$f\" ] && kill -KILL -$(cat \"$f\"); " +
                  "done 2>/dev/null; cd / && rm -rf " + host.folder}));
    removed.push_back(i);
  }
  const std::vector<Ran> ran = RunAllBounded(removals, job_.stripsFolder, kStepLimit);
  for (std::size_t k = 0; k < removed.size(); ++k)
    if (ran[k].status == 0) hosts_[removed[k]].folder.clear();
  for (Host& host : hosts_) {
    if (host.master > 0) {
      ::kill(-host.master, SIGTERM);
      const auto end = Clock::now() + kStepLimit;
      bool reaped = false;
      while (!reaped && Clock::now() < end) {
        reaped = ::waitpid(host.master, nullptr, WNOHANG) != 0;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!reaped) {
        ::kill(-host.master, SIGKILL);
        while (::waitpid(host.master, nullptr, 0) < 0 && errno == EINTR) {}
      }
    }
    if (!host.folder.empty())
      result_.notes.push_back(host.Named() + " may still hold the folder " + host.folder +
                              " (it could not be reached to remove it); remove it there by hand.");
  }
}

// The task ids and states that Slurm's queue still lists for job `id`, one a line; nullopt when
// the queue cannot be asked.
std::optional<std::string> Queue(const std::string& id, const fs::path& folder) {
  // Fields apart by "|": a task that waits has no node, and its reason has blanks.
  const Ran ran = RunBounded({"squeue", "-h", "-j", id, "-o", "%i|%T|%N|%R"}, folder, kStepLimit);
  if (ran.status != 0) return std::nullopt;
  return ran.output;
}

// What Slurm says of the nodes that still hold tasks of the job.
std::string NodesSaid(const std::string& queue, const fs::path& folder) {
  std::istringstream lines(queue);
  std::string line, said;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string task, state, node, reason;
    if (!std::getline(fields, task, '|') || !std::getline(fields, state, '|')) continue;
    std::getline(fields, node, '|');
    std::getline(fields, reason);
    std::string what = "task " + task + " " + state;
    if (node.empty()) {
      what += reason.empty() ? "" : " " + reason;
    } else {
      const Ran ran = RunBounded({"sinfo", "-h", "-N", "-n", node, "-o", "%N is %T%E"}, folder, kStepLimit);
      std::string told = ran.output.substr(0, ran.output.find('\n'));
      if (told.ends_with("none")) told.erase(told.size() - 4);
      what += " on " + (told.empty() ? node : "node " + told);
    }
    said += (said.empty() ? "" : "; ") + what;
  }
  return said;
}

void FarmRun::RunSlurm() {
  if (const std::string error = WriteJobFiles(job_.stripsFolder, job_, job_.localArgs, job_.sceneFolder.string());
      !error.empty())
    return Fail(kExitBadLine, error);
  for (int round = 0; round < kTries && !Stopped(); ++round) {
    const std::vector<Strip> missing = Missing(job_);
    if (missing.empty()) break;
    const std::optional<std::string> id = SubmitArray(missing);
    if (!id) return;
    for (const Strip& strip : missing) progress_.Restart(strip);
    WatchArray(*id);
    out_.EndProgress();
  }
  if (Stopped()) return;
  for (const Strip& strip : Missing(job_)) {
    const fs::path log = LogFile(job_.stripsFolder, strip);
    std::string host;  // the job's first line: "povrun: strip K on HOST"
    std::istringstream(ReadWholeFile(log).value_or("")) >> host >> host >> host >> host >> host;
    Fail(kExitFailed, Describe(strip) + " failed twice, last on " + (host.empty() ? "an unknown node" : host) + ": " +
                          LastWordsOf(log));
  }
}

std::optional<std::string> FarmRun::SubmitArray(const std::vector<Strip>& strips) {
  std::string indices;
  for (const Strip& strip : strips) indices.append(indices.empty() ? "" : ",").append(std::to_string(strip.index));
  // sbatch runs in the strips' folder, where the job starts too: every file it names is a name
  // there, never a path with the user's bytes, which Slurm reads as patterns.
  std::vector<std::string> args = {
      "sbatch", "--parsable", "--requeue", "--array=" + indices, "--output=strip-%a.log", "--job-name=povrun"};
  if (!job_.options.partition.empty()) args.push_back("--partition=" + job_.options.partition);
  args.push_back(kScript);
  const Ran submitted = RunBounded(args, job_.stripsFolder, kStepLimit);
  const std::string id = submitted.output.substr(0, submitted.output.find_first_of(";\n"));
  if (submitted.startError != 0) {
    Fail(kExitCannotStart, submitted.failure + "; install Slurm's commands (Debian: apt-get install slurm-client)");
  } else if (!submitted.failure.empty()) {
    Fail(kExitFailed, submitted.failure);
  } else if (submitted.status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    const std::string said = LastWords(submitted.output);
    Fail(kExitFailed, "sbatch did not take the job array (exit status " + std::to_string(submitted.status) +
                          (said.empty() ? ", and it said nothing)" : "): " + said));
  } else {
    return id;
  }
  return std::nullopt;
}

void FarmRun::WatchArray(const std::string& id) {
  // The queue says when the tasks are over; the strips' files say it sooner when a node has died
  // after writing them, which Slurm notices only minutes later.
  auto asked = Clock::now() - kQueueEvery;
  while (true) {
    if (watch_.Wait(kTickMilliseconds, result_)) {
      // A stop: scancel, then leave, saying what Slurm still lists.
      const Ran cancelled = RunBounded({"scancel", id}, job_.stripsFolder, kStepLimit);
      if (cancelled.status != 0)
        result_.notes.push_back("scancel " + id + " failed (" + cancelled.Why() +
                                "); its tasks may still run: cancel them with scancel " + id + ".");
      const auto queue = Queue(id, job_.stripsFolder);
      if (queue && !queue->empty())
        result_.notes.push_back("Slurm still lists tasks of job " + id +
                                " after scancel: " + NodesSaid(*queue, job_.stripsFolder) + ".");
      return;
    }
    progress_.Show(out_, started_);
    if (progress_.AllDone()) {
      const auto queue = Queue(id, job_.stripsFolder);
      if (queue && !queue->empty()) {
        const std::string said = NodesSaid(*queue, job_.stripsFolder);
        RunBounded({"scancel", id}, job_.stripsFolder, kStepLimit);
        result_.notes.push_back("every strip was written while Slurm still listed tasks of job " + id + " (" + said +
                                "); they were cancelled.");
      }
      return;
    }
    if (Clock::now() - asked < kQueueEvery) continue;
    asked = Clock::now();
    const auto queue = Queue(id, job_.stripsFolder);
    if (!queue) {
      // A job that cannot be watched is not left to run beside a second submission.
      RunBounded({"scancel", id}, job_.stripsFolder, kStepLimit);
      result_.notes.push_back("squeue could not be asked about job " + id + ", so it was cancelled.");
      return;
    }
    if (queue->empty()) return;
  }
}

// How many strips render at once on the engine: this machine's processors; the hosts' counts
// (or this machine's for a host whose line names none); the cluster's processors.
int Slots(const FarmOptions& options) {
  const int here = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (options.engine == FarmEngine::Parallel) {
    int slots = 0;
    for (const SshLogin& host : ReadSshLogins(ReadWholeFile(options.hostsFile).value_or("")).hosts)
      slots += host.slots > 0 ? host.slots : here;
    return std::max(1, slots);
  }
  if (options.engine == FarmEngine::Slurm) {
    std::vector<std::string> sinfo = {"sinfo", "-h", "-o", "%C"};
    if (!options.partition.empty()) sinfo.push_back("--partition=" + options.partition);
    // Processors allocated/idle/other/total.
    const std::string said = RunBounded(sinfo, ".", kStepLimit).output;
    if (const auto total = WholeNumber(said.substr(said.rfind('/') + 1, said.find('\n') - said.rfind('/') - 1));
        said.find('/') != std::string::npos && total && *total > 0)
      return static_cast<int>(*total);
  }
  return here;
}

}  // namespace

int ChooseStrips(const FarmJob& job, int imageRows, HeldSignals& signals, Output& out) {
  constexpr int kScale = 8;
  const int rows = job.strips.empty() ? imageRows : job.strips.back().lastRow - job.strips.front().firstRow + 1;
  const int blocks = (rows + kBlockRows - 1) / kBlockRows;
  const int slots = Slots(job.options);
  // A tiny image costs POV-Ray's start and the scene's parse (one row would not: a row of sky
  // may cost more than all the rest); an image of 1/64 the pixels costs that and 1/64 of the
  // render.
  const std::vector<std::string> tiny = SampleArguments(job.localArgs, kScale * kScale * kScale);
  const auto seconds = [&](const std::vector<std::string>& args) -> std::optional<double> {
    const auto start = Clock::now();
    if (RunBounded(args, job.sceneFolder, kSendLimit, {}, signals.fd()).status != 0) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto start = seconds(tiny);
  const auto sample = start ? seconds(SampleArguments(job.localArgs, kScale)) : std::nullopt;
  if (!start || !sample) return std::min(slots, blocks);
  const double render = std::max(0.0, *sample - *start) * kScale * kScale * rows / std::max(1, imageRows);
  const int count = ChooseStripCount(render, *start, slots, blocks);
  char said[160];
  std::snprintf(said, sizeof said,
                "%d strips for %d at once: a strip starts in %.1f s, the image renders in about %.0f s here.", count,
                slots, *start, render);
  out.Say(said);
  return count;
}

std::string StripsKey(const std::string& continueKey, int strips) { return continueKey + " " + std::to_string(strips); }

std::optional<int> KeptStripCount(const fs::path& stripsFolder, const std::string& continueKey) {
  std::string mark;
  if (!std::getline(std::ifstream(stripsFolder / kMark), mark) || !mark.starts_with(continueKey + " "))
    return std::nullopt;
  const auto count = WholeNumber(std::string_view(mark).substr(continueKey.size() + 1));
  if (!count || *count < 1) return std::nullopt;
  return static_cast<int>(*count);
}

fs::path StripFile(const fs::path& stripsFolder, const Strip& strip) {
  return stripsFolder / ("strip-" + std::to_string(strip.index) + ".ppm");
}

void ForgetStrips(const fs::path& stripsFolder) {
  std::error_code ec;
  for (fs::directory_iterator it(stripsFolder, ec), end; !ec && it != end; it.increment(ec))
    if (IsOurs(it->path().filename().string())) fs::remove(it->path(), ec);
  fs::remove(stripsFolder, ec);  // only when nothing else is in it
}

FarmResult RunFarm(const FarmJob& job, HeldSignals& signals, Output& out) {
  FarmResult result;
  if (const std::string taken = PrepareStripsFolder(job); !taken.empty()) {
    result.status = kExitBadLine;
    result.error = taken;
    return result;
  }
  const std::size_t missing = Missing(job).size();
  out.Say(std::to_string(job.strips.size()) + " strips" +
          (missing < job.strips.size() ? ", " + std::to_string(job.strips.size() - missing) + " of them done already"
                                       : std::string()) +
          ".");
  {
    FarmRun run(job, signals, out, result);
    switch (job.options.engine) {
      case FarmEngine::Local: run.RunHere(); break;
      case FarmEngine::Parallel: run.RunOverSsh(); break;
      case FarmEngine::Slurm: run.RunSlurm(); break;
    }
  }
  if (result.stop != StopReason::None && result.status == 0)
    result.status = result.stop == StopReason::Signal ? ExitStatusForSignal(result.signal) : kExitFailed;
  // Only the strips that are done stay, for a continue: no scripts, logs or lists.
  std::error_code ec;
  for (fs::directory_iterator it(job.stripsFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool keep = name == kMark || (name.ends_with(".ppm") && ValidImage(it->path()));
    if (IsOurs(name) && !keep) fs::remove(it->path(), ec);
  }
  result.stripsDone = static_cast<int>(job.strips.size() - Missing(job).size());
  if (result.stripsDone == 0) ForgetStrips(job.stripsFolder);
  return result;
}

}  // namespace lumari::povrun
