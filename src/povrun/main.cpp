// SPDX-License-Identifier: GPL-3.0-or-later
// povrun: renders a POV-Ray 1.0/2.0 command line with the installed POV-Ray 3.7.
// POV.PIF names it; it takes the words of the line that Lumari composed.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile_dir.h"
#include "platform/profile_file.h"
#include "povrun/bundle.h"
#include "povrun/engine.h"
#include "povrun/farm.h"
#include "povrun/farm_run.h"
#include "povrun/formats.h"
#include "povrun/plan.h"
#include "povrun/refusals.h"
#include "povrun/render_lock.h"
#include "povrun/session.h"
#include "povrun/translate.h"
#include "povrun/work_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace lumari;
using namespace lumari::povrun;

// A line that cannot be rendered: said, and the runner's status.
struct Refusal {
  std::string why;
  int status = kExitBadLine;
};

// Why `path` may not be run, or empty when it may.
std::string NotRunnable(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "it is not a file";
  if (::access(path.c_str(), X_OK) != 0) return std::strerror(errno);
  return {};
}

// LUMARI_POVRAY names the renderer; otherwise "povray" on PATH.
std::variant<fs::path, Refusal> FindPovray() {
  if (const char* named = std::getenv("LUMARI_POVRAY"); named && *named) {
    if (const std::string why = NotRunnable(named); !why.empty())
      return Refusal{"LUMARI_POVRAY names " + std::string(named) + ", which cannot be run (" + why + ").",
                     kExitCannotStart};
    return fs::path(named);
  }
  for (const fs::path& dir : SearchPath())
    if (NotRunnable(dir / "povray").empty()) return dir / "povray";
  return Refusal{"POV-Ray was not found. Install it (Debian: apt-get install povray) or name it in LUMARI_POVRAY.",
                 kExitCannotStart};
}

// POVRAY.DEF from the current folder, else from the settings folder; empty when there is none.
std::pair<std::string, fs::path> ReadDefaults() {
  std::error_code ec;
  for (const fs::path& dir : {fs::current_path(ec), ProfileDirectory()})
    for (const char* name : {"POVRAY.DEF", "povray.def"})
      if (auto text = ReadWholeFile(dir / name)) return {*text, dir / name};
  return {};
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "Ctrl+C (SIGINT)";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP (the terminal closed)";
    default: return "signal " + std::to_string(signal);
  }
}

std::string RowsDone(const Progress& progress) {
  if (progress.rows <= 0) return "";
  return " after " + std::to_string(progress.RowsDone()) + " of " + std::to_string(progress.rows) + " rows";
}

// The log's heading for one run: when, and the words as the runner was given them.
void SayWhatWasAsked(const std::vector<std::string>& words, Output& out) {
  std::string said = "povrun";
  for (const std::string& w : words) said += " " + w;
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  out.Write(std::string("=== ") + stamp + " " + said + "\n");
}

// The line as the user wrote it, after the switches of POVRAY.DEF.
Translation ReadLine(const std::vector<std::string>& words, Output& out) {
  const auto [defaultsText, defaultsFile] = ReadDefaults();
  std::vector<std::string> switches = DefaultSwitches(defaultsText);
  if (!defaultsFile.empty()) out.Say("options from " + defaultsFile.string() + " come first.");
  for (std::string& s : JoinWords(words)) switches.push_back(std::move(s));
  return Translate(switches);
}

// The size 3.7 renders when the line names no width or no height: what its povray.ini files
// say, read by 3.7 itself in the folder it renders in, from the line it prints before parsing.
std::variant<Size, Refusal> SizeOf(const Translation& t, const fs::path& povray, const fs::path& sceneFolder,
                                   const fs::path& workFolder) {
  if (t.width && t.height) return Size{*t.width, *t.height};
  const fs::path empty = workFolder / "size.pov";
  std::ofstream(empty) << "\n";
  std::vector<std::string> args = {povray.string(), "+I\"" + empty.string() + "\"", "-F", "-D", "+V"};
  if (t.width) args.push_back("+W" + std::to_string(*t.width));
  if (t.height) args.push_back("+H" + std::to_string(*t.height));
  const auto line = FirstLineWith(args, sceneFolder, "Image resolution", 20);
  std::error_code ec;
  fs::remove(empty, ec);
  Size size;
  const auto at = line ? line->find("Image resolution") : std::string::npos;
  if (at == std::string::npos ||
      std::sscanf(line->c_str() + at, "Image resolution%*[.]%d by %d", &size.width, &size.height) != 2 ||
      size.width < 1 || size.height < 1 || size.width > kMaxImageSide || size.height > kMaxImageSide)
    return Refusal{"the line names no " + std::string(t.width ? "height (+H)" : "width (+W)") +
                   ", and POV-Ray 3.7 did not say which it renders instead; give +W and +H."};
  return size;
}

