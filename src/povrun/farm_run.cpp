// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/farm_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/files.h"
#include "povrun/formats.h"

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {

// How often each strip is tried: once, and once more when that fails.
constexpr int kTries = 2;

fs::path LogFile(const fs::path& folder, const Strip& strip) {
  return folder / ("strip-" + std::to_string(strip.index) + ".log");
}

bool StripDone(const fs::path& folder, const Strip& strip) { return RenderedIsWhole(StripFile(folder, strip)); }

std::vector<Strip> Missing(const FarmJob& job) {
  std::vector<Strip> missing;
  for (const Strip& strip : job.strips)
    if (!StripDone(job.stripsFolder, strip)) missing.push_back(strip);
  return missing;
}

// The host a strip's log names in its first line ("host NAME"), as the job script writes it.
std::string HostOf(const fs::path& log) {
  std::ifstream in(log);
  std::string word, host;
  in >> word >> host;
  return word == "host" ? host : "an unknown host";
}

// The last line POV-Ray wrote before it failed, for the message.
std::string LastWords(const fs::path& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty() && line.find("Rendered ") == std::string::npos) last = line;
  return last;
}

std::string Describe(const Strip& strip) {
  return "strip " + std::to_string(strip.index + 1) + " (rows " + std::to_string(strip.firstRow) + " to " +
         std::to_string(strip.lastRow) + ")";
}

// POV-Ray's arguments in the job script: the strip's output and rows come from the script's own
// arguments, $1 (the strip), $2 and $3 (its first and last row).
std::string ScriptCommand(const std::vector<std::string>& wholeArgs, const std::string& outputFolder) {
  const std::vector<std::string> args = StripArguments(wholeArgs, Strip{}, "");
  std::string command;
  for (std::size_t i = 0; i + 2 < args.size(); ++i)
    if (!args[i].starts_with("+O")) command += ShellQuote(args[i]) + " ";
  // 3.7 needs the path in double quotes; the shell gives it the strip's number.
  return command + "\"+O\\\"\"" + ShellQuote(outputFolder) + "\"/strip-$1.ppm\\\"\" \"+SR$2\" \"+ER$3\"";
}

// A script that renders one strip; the engine runs it with the strip and its rows.
std::string JobScript(const std::string& prelude, const std::string& command, const std::string& after) {
  return "#!/bin/sh\n# One strip of an image that povrun renders on many machines.\necho \"host $(hostname)\"\n" +
         prelude + command + "\n" + after;
}

