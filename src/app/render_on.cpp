// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/render_on.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include "app/lumari.h"
#include "base/resource.h"
#include "platform/process.h"
#include "platform/profile_dir.h"
#include "platform/profile_file.h"
#include "platform/program_start.h"
#include "res/resources.h"

namespace lumari {

namespace {

namespace fs = std::filesystem;

// The program information file that holds the render settings, read and written in its [Program]
// section.
constexpr std::string_view kPif = "POV.PIF";
constexpr std::string_view kSection = "Program";
// The prefixes of the Parameters words that this dialog reads and writes; every other word is kept
// as the user wrote it.
constexpr std::string_view kFarm = "--farm=";
constexpr std::string_view kHosts = "--hosts=";
constexpr std::string_view kPartition = "--partition=";
// The engine buttons in the order CheckedEngine tries them; the first checked one wins.
constexpr int kEngines[] = {IDC_ON_ALONE, IDC_ON_LOCAL, IDC_ON_SSH, IDC_ON_SLURM};

// The POV.PIF of the settings folder, copied from the one beside Lumari when there is none yet,
// so that its comments and keys come along.
fs::path SettingsPif() {
  // Copy errors are not reported here. The path is returned anyway, and WriteChoice goes on with a
  // file that is still missing, as it does on a first run.
  const fs::path pif = ProfileDirectory() / std::string(kPif);
  std::error_code error;
  if (!fs::exists(pif, error)) {
    fs::create_directories(pif.parent_path(), error);
    fs::copy_file(ExecutableDirectory() / std::string(kPif), pif, error);
  }
  return pif;
}

// Where POV.PIF's parameters say Render! renders, and with what.
struct Choice {
  int engine = IDC_ON_ALONE;
  std::string hosts, partition;
  std::vector<std::string> others;  // the user's own words, kept
};

Choice ReadChoice(std::string_view parameters) {
  Choice choice;
  for (const std::string& word : SplitCommandLine(parameters)) {
    if (word.starts_with(kFarm)) {
      const std::string engine = word.substr(kFarm.size());
      // "parallel" is read as ssh and written back as "--farm=ssh"; an unknown engine is read as
      // alone, and its --farm word is dropped rather than kept.
      choice.engine = engine == "local"                         ? IDC_ON_LOCAL
                      : engine == "ssh" || engine == "parallel" ? IDC_ON_SSH
                      : engine == "slurm"                       ? IDC_ON_SLURM
                                                                : IDC_ON_ALONE;
    } else if (word.starts_with(kHosts)) {
      choice.hosts = word.substr(kHosts.size());
    } else if (word.starts_with(kPartition)) {
      choice.partition = word.substr(kPartition.size());
    } else if (!word.empty()) {
      choice.others.push_back(word);
    }
  }
  // Example: "--farm=slurm --partition=gpu -v" gives Slurm, partition gpu and others ["-v"], and
  // Parameters writes the same line back.
  return choice;
}

std::string Parameters(const Choice& choice) {
  std::string line;
  auto add = [&line](std::string_view word) { line.append(line.empty() ? "" : " ").append(word); };
  switch (choice.engine) {
    case IDC_ON_LOCAL: add("--farm=local"); break;
    case IDC_ON_SSH:
      add("--farm=ssh");
      // The --hosts= word is always written for ssh; WriteChoice refuses an empty hosts field
      // before reaching here.
      add(std::string(kHosts) + choice.hosts);
      break;
    case IDC_ON_SLURM:
      add("--farm=slurm");
      // A Slurm partition is optional: with none, no --partition word is written.
      if (!choice.partition.empty()) add(std::string(kPartition) + choice.partition);
      break;
    default: break;
  }
  for (const std::string& word : choice.others) add(word);
  return line;
}

int CheckedEngine(HWND hDlg) {
  for (int id : kEngines)
    if (SendDlgItemMessage(hDlg, id, BM_GETCHECK, 0, 0)) return id;
  return IDC_ON_ALONE;
}

// The hosts file's controls only for ssh, the partition's only for Slurm.
void EnableForEngine(HWND hDlg) {
  const int engine = CheckedEngine(hDlg);
  for (int id : {IDC_ON_LBL_HOSTS, IDC_ON_HOSTS, IDC_ON_BROWSE, IDC_ON_CHECK, IDC_ON_SAID})
    EnableWindow(GetDlgItem(hDlg, id), engine == IDC_ON_SSH);
  for (int id : {IDC_ON_LBL_PARTITION, IDC_ON_PARTITION}) EnableWindow(GetDlgItem(hDlg, id), engine == IDC_ON_SLURM);
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  // Strips spaces, tabs and carriage returns at both ends, so " host \r" gives "host" and an
  // all-blank text gives an empty string.
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

// One host's check: ssh's words for it, and the name it is listed under.
struct HostCheck {
  std::string name;
  std::vector<std::string> args;  // empty for this machine
};

// A line of the file as GNU parallel reads it: [N/][ssh command and options ][user@]host[:port].
HostCheck ReadHost(std::string line) {
  // A leading count such as "4/" is removed only when everything before the slash is digits, so
  // "a/b" stays whole.
  if (const auto slash = line.find('/');
      slash != std::string::npos && slash > 0 && line.find_first_not_of("0123456789") == slash)
    line.erase(0, slash + 1);
  std::vector<std::string> words = SplitCommandLine(line);
  // An empty line, or ":" alone, stands for this machine, which is checked without ssh.
  if (words.empty() || (words.size() == 1 && words[0] == ":")) return {":", {}};
  std::string host = words.back();
  words.pop_back();
  if (words.empty()) words.push_back("ssh");
  std::vector<std::string> args = words;
  // BatchMode keeps ssh from asking for a password that no one could answer here, and
  // ConnectTimeout bounds an unreachable host to 10 seconds.
  for (const char* option : {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"}) args.emplace_back(option);
  const auto at = host.rfind('@');
  // A trailing ":digits" after any "@" is a port. Example: "4/me@node:2222" gives ssh -o
  // BatchMode=yes -o ConnectTimeout=10 -p 2222 me@node true, listed as "me@node:2222".
  if (const auto colon = host.rfind(':'); colon != std::string::npos && (at == std::string::npos || colon > at) &&
                                          colon + 1 < host.size() &&
                                          host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    args.insert(args.end(), {"-p", host.substr(colon + 1)});
    host.erase(colon);
  }
  // "true" is the remote command: the check only asks whether ssh can log in and run something.
  args.insert(args.end(), {host, "true"});
  return {Trimmed(line), args};
}

// Runs one check to its end, or kills it once `deadline` has passed; what it said, in one line.
std::string RunCheck(const std::vector<std::string>& args, std::chrono::steady_clock::time_point deadline) {
  int pipe[2];
  // A failure to make the pipe is reported in the same one-line form as a check's result.
  if (::pipe2(pipe, O_CLOEXEC) != 0) return "cannot be checked: " + std::generic_category().message(errno);
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ProgramStart start;
  start.args = args;
  // The check runs in its own process group, so a late check is killed together with anything it
  // started.
  start.group = ProgramStart::Group::Own;
  start.input = nothing;
  // Output and errors share one pipe, so ssh's last words can be shown whichever stream they came
  // on.
  start.output = pipe[1];
  start.errors = pipe[1];
  // The parent's write end is closed right after the start, so reading meets end of file once the
  // check and its children have closed theirs.
  const StartedProgram program = StartProgram(start);
  ::close(pipe[1]);
  if (nothing >= 0) ::close(nothing);
  if (program.error) {
    ::close(pipe[0]);
    return "cannot be checked: " + args.front() + ": " + std::generic_category().message(program.error);
  }
  std::string said;
  bool late = false;
  for (char buffer[512];;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{pipe[0], POLLIN, 0};
    // Each wait lasts only as long as is left until the shared deadline; a timeout, or a deadline
    // already passed, kills the check's whole group.
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) {
      late = true;
      ::kill(-program.pid, SIGKILL);
      break;
    }
    const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(program.pid, &status, 0);
  if (late) return "no answer within 20 seconds";
  if (ExitStatusOf(status) == 0) return "reached";
  // ssh's last line says why.
  std::string last;
  // Example: output ending in "Permission denied (publickey)." gives "cannot be reached:
  // Permission denied (publickey)."; no output and exit 255 give "ssh ended with 255".
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);)
    if (!Trimmed(line).empty()) last = Trimmed(line);
  return "cannot be reached: " + (last.empty() ? "ssh ended with " + std::to_string(ExitStatusOf(status)) : last);
}

void SayChecks(HWND hDlg) {
  // The hosts field's text, trimmed, is taken as the path of the hosts file to check.
  const std::string file = GetDlgItemText(hDlg, IDC_ON_HOSTS, 4096);
  std::string shown;
  for (const std::string& line : CheckHosts(Trimmed(file))) shown += line + "\n";
  SetDlgItemText(hDlg, IDC_ON_SAID, shown);
}

void BrowseHosts(HWND hDlg) {
  // Static, so the next Browse starts from the file last picked in this run.
  static char szHostsFile[256] = {};
  constexpr char kFilter[] = "All files (*.*)\0*.*\0";
  OpenFileName ofn;
  ofn.lStructSize = 72;
  ofn.hwndOwner = hDlg;
  ofn.lpstrFilter = {kFilter, sizeof kFilter};
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = szHostsFile;
  ofn.nMaxFile = sizeof szHostsFile;
  ofn.lpstrTitle = "Hosts File";
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (GetOpenFileName(&ofn) == 1) SetDlgItemText(hDlg, IDC_ON_HOSTS, szHostsFile);
}

// Writes the choice into POV.PIF; false, having said why, when it cannot be used or written.
bool WriteChoice(HWND hDlg, Choice choice) {
  // The engine, hosts and partition come from the controls; the user's other words come from the
  // choice read when the dialog opened.
  choice.engine = CheckedEngine(hDlg);
  choice.hosts = Trimmed(GetDlgItemText(hDlg, IDC_ON_HOSTS, 4096));
  choice.partition = Trimmed(GetDlgItemText(hDlg, IDC_ON_PARTITION, 4096));
  auto refuse = [hDlg](const std::string& why) {
    MessageBox(hDlg, why, "Render On", MB_ICONHAND);
    return false;
  };
  std::error_code error;
  // POV.PIF's parameters are split at blanks: a path or a name with one would reach the runner cut.
  if (choice.engine == IDC_ON_SSH) {
    if (choice.hosts.empty()) return refuse("Choose the hosts file of the ssh hosts: Browse... finds it.");
    // The hosts file is stored as an absolute path, so it no longer depends on the current folder.
    choice.hosts = fs::absolute(choice.hosts, error).string();
    if (!fs::is_regular_file(choice.hosts, error))
      return refuse("The hosts file " + choice.hosts + " is not there, or is no file.");
    if (choice.hosts.find_first_of(" \t") != std::string::npos)
      return refuse("The hosts file's path " + choice.hosts +
                    " holds a blank, which POV.PIF cannot pass on. Move the file to a path without one.");
  }
  if (choice.engine == IDC_ON_SLURM && choice.partition.find_first_of(" \t") != std::string::npos)
    return refuse("A partition's name holds no blank: " + choice.partition);

  const fs::path pif = SettingsPif();
  ProfileFileService files;
  const std::unique_ptr<ProfileBatch> batch = files.BeginBatch(pif.string());
  if (const std::error_code read = batch->readError(); read && read != std::errc::no_such_file_or_directory)
    return refuse("The render settings in " + pif.string() + " could not be read: " + read.message() + ".");
  // Program=povrun and Terminal=1 are written only into a file that has no Program key; a Program
  // the user set is kept.
  if (batch->GetPrivateProfileString(kSection, "Program", "", 256, pif.string()).empty()) {
    batch->WritePrivateProfileString(kSection, "Program", "povrun", pif.string());
    batch->WritePrivateProfileString(kSection, "Terminal", "1", pif.string());
  }
  batch->WritePrivateProfileString(kSection, "Parameters", Parameters(choice), pif.string());
  // A failed commit is reported and returns false, and IDOK then leaves the dialog open.
  if (const std::error_code write = batch->Commit())
    return refuse("The render settings could not be saved in " + pif.string() + ": " + write.message() + ".");
  return true;
}

Choice& Current() {
  // Holds the choice read when the dialog last opened, so the user's own words survive into
  // WriteChoice.
  static Choice choice;
  return choice;
}

}  // namespace

std::vector<std::string> CheckHosts(const fs::path& hostsFile) {
  std::ifstream in(hostsFile);
  // An unreadable file gives a single line naming it and the reason.
  if (!in) return {hostsFile.string() + ": cannot be read: " + std::generic_category().message(errno)};
  std::vector<HostCheck> hosts;
  for (std::string line; std::getline(in, line);) {
    std::istringstream parts(line);
    // A line may name several hosts separated by commas. Blank parts and parts starting with "#"
    // are skipped, so "a, b" checks a and b.
    for (std::string part; std::getline(parts, part, ',');) {
      part = Trimmed(part);
      if (!part.empty() && !part.starts_with('#')) hosts.push_back(ReadHost(part));
    }
  }
  if (hosts.empty()) return {hostsFile.string() + " names no host."};
  // Every host at once: an unreachable one takes ConnectTimeout's 10 seconds, not the others'.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<std::string> said;
  for (const HostCheck& host : hosts)
    said.push_back(host.name + ": " + (host.args.empty() ? "this machine" : RunCheck(host.args, deadline)));
  return said;
}

void AddRenderOnItem(HWND hDlg) { AppendMenu(GetSystemMenu(hDlg, false), MF_STRING, IDM_RENDERON, "&Render On..."); }

LRESULT RENDERONDLGPROC(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLOR: return GreyControls(wParam, HIWORD(lParam));
    case WM_INITDIALOG: {
      // The choice is read from the settings folder without copying POV.PIF there. With no file,
      // Parameters is empty and the choice is alone.
      const fs::path pif = ProfileDirectory() / std::string(kPif);
      ProfileFileService files;
      Current() = ReadChoice(files.GetPrivateProfileString(kSection, "Parameters", "", 4096, pif.string()));
      SendDlgItemMessage(hDlg, Current().engine, BM_SETCHECK, 1, 0);
      SetDlgItemText(hDlg, IDC_ON_HOSTS, Current().hosts);
      SetDlgItemText(hDlg, IDC_ON_PARTITION, Current().partition);
      EnableForEngine(hDlg);
      return 1;
    }
    case WM_COMMAND:
      switch (wParam) {
        case IDC_ON_ALONE:
        case IDC_ON_LOCAL:
        case IDC_ON_SSH:
        case IDC_ON_SLURM: EnableForEngine(hDlg); return 1;
        case IDC_ON_BROWSE: BrowseHosts(hDlg); return 1;
        case IDC_ON_CHECK: SayChecks(hDlg); return 1;
        case IDOK:
          // OK ends the dialog only when the choice was written; otherwise a box has said why, and
          // the user can correct the choice.
          if (WriteChoice(hDlg, Current())) EndDialog(hDlg, IDOK);
          return 1;
        case IDCANCEL: EndDialog(hDlg, IDCANCEL); return 1;
        default: return 0;
      }
    default: return 0;
  }
}

}  // namespace lumari