// What the plan needs to know of the files and the programs, or why there is nothing to render.
std::variant<PlanFacts, Refusal> GatherFacts(const Translation& t) {
  if (!t.error.empty()) return Refusal{t.error + "."};
  if (t.input.empty()) return Refusal{"no scene file was given (+I)."};
  std::error_code ec;
  const fs::path scene = fs::absolute(t.input, ec);
  const auto sceneStatus = fs::status(scene, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return Refusal{"the scene file " + scene.string() + " cannot be reached (" + ec.message() + ")."};
  if (!fs::is_regular_file(sceneStatus)) return Refusal{"the scene file " + scene.string() + " does not exist."};
  const auto povray = FindPovray();
  if (const auto* refusal = std::get_if<Refusal>(&povray)) return *refusal;

  PlanFacts facts;
  facts.scene = scene;
  facts.output = t.output.empty() ? DefaultOutput(scene, t.format) : fs::absolute(t.output, ec);
  for (const std::string& library : t.libraryPaths) facts.libraries.push_back(fs::absolute(library, ec));
  facts.povray = std::get<fs::path>(povray);
  facts.haveDisplay = HaveDisplay();
  for (const fs::path& file : OutputFiles(facts.output, t.format))
    if (const std::string why = CannotWrite(file, scene); !why.empty()) return Refusal{why + "; nothing was written."};
  return facts;
}

// What ended a POV-Ray that failed, when a signal did.
std::string EndedBy(int status) {
  if (status <= kExitSignalBase) return "";
  const int signal = status - kExitSignalBase;
  if (signal == SIGXFSZ) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    return "POV-Ray was ended by SIGXFSZ: a file it wrote grew past the limit on the size of files (ulimit -f, " +
           (limit.rlim_cur == RLIM_INFINITY ? std::string("none now") : ByteCount(limit.rlim_cur)) +
           "). Raise the limit or render a smaller image";
  }
  return std::string("POV-Ray was ended by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// Says how a render that did not finish ended, keeping what a continue needs; its status.
int ReportUnfinished(const SessionResult& result, const Plan& plan, const ContinueStore& continues, Output& out) {
  if (result.stop != StopReason::None) {
    const bool kept = continues.Keep(plan.state, result.progress.pixelsBefore + result.progress.pixelsDone);
    const std::string how = result.stop == StopReason::Key ? "a key" : SignalName(result.signal);
    out.Say("the render was stopped by " + how + RowsDone(result.progress) + "; no image was written. " +
            (kept ? "Tick \"Continue an aborted partial image\" (+C) and render again to finish it."
                  : "POV-Ray kept nothing to continue from."));
    return result.stop == StopReason::Signal ? ExitStatusForSignal(result.signal) : kExitStoppedByKey;
  }
  if (const std::string signal = EndedBy(result.status); !signal.empty()) {
    out.Say(signal + "; no image was written.");
    return result.status;
  }
  out.Say("POV-Ray failed (exit status " + std::to_string(result.status) +
          "); no image was written. The messages above say why; they are also in " + out.logPath().string() + ".");
  return result.status;
}

// Writes the files the line asks for from the rows POV-Ray rendered, and reads them back; the
// runner's status.
int WriteImage(const Translation& t, const std::vector<RenderedRows::Part>& parts, const Plan& plan,
               const PlanFacts& facts, Output& out) {
  if (t.format == Format::None) {
    out.Say("done; no image file was asked for.");
    return 0;
  }
  RenderedRows rows;
  if (const std::string why = rows.Open(parts, facts.size); !why.empty()) {
    out.Say("POV-Ray wrote no whole image (" + why + "); nothing was written.");
    return kExitBadLine;
  }
  if (const std::string why =
          WriteImageFiles(rows, t.format, facts.size, plan.asked, plan.files, facts.workFolder / kTemporariesRecord);
      !why.empty()) {
    out.Say(why + ".");
    return kExitBadLine;
  }
  std::string where;
  for (const fs::path& file : plan.files) where += (where.empty() ? "" : ", ") + file.string();
  out.Say("done; the image is in " + where + ".");
  return 0;
}

// A stop that came once every row was rendered, while the image was put together, leaves the image
// whole: said as such, and the status says that the runner was told to end.
int StatusAfterWriting(int written, StopWatch& watch, Output& out) {
  watch.Wait(0);
  if (written != 0 || watch.reason() != StopReason::Signal) return written;
  out.Say(SignalName(watch.signal()) +
          " came once every row was rendered; the image was written whole all the same, as said above.");
  return ExitStatusForSignal(watch.signal());
}

// A stop that came before any strip started: said, and the runner's status.
int SayStoppedBeforeStrips(const StopWatch& watch, Output& out) {
  const bool key = watch.reason() == StopReason::Key;
  out.Say("the render was stopped by " + (key ? std::string("a key") : SignalName(watch.signal())) +
          " before any strip started; nothing was written.");
  return key ? kExitStoppedByKey : ExitStatusForSignal(watch.signal());
}

// One image on many machines: its strips rendered on the engine the user chose, then put
// together; the runner's status.
int RunOnFarm(const FarmOptions& options, const Translation& t, const Plan& plan, const PlanFacts& facts,
              StopWatch& watch, Output& out) {
  // The rows a single render of the line would render, checked as it checks them.
  const auto planned = PlanStrips(t, facts.size, 1);
  if (const auto* why = std::get_if<std::string>(&planned)) {
    out.Say("cannot render: " + *why + ".");
    return kExitBadLine;
  }
  const int first = std::get<std::vector<Strip>>(planned).front().firstRow;
  const int last = std::get<std::vector<Strip>>(planned).back().lastRow;
  FarmJob job;
  job.options = options;
  job.size = facts.size;
  job.localArgs = plan.args;
  job.sceneFolder = facts.scene.parent_path();
  // On a cluster the strips lie beside the output, on the file system every node sees; here they
  // are kept under the cache, where a continue finds them.
  job.stripsFolder = options.engine == FarmEngine::Slurm
                         ? fs::path(facts.output.string() + ".strips")
                         : CacheHome() / "lumari" / "continue" / (ContinueKey(t, facts) + "-strips");
  // A continue takes up the strips of the stopped render, as many as it had.
  int count = options.strips;
  if (count == 0 && t.continueImage) count = KeptStripCount(job.stripsFolder, ContinueKey(t, facts)).value_or(0);
  job.strips = SplitIntoStrips(first, last, 1);
  job.libraries = facts.libraries;
  // The hosts log in while the scene is traced and sampled here.
  const std::unique_ptr<Engine> engine = MakeEngine(job);
  engine->Begin();
  std::optional<double> startSeconds;
  if (options.engine == FarmEngine::Ssh) {
    // Only what the scene reads leaves this machine, found by watching POV-Ray parse it here.
    const SceneFiles read = TraceSceneFiles(SampleArguments(plan.args, kTinyScale), job.sceneFolder, job.libraries,
                                            facts.workFolder / "opened.txt", watch);
    if (watch.stopped()) return SayStoppedBeforeStrips(watch, out);
    if (!read.error.empty()) {
      out.Say("cannot render: " + read.error + "; nothing was started.");
      return kExitCannotStart;
    }
    job.sceneFiles = read.files;
    startSeconds = read.seconds;
    // While the hosts still log in; a continue compares them with those the kept strips saw.
    job.hashed = HashFiles(job.sceneFiles, job.sceneFolder, watch);
    if (watch.stopped()) return SayStoppedBeforeStrips(watch, out);
    if (!job.hashed.error.empty()) {
      out.Say("cannot render: " + job.hashed.error + "; nothing was started.");
      return job.hashed.status;
    }
    std::string names;
    for (const BundleFile& file : read.files) names += (names.empty() ? "" : ", ") + file.name;
    out.Say("the hosts get what the scene reads: " + CountAndBytes(read.files.size(), read.bytes) + " (" + names +
            ").");
    std::string hidden;
    for (const std::string& file : read.hidden)
      if (file.find("/.povray/") == std::string::npos) hidden += (hidden.empty() ? "" : ", ") + file;
    if (!hidden.empty()) out.Say("hidden files are never sent, and the scene reads " + hidden + ".");
  }
  if (count == 0) count = ChooseStrips(job, facts.size.height, startSeconds, watch, out);
  if (watch.stopped()) return SayStoppedBeforeStrips(watch, out);
  job.strips = SplitIntoStrips(first, last, count);
  // A host over ssh renders in its copy of the scene's folder, the library paths beside it.
  PlanFacts remote = facts;
  remote.povray = "povray";
  remote.scene = fs::path(".") / facts.scene.filename();
  remote.workFolder = "..";
  remote.haveDisplay = false;
  remote.libraries.clear();
  for (std::size_t i = 0; i < facts.libraries.size(); ++i) remote.libraries.push_back("../lib" + std::to_string(i));
  const Plan remotePlan = PlanRender(t, remote);
  job.remoteArgs = remotePlan.args;
  // The names in the work folder that lead to other paths exist on this machine only.
  if ((options.engine == FarmEngine::Slurm && !plan.links.empty()) ||
      (options.engine == FarmEngine::Ssh && !remotePlan.links.empty())) {
    out.Say("cannot render: POV-Ray 3.7 reads characters of a path wrongly (" + facts.scene.string() +
            "), and other machines cannot be led around them; use plain ASCII names.");
    return kExitBadLine;
  }
  job.key = StripsKey(ContinueKey(t, facts), static_cast<int>(job.strips.size()));
  job.fresh = !t.continueImage;

  const FarmResult result = RunFarm(job, *engine, watch, out);
  for (const std::string& note : result.notes) out.Say(note);
  if (result.stop != StopReason::None) {
    const std::string how = result.stop == StopReason::Key ? "a key" : SignalName(result.signal);
    out.Say("the render was stopped by " + how + "; no image was written. " +
            (result.stripsDone > 0
                 ? std::to_string(result.stripsDone) + " of " + std::to_string(job.strips.size()) +
                       " strips are done and kept: render again with \"Continue an aborted partial image\" (+C) to "
                       "render only the others."
                 : std::string("No strip was finished, so nothing was kept; a continue starts from the beginning.")));
    return result.status;
  }
  if (result.status != 0) {
    out.Say("cannot finish the image: " + result.error + ". No image was written.");
    return result.status;
  }
  std::vector<RenderedRows::Part> parts;
  for (const Strip& strip : job.strips)
    parts.push_back({StripImage(job.stripsFolder, strip), strip.firstRow, strip.lastRow});
  const int written = WriteImage(t, parts, plan, facts, out);
  if (written == 0) ForgetStrips(job.stripsFolder);
  return StatusAfterWriting(written, watch, out);
}

constexpr std::string_view kUsage =
    "Usage: povrun [--farm=local|ssh|slurm [--strips=N] [--hosts=FILE] [--partition=NAME]] SWITCHES...\n"
    "Renders a POV-Ray 1.0/2.0 command line with the installed POV-Ray 3.7, for example\n"
    "  povrun +Iscene.pov +Oimage.tga +W640 +H480 +A0.3\n"
    "Without a format switch it writes TARGA; +FD writes the dump format, +FR the raw files, -F none.\n"
    "Exit status: POV-Ray's; 2 when the line cannot be rendered, 127 when POV-Ray cannot be run,\n"
    "128 + the signal that stopped the render.\n";

// The render itself, once the line was found sound; the runner's status.
int Render(const RunnerOptions& options, const Translation& t, PlanFacts& facts, HeldSignals& signals, Output& out) {
  const auto refuse = [&](const Refusal& r) {
    out.Say("cannot render: " + r.why);
    return r.status;
  };
  const RenderLock lock(CacheHome() / "lumari" / "locks", facts.output);
  if (!lock.refusal().empty()) return refuse({lock.refusal() + "."});
  WorkFolder::RemoveAbandoned();
  const WorkFolder work;
  if (work.path().empty())
    return refuse({"no folder for the render could be made in " + WorkFolder::Parent().string() + " (" +
                   std::strerror(errno) + ")."});
  facts.workFolder = work.path();
  const auto size = SizeOf(t, facts.povray, facts.scene.parent_path(), work.path());
  if (const auto* refusal = std::get_if<Refusal>(&size)) return refuse(*refusal);
  facts.size = std::get<Size>(size);
  const ContinueStore continues(CacheHome() / "lumari" / "continue" / ContinueKey(t, facts));
  const auto before = t.continueImage ? continues.Restore(work.path() / "image.pov-state") : std::nullopt;
  facts.stateToContinue = before.has_value();

  facts.strips = options.farm.has_value();
  const Plan plan = PlanRender(t, facts);
  if (!plan.error.empty()) return refuse({plan.error + "."});
  // POV-Rays that run at once: one a strip on this machine; on the other engines each host or
  // node runs one at least, which needs what one render does here (a host's own room is not asked).
  const int renders = options.farm && options.farm->engine == FarmEngine::Local ? RendersAtOnceHere(*options.farm) : 1;
  if (const std::string why =
          CheckRoom(facts.size, renders, work.path(), plan.files, Encoder(t.format, facts.size, plan.asked).Lengths());
      !why.empty())
    return refuse({why + "; nothing was started."});
  for (const auto& [link, target] : plan.links) {
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    if (ec) return refuse({"POV-Ray cannot be led to " + target.string() + " (" + ec.message() + ")."});
  }
  for (const std::string& note : plan.notes) out.Say(note);
  if (const auto signal = signals.Pending()) {
    out.Say("stopped by " + SignalName(*signal) + " before POV-Ray started; nothing was written.");
    return ExitStatusForSignal(*signal);
  }

  StopWatch watch(signals, t.abortWithKey);
  if (options.farm) return RunOnFarm(*options.farm, t, plan, facts, watch, out);
  std::string started = "starting";
  for (const std::string& a : plan.args) started += " " + a;
  out.Say(started);
  const SessionResult result =
      RunPovray({plan.args, facts.scene.parent_path(), before.value_or(0), [&](pid_t pid) { work.RecordPovray(pid); }},
                watch, out);
  if (result.pid > 0) RemovePovrayBuffer(result.pid);
  if (!result.startError.empty())
    return refuse({"POV-Ray could not be started (" + result.startError + ").", kExitCannotStart});
  // A stop that came as POV-Ray finished leaves a whole image: it is written, and the status says
  // that the runner was told to end.
  const Progress& progress = result.progress;
  const bool everyRowDone = progress.pixelsTotal > 0 &&
                            progress.pixelsBefore + progress.pixelsDone >= progress.pixelsTotal &&
                            RenderedIsWhole(plan.renderedFile);
  if (result.status != 0 && !(result.stop != StopReason::None && everyRowDone))
    return ReportUnfinished(result, plan, continues, out);
  continues.Forget();
  return StatusAfterWriting(WriteImage(t, {{plan.renderedFile, 1, facts.size.height}}, plan, facts, out), watch, out);
}

int Run(const std::vector<std::string>& words, HeldSignals& signals, Output& out) {
  const auto refuse = [&](const Refusal& r) {
    out.Say("cannot render: " + r.why);
    return r.status;
  };
  SayWhatWasAsked(words, out);
  const RunnerOptions options = ReadRunnerOptions(words);
  const Translation t = ReadLine(options.switches, out);
  if (!options.error.empty()) return refuse({options.error + "."});
  if (options.farm && t.format == Format::None)
    return refuse({"--farm puts strips of an image together; -F asks for no image."});
  auto gathered = GatherFacts(t);
  if (const auto* refusal = std::get_if<Refusal>(&gathered)) return refuse(*refusal);
  return Render(options, t, std::get<PlanFacts>(gathered), signals, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") return WriteAll(STDOUT_FILENO, kUsage) ? 0 : 1;
  HeldSignals signals;
  Output out(CacheHome() / "lumari");
  return Run(std::vector<std::string>(argv + 1, argv + argc), signals, out);
}