// A wait status as a shell tells it: the exit status, or 128 + the signal that ended it.
int Exited(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Runs a short program and waits for it; its exit status, or -1 when it could not start.
int RunAndWait(const std::vector<std::string>& args, const fs::path& folder, const fs::path& log) {
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const pid_t pid = StartProgram(args, folder, fd < 0 ? STDERR_FILENO : fd);
  if (fd >= 0) ::close(fd);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return Exited(status);
}

// Watches started engine processes: says the strips done as they come, and stops everything on
// a signal. `step` runs on each turn and returns false once the work is over.
template <typename Step>
void Watch(const FarmJob& job, HeldSignals& signals, Output& out, FarmResult& result, const std::vector<pid_t>& groups,
           Step&& step) {
  std::size_t reported = job.strips.size() - Missing(job).size();
  while (true) {
    pollfd fd{signals.fd(), POLLIN, 0};
    ::poll(&fd, 1, 250);
    while (const auto signal = signals.Pending()) {
      if (result.stop == StopReason::None) {
        result.stop = StopReason::Signal;
        result.signal = *signal;
      }
      for (pid_t group : groups) ::kill(-group, SIGTERM);
    }
    const bool going = step();
    std::size_t done = 0;
    for (const Strip& strip : job.strips) done += fs::exists(StripFile(job.stripsFolder, strip));
    if (done != reported) {
      reported = done;
      out.Say(std::to_string(done) + " of " + std::to_string(job.strips.size()) + " strips done.");
    }
    if (!going) return;
  }
}

void RunLocal(const FarmJob& job, HeldSignals& signals, Output& out, FarmResult& result) {
  const fs::path script = job.stripsFolder / "job.sh";
  if (const auto error = ReplaceFileAtomically(
          script, JobScript("", "exec " + ScriptCommand(job.localArgs, job.stripsFolder.string()), ""))) {
    result.status = 2;
    result.error = "the strips' script cannot be written (" + error.message() + ")";
    return;
  }
  std::map<pid_t, Strip> running;
  std::map<int, int> tries;
  std::vector<pid_t> groups;
  const auto start = [&](const Strip& strip) {
    const int fd = ::open(LogFile(job.stripsFolder, strip).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = StartProgram({"sh", script.string(), std::to_string(strip.index), std::to_string(strip.firstRow),
                                    std::to_string(strip.lastRow)},
                                   job.sceneFolder, fd);
    if (fd >= 0) ::close(fd);
    ++tries[strip.index];
    if (pid > 0) {
      running[pid] = strip;
      groups.push_back(pid);
    }
  };
  for (const Strip& strip : Missing(job)) start(strip);
  Watch(job, signals, out, result, groups, [&] {
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      if (::waitpid(it->first, &status, WNOHANG) != it->first) {
        ++it;
        continue;
      }
      const Strip strip = it->second;
      std::erase(groups, it->first);  // reaped: its number may be another's now
      it = running.erase(it);
      if (result.stop != StopReason::None || StripDone(job.stripsFolder, strip)) continue;
      if (tries[strip.index] < kTries) {
        start(strip);
      } else if (result.error.empty()) {
        result.status = Exited(status) ? Exited(status) : 1;
        result.error = Describe(strip) + " failed twice on this machine (exit status " +
                       std::to_string(Exited(status)) + "): " + LastWords(LogFile(job.stripsFolder, strip));
      }
    }
    return !running.empty();
  });
}

// The scene's folder (as "scene"), the library paths (as "lib0", "lib1", ...) and the job script,
// in one archive for the hosts. The strips' own folder stays out, should it lie in the scene's.
std::error_code Bundle(const FarmJob& job, const std::string& script) {
  const fs::path archive = job.stripsFolder / "scene.tar";
  if (const auto error = ReplaceFileAtomically(job.stripsFolder / "job.sh", script)) return error;
  const fs::path log = job.stripsFolder / "bundle.log";
  const auto add = [&](const char* mode, const fs::path& folder, const std::string& name) {
    std::vector<std::string> args = {
        "tar", mode, archive.string(), "-C", folder.string(), "--transform=s,^\\.," + name + ","};
    std::error_code ec;
    const fs::path inside = fs::relative(job.stripsFolder, folder, ec);
    if (!ec && !inside.empty() && !inside.string().starts_with("..")) args.push_back("--exclude=./" + inside.string());
    args.push_back(".");
    return RunAndWait(args, job.stripsFolder, log) == 0;
  };
  bool packed = add("-cf", job.sceneFolder, "scene");
  for (std::size_t i = 0; i < job.libraries.size() && packed; ++i)
    packed = add("-rf", job.libraries[i], "lib" + std::to_string(i));
  packed = packed && RunAndWait({"tar", "-rf", archive.string(), "-C", job.stripsFolder.string(), "job.sh"},
                                job.stripsFolder, log) == 0;
  return packed ? std::error_code() : std::make_error_code(std::errc::io_error);
}

void RunParallel(const FarmJob& job, HeldSignals& signals, Output& out, FarmResult& result) {
  const std::string script = JobScript("cd scene || exit 2\n", ScriptCommand(job.remoteArgs, ".."),
                                       "status=$?\ncd .. && rm -rf scene lib[0-9]* job.sh\nexit $status\n");
  if (const auto error = Bundle(job, script)) {
    result.status = 2;
    result.error = "the scene's folder cannot be packed for the hosts (" + error.message() + ")";
    return;
  }
  std::string list;
  for (const Strip& strip : Missing(job))
    list +=
        std::to_string(strip.index) + " " + std::to_string(strip.firstRow) + " " + std::to_string(strip.lastRow) + "\n";
  const fs::path joblog = job.stripsFolder / "joblog.txt";
  std::error_code ec;
  fs::remove(joblog, ec);
  if (const auto error = ReplaceFileAtomically(job.stripsFolder / "strips.txt", list)) {
    result.status = 2;
    result.error = "the list of strips cannot be written (" + error.message() + ")";
    return;
  }
  const int fd = ::open((job.stripsFolder / "parallel.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = StartProgram({"parallel",
                                  "--will-cite",
                                  "--sshloginfile",
                                  fs::absolute(job.options.hostsFile, ec).string(),
                                  "--retries",
                                  std::to_string(kTries),
                                  "--joblog",
                                  joblog.string(),
                                  "--workdir",
                                  "...",
                                  "--transferfile",
                                  "scene.tar",
                                  "--return",
                                  "strip-{1}.ppm",
                                  "--return",
                                  "strip-{1}.log",
                                  "--cleanup",
                                  "--colsep",
                                  " ",
                                  "tar -xf scene.tar && sh job.sh {1} {2} {3} > strip-{1}.log 2>&1",
                                  "::::",
                                  "strips.txt"},
                                 job.stripsFolder, fd);
  if (fd >= 0) ::close(fd);
  if (pid < 0) {
    result.status = 127;
    result.error = "GNU parallel could not be started (" + std::string(std::strerror(errno)) +
                   "); install it (Debian: apt-get install parallel)";
    return;
  }
  int status = 0;
  Watch(job, signals, out, result, {pid}, [&] { return ::waitpid(pid, &status, WNOHANG) != pid; });
  fs::remove(job.stripsFolder / "scene.tar", ec);
  if (result.stop != StopReason::None || Exited(status) != 0) {
    // GNU parallel cleans its working folders on the hosts only after jobs that ran to their
    // end; those of a cancelled run are named after this machine and parallel's pid.
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    RunAndWait(
        {"parallel", "--will-cite", "--nonall", "--sshloginfile", fs::absolute(job.options.hostsFile, ec).string(),
         "rm -rf ~/.parallel/tmp/" + ShellQuote(std::string(host) + "-" + std::to_string(pid)) + "-*"},
        job.stripsFolder, job.stripsFolder / "parallel.log");
  }
  if (result.stop != StopReason::None) return;
  // The job log: Seq Host Starttime JobRuntime Send Receive Exitval Signal Command.
  std::ifstream in(joblog);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string seq, host, start, runtime, send, receive, exitval, signal;
    if (!(fields >> seq >> host >> start >> runtime >> send >> receive >> exitval >> signal)) continue;
    std::string command;
    std::getline(fields, command);
    for (const Strip& strip : job.strips)
      if (command.find("sh job.sh " + std::to_string(strip.index) + " ") != std::string::npos && exitval != "0" &&
          !StripDone(job.stripsFolder, strip))
        result.error = Describe(strip) + " failed twice, last on " + host + " (exit status " + exitval +
                       "): " + LastWords(LogFile(job.stripsFolder, strip));
  }
  if (!result.error.empty() || Exited(status) != 0) result.status = Exited(status) ? Exited(status) : 1;
  if (result.status != 0 && result.error.empty())
    result.error = "GNU parallel failed (exit status " + std::to_string(result.status) + "); see " +
                   (job.stripsFolder / "parallel.log").string();
}

