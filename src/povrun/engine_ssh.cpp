// SPDX-License-Identifier: GPL-3.0-or-later
// Strips on hosts over ssh: one master connection a host, whose own command keeps the runner's
// folder there; the files the scene reads sent once; each strip's image back on the connection.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "povrun/engine.h"
#include "povrun/formats.h"
#include "povrun/refusals.h"
#include "povrun/run_bounded.h"
#include "povrun/strips_folder.h"
#include "povrun/work_folder.h"

namespace lumari::povrun {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kConnectSeconds = 10;
// Sending the scene's files to a host may take longer than a step.
constexpr auto kSendLimit = std::chrono::minutes(10);

int OpenForWriting(const fs::path& file) {
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// The master connection's own command on the host: it makes the runner's folder there, says
// which and how many processors the host has, and waits for its input to close, which the runner
// does at the end, and the connection does when the runner is gone, however it ended. Then what
// still runs of a strip there ends, and the folder goes.
constexpr const char* kKeeper =
    "d=$(mktemp -d \"${TMPDIR:-/tmp}/povrun-XXXXXX\") || exit; "
    // Whatever the connection's end sends, the clean-up below runs.
    "trap '' HUP INT TERM PIPE; "
    "echo \"povrun-folder: $d\"; "
    "echo \"povrun-processors: $(nproc)\"; "
    "echo \"povrun-room: $(df -Pk \"$d\" /tmp | awk 'NR > 1 { print $1, $4 }' | tr '\\n' ' ')"
    "$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)\"; "
    "cat > /dev/null; "
    "cd \"$d\" && for f in strip-*.pid; do [ -f \"$f\" ] && kill -KILL -$(cat \"$f\"); done 2>/dev/null; "
    "cd / && rm -rf \"$d\" && echo povrun-removed";

// What the keeper said after `name`, once the line is whole: in its log, ssh's own words may
// come first.
std::optional<std::string> KeeperSaid(const std::string& log, const std::string& name) {
  const auto at = log.find(name + ": ");
  if (at == std::string::npos) return std::nullopt;
  const auto from = at + name.size() + 2, end = log.find('\n', from);
  if (end == std::string::npos) return std::nullopt;
  return log.substr(from, end - from);
}

// Why ssh could not log in to a host, in words that say what to do.
std::string LoginProblem(const SshLogin& login, const std::string& said) {
  const std::string last = LastWords(said);
  if (said.find("Host key verification failed") != std::string::npos) {
    return "its key is not known here (not in known_hosts), and a render asks no questions. Check the key and "
           "trust it once by logging in from a terminal: " +
           login.Command() + " true (answer yes)";
  }
  if (said.find("Permission denied") != std::string::npos)
    return "it refused the login (" + last + "); a render asks for no password: give it your key (" +
           CopyIdCommand(login) + ")";
  if (said.find("REMOTE HOST IDENTIFICATION HAS CHANGED") != std::string::npos)
    return "its key has changed since it was trusted; check why, then remove the old key (ssh-keygen -R) and trust "
           "the new one";
  return "it cannot be reached (" + (last.empty() ? std::string("ssh said nothing") : last) + ")";
}

// A folder of the runner's own, short, as a socket's path must be: the master connections
// listen there, their logs lie there, and the bundles are made there. A runner killed outright
// leaves it to the next start, which removes it.
class ControlFolder {
 public:
  ControlFolder() {
    const fs::path name = WorkFolder::ShortFolderName();
    if (::mkdir(name.c_str(), 0700) == 0) path_ = name;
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

struct Host {
  SshLogin login;
  fs::path control;    // the master connection's socket
  pid_t master = -1;   // the master connection, a child of the runner
  int keeper = -1;     // the master's input: the host's folder goes when it closes
  std::string folder;  // on the host: its copy of the scene's files

  fs::path log() const { return control.string() + ".log"; }

  // ssh with the options that keep it from ever asking, its connection shared through the master,
  // then the line's own options (ssh takes the first value it is given), the host and `command`.
  std::vector<std::string> Ssh(const std::string& command, bool asMaster = false) const {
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
    for (std::string& arg : login.Arguments()) args.push_back(std::move(arg));
    args.push_back(command);
    return args;
  }
};

class Ssh final : public Engine {
 public:
  explicit Ssh(const FarmJob& job) : job_(job) {}
  // A render that ends before its strips (stopped while sampling) closes the connections too.
  ~Ssh() override {
    std::vector<std::string> notes;
    Finish(notes);
  }
  Ssh(const Ssh&) = delete;
  Ssh& operator=(const Ssh&) = delete;

  void Begin() override {
    if (begun_) return;
    begun_ = true;
    if (control_.path().empty()) {
      begin_ = {std::string("no folder for the ssh connections could be made in /tmp (") + std::strerror(errno) + ")"};
      return;
    }
    begin_ = ReadHosts();
    if (begin_.why.empty()) StartLogins();
  }

  Failure Prepare(StopWatch& watch) override {
    Begin();
    if (!begin_.why.empty()) return begin_;
    if (Failure packed = Pack(); !packed.why.empty()) return packed;
    WaitForLogins(watch);
    if (!watch.stopped()) Send(watch);
    return {};
  }

  pid_t Start(const Strip& strip, std::size_t at) override {
    const Host& host = hosts_[at];
    Place& place = places_[at];
    const int log = OpenForWriting(StripPath(job_.stripsFolder, strip, StripFile::Log));
    const int image = host.login.local ? -1 : OpenForWriting(StripPath(job_.stripsFolder, strip, StripFile::Part));
    const int reason = errno;
    pid_t pid = -1;
    std::vector<std::string> job = {"sh"};
    for (std::string& arg : JobArguments(strip, false)) job.push_back(std::move(arg));
    if (log >= 0 && host.login.local) {
      pid = StartInOwnGroup(job, job_.stripsFolder, log);
    } else if (log >= 0 && image >= 0) {
      // The image comes back on the same connection once the strip is whole; the group's number
      // stays on the host for a stop.
      std::string command = "cd " + host.folder + " && echo $$ > " + StripFileName(strip, StripFile::Pid) + " &&";
      for (const std::string& word : job) command += " " + word;
      command += " && cat " + StripFileName(strip, StripFile::Image) + " && rm -f " +
                 StripFileName(strip, StripFile::Image) + " " + StripFileName(strip, StripFile::Pid);
      pid = StartInOwnGroup(host.Ssh(command), job_.stripsFolder, image, log);
    }
    const int started = errno;
    if (log >= 0) ::close(log);
    if (image >= 0) ::close(image);
    if (log < 0 || (!host.login.local && image < 0)) {
      place.problem =
          "the strip's files cannot be written in " + job_.stripsFolder.string() + " (" + std::strerror(reason) + ")";
    } else if (pid < 0) {
      place.problem =
          std::string(host.login.local ? "sh" : "ssh") + " could not be started (" + std::strerror(started) + ")";
    }
    return pid;
  }

  bool Ended(const Strip& strip, std::size_t at, int status) override {
    const Host& host = hosts_[at];
    if (host.login.local) return false;
    const fs::path part = StripPath(job_.stripsFolder, strip, StripFile::Part);
    const std::string answer = status == 0 ? ImageProblem(part, job_.size) : std::string();
    std::error_code ec;
    if (status == 0 && answer.empty()) fs::rename(part, StripPath(job_.stripsFolder, strip, StripFile::Image), ec);
    fs::remove(part, ec);
    // An answer that is not the strip asked for, or ssh's own failure (255): the host, not the
    // strip, failed.
    if (!answer.empty()) {
      places_[at].problem =
          "its answer for strip " + std::to_string(strip.index + 1) + " was not that strip: " + answer;
      return true;
    }
    if (status != 255) return false;
    if (places_[at].usable()) {
      const std::string said =
          LastWords(ReadWholeFile(StripPath(job_.stripsFolder, strip, StripFile::Log)).value_or(""));
      places_[at].problem = "the connection was lost (" + (said.empty() ? std::string("ssh said nothing") : said) + ")";
    }
    return true;
  }

  void Signal(int signal, const RunningStrips& running) override {
    std::vector<std::vector<std::string>> remote;
    for (const auto& [pid, run] : running) {
      const Host& host = hosts_[run.place];
      // Over ssh the strip's POV-Ray runs in a group of its own on the host; the ssh here goes
      // when that group has ended, or at once with SIGKILL.
      if (host.login.local || signal == SIGKILL) ::kill(-pid, signal);
      if (!host.login.local && places_[run.place].usable())
        remote.push_back(host.Ssh("cd " + host.folder + " && kill -" + (signal == SIGKILL ? "KILL" : "INT") +
                                  " -$(cat " + StripFileName(run.strip, StripFile::Pid) + ") 2>/dev/null"));
    }
    if (!remote.empty()) RunAllBounded(remote, job_.stripsFolder, kStepLimit);
  }

  void Finish(std::vector<std::string>& notes) override {
    // Each keeper, its input closed, ends what runs of a strip there and removes its folder; then
    // its master connection ends.
    for (Host& host : hosts_)
      if (host.keeper >= 0) {
        ::close(host.keeper);
        host.keeper = -1;
      }
    const auto end = Clock::now() + kStepLimit;
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
      Host& host = hosts_[i];
      if (host.master <= 0) continue;
      bool ended = false;
      while (!ended && Clock::now() < end) {
        ended = ::waitpid(host.master, nullptr, WNOHANG) == host.master;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::kill(-host.master, SIGKILL);
      if (!ended)
        while (::waitpid(host.master, nullptr, 0) < 0 && errno == EINTR) {}
      host.master = -1;
      if (!host.folder.empty() && ReadWholeFile(host.log()).value_or("").find("\npovrun-removed") == std::string::npos)
        notes.push_back(places_[i].name + " may still hold the folder " + host.folder +
                        " (it could not be reached to remove it); remove it there by hand.");
    }
  }

 private:
  // The hosts file (GNU parallel's sshlogin form), read into the places.
  Failure ReadHosts() {
    std::error_code error;
    const auto text = ReadWholeFile(job_.options.hostsFile, error);
    if (!text)
      return {"the hosts file " + job_.options.hostsFile + " cannot be read (" + error.message() + ")", kExitBadLine};
    const SshLogins logins = ReadSshLogins(*text);
    if (!logins.error.empty())
      return {logins.error.starts_with("line") ? logins.error + " (" + job_.options.hostsFile + ")"
                                               : "the hosts file " + job_.options.hostsFile + " " + logins.error,
              kExitBadLine};
    for (const SshLogin& login : logins.hosts) {
      Host host;
      host.login = login;
      host.control = control_.path() / std::to_string(hosts_.size());
      hosts_.push_back(host);
      places_.push_back(
          {login.local ? login.Name() : "host " + login.Name() + " (line " + std::to_string(login.line) + ")",
           login.slots > 0 ? login.slots
           : login.local   ? ProcessorCount()
                           : 0});
    }
    return {};
  }

  // The job's files for a host that is this machine.
  Failure Pack() {
    if (std::any_of(hosts_.begin(), hosts_.end(), [](const Host& h) { return h.login.local; }))
      if (const std::string error =
              WriteJobFiles(job_.stripsFolder, DyingWithTheJob(job_.localArgs), job_.sceneFolder.string());
          !error.empty())
        return {error, kExitBadLine};
    return {};
  }

  // Starts the master connections; each ends by itself when its login fails.
  void StartLogins() {
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
      Host& host = hosts_[i];
      if (host.login.local) continue;
      const int log = OpenForWriting(host.log());
      int keeper[2] = {-1, -1};
      if (log < 0 || ::pipe2(keeper, O_CLOEXEC) != 0) {
        places_[i].problem =
            "its log cannot be written in " + control_.path().string() + " (" + std::strerror(errno) + ")";
        if (log >= 0) ::close(log);
        continue;
      }
      // In the runner's own folder: the strips' folder is made later.
      host.master = StartInOwnGroup(host.Ssh(kKeeper, true), control_.path(), log, -1, keeper[0]);
      if (host.master < 0) places_[i].problem = "ssh could not be started (" + std::string(std::strerror(errno)) + ")";
      ::close(keeper[0]);
      host.keeper = keeper[1];
      ::close(log);
    }
    loginsStarted_ = Clock::now();
  }

  // Waits until each host has named its folder and its room, or its login has failed.
  void WaitForLogins(StopWatch& watch) {
    const auto end = loginsStarted_ + std::chrono::seconds(kConnectSeconds) + kStepLimit;
    while (true) {
      bool waiting = false;
      for (std::size_t i = 0; i < hosts_.size(); ++i) {
        Host& host = hosts_[i];
        Place& place = places_[i];
        if (host.login.local || !place.usable() || !host.folder.empty()) continue;
        const std::string log = ReadWholeFile(host.log()).value_or("");
        const std::string folder = KeeperSaid(log, "povrun-folder").value_or("");
        // The room is the last the keeper says before it waits.
        const std::optional<std::string> room = KeeperSaid(log, "povrun-room");
        if (!folder.empty() && room && fs::exists(host.control)) {
          // The folder's name goes into the commands the host's shell reads: plain characters only.
          if (folder.starts_with("/") &&
              folder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-") ==
                  std::string::npos)
            host.folder = folder;
          else
            place.problem = "its folder for the scene, " + folder + ", is not a plain path; set TMPDIR there to one";
          const auto count = WholeNumber(KeeperSaid(log, "povrun-processors").value_or(""));
          if (place.slots == 0) place.slots = static_cast<int>(std::max(1L, count.value_or(1)));
          // A host's own disk and memory: what one render refuses here, it refuses there.
          HostRoom has;
          has.folder = folder;
          std::istringstream said(*room);
          if (said >> has.folderDevice >> has.folderFree >> has.tmpDevice >> has.tmpFree >> has.memory) {
            // Said in kilobytes.
            for (std::uint64_t* bytes : {&has.folderFree, &has.tmpFree, &has.memory}) *bytes *= 1024;
            if (const std::string why = HostRoomProblem(job_.size, place.slots, has); !why.empty() && place.usable())
              place.problem = why;
          }
        } else if (::waitpid(host.master, nullptr, WNOHANG) == host.master) {
          host.master = -1;
          place.problem = LoginProblem(host.login, log);
        } else if (Clock::now() > end) {
          place.problem = "it did not answer within " +
                          std::to_string(kConnectSeconds + std::chrono::seconds(kStepLimit).count()) + " seconds";
        } else {
          waiting = true;
        }
      }
      if (!waiting || watch.Wait(50)) break;
    }
  }

  // Sends each host that answered what it does not hold yet, with the job's files, and has it
  // make its copy from its cache; a stop ends the sending.
  void Send(StopWatch& watch) {
    std::vector<std::size_t> hosts;
    std::vector<std::vector<std::string>> asks;
    for (std::size_t i = 0; i < hosts_.size(); ++i)
      if (!hosts_[i].login.local && places_[i].usable()) {
        hosts.push_back(i);
        asks.push_back(hosts_[i].Ssh(WhatAHostLacks(job_.hashed.hashes)));
      }
    const std::vector<Ran> asked = RunAllBounded(asks, job_.stripsFolder, kStepLimit, &watch);
    std::vector<std::vector<std::string>> sends;
    std::vector<fs::path> bundles;
    std::vector<std::size_t> sent;
    for (std::size_t k = 0; k < hosts.size() && !watch.stopped(); ++k) {
      const std::size_t i = hosts[k];
      if (asked[k].status != 0) {
        places_[i].problem = "it could not be asked which of the scene's files it holds (" + asked[k].Why() + ")";
        continue;
      }
      const fs::path bundle = control_.path() / ("bundle-" + std::to_string(i) + ".tar");
      if (const std::string why =
              PackFor(asked[k].output, control_.path() / ("bundle-" + std::to_string(i)), bundle, watch);
          !why.empty()) {
        places_[i].problem = why;
        continue;
      }
      const std::string& folder = hosts_[i].folder;
      // A copy that cannot be unpacked (a full disk) is removed at once.
      sends.push_back(hosts_[i].Ssh("cd " + folder + " && if tar -xf -; then :; else s=$?; rm -rf " + folder +
                                    "/*; exit $s; fi && " + CopyFromCache()));
      bundles.push_back(bundle);
      sent.push_back(i);
    }
    const std::vector<Ran> ran = RunAllBounded(sends, job_.stripsFolder, kSendLimit, &watch, bundles);
    for (std::size_t k = 0; k < sent.size(); ++k) {
      if (ran[k].status == 0 || watch.stopped()) continue;
      places_[sent[k]].problem = ran[k].status == 255
                                     ? "the scene's files could not be sent to it (" + ran[k].Why() + ")"
                                     : "the scene's files could not be unpacked there into " + hosts_[sent[k]].folder +
                                           " (" + ran[k].Why() + "); what was unpacked was removed";
    }
  }

  // The bundle for a host that lacks the files of `missing`, with the job's files.
  std::string PackFor(const std::string& missing, const fs::path& staging, const fs::path& bundle, StopWatch& watch) {
    if (const std::string why = StageForHost(missing, job_.sceneFiles, job_.hashed, staging); !why.empty()) return why;
    if (const std::string error = WriteJobFiles(staging, job_.remoteArgs, "scene"); !error.empty()) return error;
    const Ran packed = RunBounded({"tar", "-chf", bundle.string(), "-C", staging.string(), "."}, job_.stripsFolder,
                                  kSendLimit, &watch);
    if (packed.status != 0 && !watch.stopped())
      return "the scene's files cannot be packed for it (" + packed.Why() + ")";
    return {};
  }

  const FarmJob& job_;
  const ControlFolder control_;
  bool begun_ = false;
  Failure begin_;
  Clock::time_point loginsStarted_;
  std::vector<Host> hosts_;
};

}  // namespace

std::unique_ptr<Engine> SshEngine(const FarmJob& job) { return std::make_unique<Ssh>(job); }

int SshSlots(const std::string& hostsFile) {
  int slots = 0;
  for (const SshLogin& host : ReadSshLogins(ReadWholeFile(hostsFile).value_or("")).hosts)
    slots += host.slots > 0 ? host.slots : ProcessorCount();
  return std::max(1, slots);
}

}  // namespace lumari::povrun
