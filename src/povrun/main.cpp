// SPDX-License-Identifier: GPL-3.0-or-later
// povrun: renders a POV-Ray 1.0/2.0 command line with the installed POV-Ray 3.7.
// POV.PIF names it; it takes the words of the line that Lumari composed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/profile_dir.h"
#include "platform/profile_file.h"
#include "povrun/exit_status.h"
#include "povrun/farm.h"
#include "povrun/farm_run.h"
#include "povrun/formats.h"
#include "povrun/plan.h"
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

bool WritableFolder(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

// Without +O the image takes the scene's name, beside the scene when that folder may be
// written, else in the current folder.
fs::path DefaultOutput(const fs::path& scene, Format format) {
  std::error_code ec;
  const fs::path dir = WritableFolder(scene.parent_path()) ? scene.parent_path() : fs::current_path(ec);
  return dir / (scene.stem().string() + ExtensionFor(format));
}

// Files that hold what a user wrote by hand: never replaced by an image.
bool LooksWrittenByHand(const fs::path& file) {
  const std::string extension = file.extension().string();
  for (const char* handWritten : {".pov", ".inc", ".ini", ".def"})
    if (EqualCaseBlind(extension, handWritten)) return true;
  return false;
}

// Why the image may not go into `file`; empty when it may.
std::string CannotWrite(const fs::path& file, const fs::path& scene) {
  std::error_code ec;
  const fs::path folder = file.parent_path();
  if (!fs::is_directory(folder, ec)) return "the folder " + folder.string() + " does not exist";
  if (::access(folder.c_str(), W_OK) != 0)
    return "the image cannot be written into " + folder.string() + " (" + std::strerror(errno) + ")";
  const auto status = fs::status(file, ec);
  if (!fs::exists(status)) return {};
  if (fs::is_directory(status)) return file.string() + " is a folder";
  if (fs::equivalent(file, scene, ec)) return "the output " + file.string() + " is the scene file itself";
  if (LooksWrittenByHand(file))
    return file.string() +
           " already exists and is a scene, include, settings or defaults file (choose another output name)";
  if (::access(file.c_str(), W_OK) != 0)
    return "the image cannot be written to " + file.string() + " (" + std::strerror(errno) + ")";
  return {};
}

std::error_code WriteImageFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  return ReplaceFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Writes the formats of the 16-bit image that POV-Ray rendered; the error of the first file that
// failed.
std::error_code WriteOutputs(const Translation& t, const Image& image, const std::vector<fs::path>& files) {
  const int first = std::clamp(t.startRow.value_or(1) - 1, 0, image.height - 1);
  const int last = std::clamp(t.endRow.value_or(image.height) - 1, first, image.height - 1);
  switch (t.format) {
    case Format::Targa: return WriteImageFile(files[0], TargaFile(image));
    case Format::Dump: return WriteImageFile(files[0], DumpFile(image, first, last));
    case Format::Raw: {
      const RawPlanes planes = RawFiles(image, first, last);
      for (std::size_t i = 0; i < 3; ++i)
        if (const auto error = WriteImageFile(files[i], i == 0 ? planes.red : i == 1 ? planes.green : planes.blue))
          return error;
      return {};
    }
    case Format::None: return {};
  }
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

// Says how a render that did not finish ended, keeping what a continue needs; its status.
int ReportUnfinished(const SessionResult& result, const Plan& plan, const ContinueStore& continues, Output& out) {
  if (result.stop != StopReason::None) {
    const bool kept = continues.Keep(plan.state);
    const std::string how = result.stop == StopReason::Key ? "a key" : SignalName(result.signal);
    out.Say("the render was stopped by " + how + RowsDone(result.progress) + "; no image was written. " +
            (kept ? "Tick \"Continue an aborted partial image\" (+C) and render again to finish it."
                  : "POV-Ray kept nothing to continue from."));
    return result.stop == StopReason::Signal ? ExitStatusForSignal(result.signal) : result.status;
  }
  out.Say("POV-Ray failed (exit status " + std::to_string(result.status) +
          "); no image was written. The messages above say why; they are also in " + out.logPath().string() + ".");
  return result.status;
}

std::optional<Image> ReadImage(const fs::path& file) {
  const auto ppm = ReadWholeFile(file);
  return ppm ? ReadPpm16(std::span(reinterpret_cast<const std::uint8_t*>(ppm->data()), ppm->size())) : std::nullopt;
}

// Writes the formats the line asks for from the image POV-Ray rendered; the runner's status.
int WriteImage(const Translation& t, const std::optional<Image>& image, const Plan& plan, const PlanFacts& facts,
               Output& out) {
  if (t.format == Format::None) {
    out.Say("done; no image file was asked for.");
    return 0;
  }
  if (!image) {
    out.Say("POV-Ray wrote no readable image; nothing was written.");
    return kExitBadLine;
  }
  if (const auto error = WriteOutputs(t, *image, plan.files)) {
    out.Say("the image could not be written to " + facts.output.string() + " (" + error.message() + ").");
    return kExitBadLine;
  }
  std::string where;
  for (const fs::path& file : plan.files) where += (where.empty() ? "" : ", ") + file.string();
  out.Say("done; the image is in " + where + ".");
  return 0;
}

// One image on many machines: its strips rendered on the engine the user chose, then put
// together; the runner's status.
int RunOnFarm(const FarmOptions& options, const Translation& t, const Plan& plan, const PlanFacts& facts,
              HeldSignals& signals, Output& out) {
  // 3.7 renders 600 rows when the line names no height.
  const int height = t.height.value_or(600);
  const int first = std::clamp(t.startRow.value_or(1), 1, height);
  const int last = std::clamp(t.endRow.value_or(height), first, height);
  FarmJob job;
  job.options = options;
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
  if (count == 0) count = ChooseStrips(job, height, signals, out);
  job.strips = SplitIntoStrips(first, last, count);
  job.libraries = facts.libraries;
  // A host of GNU parallel renders in its copy of the scene's folder, the library paths beside it.
  PlanFacts remote = facts;
  remote.povray = "povray";
  remote.scene = fs::path(".") / facts.scene.filename();
  remote.workFolder = "..";
  remote.haveDisplay = false;
  remote.libraries.clear();
  for (std::size_t i = 0; i < facts.libraries.size(); ++i) remote.libraries.push_back("../lib" + std::to_string(i));
  job.remoteArgs = PlanRender(t, remote).args;
  job.key = StripsKey(ContinueKey(t, facts), static_cast<int>(job.strips.size()));
  job.fresh = !t.continueImage;
  job.abortWithKey = t.abortWithKey;

  const FarmResult result = RunFarm(job, signals, out);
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
  std::vector<std::optional<Image>> images;
  for (const Strip& strip : job.strips) images.push_back(ReadImage(StripFile(job.stripsFolder, strip)));
  const int written = WriteImage(t, AssembleStrips(job.strips, images), plan, facts, out);
  if (written == 0) ForgetStrips(job.stripsFolder);
  return written;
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
  PlanFacts& facts = std::get<PlanFacts>(gathered);

  WorkFolder::RemoveAbandoned();
  const WorkFolder work;
  if (work.path().empty())
    return refuse({"no folder for the render could be made in " + WorkFolder::Parent().string() + "."});
  facts.workFolder = work.path();
  const ContinueStore continues(CacheHome() / "lumari" / "continue" / ContinueKey(t, facts));
  facts.stateToContinue = t.continueImage && continues.Restore(work.path() / "image.pov-state");

  const Plan plan = PlanRender(t, facts);
  if (!plan.error.empty()) return refuse({plan.error + "."});
  for (const std::string& note : plan.notes) out.Say(note);
  if (const auto signal = signals.Pending()) {
    out.Say("stopped by " + SignalName(*signal) + " before POV-Ray started; nothing was written.");
    return ExitStatusForSignal(*signal);
  }

  if (options.farm) return RunOnFarm(*options.farm, t, plan, facts, signals, out);
  std::string started = "starting";
  for (const std::string& a : plan.args) started += " " + a;
  out.Say(started);
  const SessionResult result = RunPovray({plan.args, facts.scene.parent_path(), t.abortWithKey}, signals, out);
  if (!result.startError.empty())
    return refuse({"POV-Ray could not be started (" + result.startError + ").", kExitCannotStart});
  // A stop that came as POV-Ray finished leaves a whole image: it is written, and the status says
  // that the runner was told to end.
  if (result.status != 0) return ReportUnfinished(result, plan, continues, out);
  continues.Forget();
  const int written = WriteImage(t, ReadImage(plan.rendered), plan, facts, out);
  return written == 0 && result.stop == StopReason::Signal ? ExitStatusForSignal(result.signal) : written;
}

}  // namespace

int main(int argc, char** argv) {
  HeldSignals signals;
  Output out(CacheHome() / "lumari");
  return Run(std::vector<std::string>(argv + 1, argv + argc), signals, out);
}
