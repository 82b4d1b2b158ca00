// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/option_sets.h"

#include <filesystem>
#include <string>

#include "app/dialog_form.h"
#include "platform/profile_dir.h"
#include "platform/profile_file.h"
#include "settings/settings.h"

namespace lumari {

namespace {

namespace fs = std::filesystem;

// Same layout as the pickers' filters: description and pattern pairs, closed by an empty string.
constexpr char kSetFilter[] = "Option sets (*.ini)\0*.ini\0Other files (*.*)\0*.*\0";
// The 16-bit request size by which the file dialog service knows the record, as in the scene and
// image pickers.
constexpr std::uint32_t kOpenFileNameSize = 72;

// The set last opened or saved in this run: the start name of the next pick.
char szOptionSet[256] = {};

// The sets installed with Lumari, beside the program's private folder: where the first pick starts.
std::string InstalledSets() {
  // LUMARI_SETS_FROM_PROGRAM is resolved against the program's folder and normalised; a missing
  // folder gives an empty string.
  const fs::path folder = (ExecutableDirectory() / LUMARI_SETS_FROM_PROGRAM).lexically_normal();
  std::error_code error;
  return fs::is_directory(folder, error) ? folder.string() : std::string();
}

bool PickSet(HWND hDlg, bool saving) {
  // Looked up once, on the first pick of the run.
  static const std::string installed = InstalledSets();
  OpenFileName ofn;
  ofn.lStructSize = kOpenFileNameSize;
  ofn.hwndOwner = hDlg;
  ofn.lpstrFilter = {kSetFilter, sizeof kSetFilter};
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = szOptionSet;
  ofn.nMaxFile = sizeof szOptionSet;
  // The installed sets are offered only for the first Open of a run. Once szOptionSet holds a
  // path, that path sets the start, and Save As never starts in the installed folder.
  ofn.lpstrInitialDir = szOptionSet[0] == '\0' && !installed.empty() && !saving ? installed.c_str() : nullptr;
  ofn.lpstrTitle = saving ? "Save Options As" : "Open Options";
  // Saving asks before overwriting a file; opening requires that the file exists.
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (saving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  ofn.lpstrDefExt = "ini";
  const int picked = saving ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
  if (picked == 1) return true;
  // Error 0 is a cancel, which stays silent.
  if (const std::uint32_t error = CommDlgExtendedError(); error != 0)
    MessageBox(hDlg,
               "The file could not be chosen: the path is longer than " + std::to_string(sizeof szOptionSet - 1) +
                   " bytes, or the dialog failed (error " + std::to_string(error) + ").",
               "Lumari", MB_ICONHAND);
  return false;
}

}  // namespace

void AddOptionSetItems(HWND hDlg) {
  HMENU menu = GetSystemMenu(hDlg, false);
  AppendMenu(menu, MF_SEPARATOR, 0, {});
  AppendMenu(menu, MF_STRING, IDM_OPENOPTIONS, "&Open Options...");
  AppendMenu(menu, MF_STRING, IDM_SAVEOPTIONSAS, "Save Options &As...");
}

bool OpenOptionSet(HWND hDlg, std::string_view path) {
  // A name without a folder is one in the current folder, not a settings file of Lumari's own.
  std::error_code absolute;
  const std::string file = fs::absolute(fs::path(path), absolute).string();
  ProfileFileService files;
  const std::unique_ptr<ProfileBatch> set = files.BeginBatch(file);
  std::string reason;
  // A read error is reported before the content is checked, and a readable file without Lumari's
  // keys is refused as well; in both cases the form is left untouched.
  if (const std::error_code error = set->readError())
    reason = error.message();
  else if (!HoldsOptions(*set, file))
    reason = "it holds no option of Lumari's (no [Lumari] section with its keys)";
  if (!reason.empty()) {
    MessageBox(hDlg, "The option set " + file + " could not be read: " + reason + ".\n\nThe window keeps its options.",
               "Lumari", MB_ICONHAND);
    return false;
  }
  DialogForm form(hDlg);
  ApplyOptionSet(form, *set, file);
  return true;
}

void OpenOptions(HWND hDlg) {
  // The picked path, left in szOptionSet, is opened just as a set given on the command line is.
  if (PickSet(hDlg, false)) OpenOptionSet(hDlg, szOptionSet);
}

void SaveOptionsAs(HWND hDlg) {
  if (!PickSet(hDlg, true)) return;
  ProfileFileService files;
  // The options are written to the picked path, not to LUMARI.INI, and a failure is reported with
  // that path.
  if (const std::error_code error = SaveSettingsFile(DialogForm(hDlg), files, szOptionSet))
    MessageBox(hDlg, std::string("The options could not be saved in ") + szOptionSet + ": " + error.message() + ".",
               "Lumari", MB_ICONHAND);
}

}  // namespace lumari