void RunSlurm(const FarmJob& job, HeldSignals& signals, Output& out, FarmResult& result) {
  std::string cases = "case \"$SLURM_ARRAY_TASK_ID\" in\n";
  for (const Strip& strip : job.strips)
    cases += std::to_string(strip.index) + ") set -- " + std::to_string(strip.index) + " " +
             std::to_string(strip.firstRow) + " " + std::to_string(strip.lastRow) + " ;;\n";
  cases += "esac\ncd " + ShellQuote(job.sceneFolder.string()) + " || exit 2\n";
  const fs::path script = job.stripsFolder / "job.sh";
  if (const auto error = ReplaceFileAtomically(
          script, JobScript(cases, "exec " + ScriptCommand(job.localArgs, job.stripsFolder.string()), ""))) {
    result.status = 2;
    result.error = "the strips' script cannot be written (" + error.message() + ")";
    return;
  }
  for (int round = 0; round < kTries && result.stop == StopReason::None; ++round) {
    const std::vector<Strip> missing = Missing(job);
    if (missing.empty()) break;
    std::string indices;
    for (const Strip& strip : missing) indices += (indices.empty() ? "" : ",") + std::to_string(strip.index);
    std::vector<std::string> args = {"sbatch",
                                     "--parsable",
                                     "--requeue",
                                     "--array=" + indices,
                                     "--output=" + (job.stripsFolder / "strip-%a.log").string(),
                                     "--job-name=povrun"};
    if (!job.options.partition.empty()) args.push_back("--partition=" + job.options.partition);
    args.push_back(script.string());
    const fs::path submitted = job.stripsFolder / "sbatch.out";
    std::error_code ec;
    fs::remove(submitted, ec);
    const int status = RunAndWait(args, job.stripsFolder, submitted);
    std::string id;
    std::ifstream(submitted) >> id;
    id = id.substr(0, id.find(';'));
    if (status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
      result.status = status == -1 ? 127 : 2;
      result.error = status == -1 ? "sbatch could not be started; is Slurm installed?"
                                  : "sbatch did not take the job array: " + LastWords(submitted);
      return;
    }
    // Submitted, then watched in the queue: sbatch --wait would notice the end seconds later.
    const fs::path queue = job.stripsFolder / "squeue.out";
    bool cancelled = false;
    Watch(job, signals, out, result, {}, [&] {
      if (result.stop != StopReason::None && !cancelled) {
        // The array's tasks run on the cluster: only scancel ends them.
        RunAndWait({"scancel", id}, job.stripsFolder, job.stripsFolder / "scancel.log");
        cancelled = true;
      }
      std::error_code gone;
      fs::remove(queue, gone);
      if (RunAndWait({"squeue", "-h", "-j", id, "-o", "%i"}, job.stripsFolder, queue) != 0) return false;
      std::string task;
      return static_cast<bool>(std::ifstream(queue) >> task);
    });
  }
  if (result.stop != StopReason::None) return;
  for (const Strip& strip : Missing(job)) {
    result.status = 1;
    result.error = Describe(strip) + " failed twice, last on " + HostOf(LogFile(job.stripsFolder, strip)) + ": " +
                   LastWords(LogFile(job.stripsFolder, strip));
    return;
  }
}

}  // namespace

fs::path StripFile(const fs::path& stripsFolder, const Strip& strip) {
  return stripsFolder / ("strip-" + std::to_string(strip.index) + ".ppm");
}

FarmResult RunFarm(const FarmJob& job, HeldSignals& signals, Output& out) {
  FarmResult result;
  std::error_code ec;
  fs::create_directories(job.stripsFolder, ec);
  const std::size_t missing = Missing(job).size();
  out.Say(std::to_string(job.strips.size()) + " strips" +
          (missing < job.strips.size() ? ", " + std::to_string(job.strips.size() - missing) + " of them done already"
                                       : std::string()) +
          ".");
  switch (job.options.engine) {
    case FarmEngine::Local: RunLocal(job, signals, out, result); break;
    case FarmEngine::Parallel: RunParallel(job, signals, out, result); break;
    case FarmEngine::Slurm: RunSlurm(job, signals, out, result); break;
  }
  if (result.stop != StopReason::None && result.status == 0) result.status = 128 + result.signal;
  // Only the strips that are done stay, for a continue: no scripts, logs or lists.
  std::vector<fs::path> done;
  for (const Strip& strip : job.strips)
    if (StripDone(job.stripsFolder, strip)) done.push_back(StripFile(job.stripsFolder, strip));
  for (fs::directory_iterator it(job.stripsFolder, ec), end; !ec && it != end; it.increment(ec))
    if (std::find(done.begin(), done.end(), it->path()) == done.end()) fs::remove_all(it->path(), ec);
  if (done.empty()) fs::remove_all(job.stripsFolder, ec);
  return result;
}

}  // namespace lumari::povrun
