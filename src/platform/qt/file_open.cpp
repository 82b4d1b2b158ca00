// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file dialog as Windows 3.1 had it, on our own dialog manager: File Name over the files
// that match the type, Directories as the chain of open folders with the current one's folders
// below, List Files of Type, Drives (the places a Linux user starts from), OK and Cancel. The
// Save As dialog is its sibling: its own template, and a name that need not exist yet.
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/internal.h"
#include "platform/wildcard.h"

namespace lumari {

namespace {

namespace fs = std::filesystem;

// Short names for the control ids, shared by the item templates and every SendDlgItemMessage call
// below.
constexpr int kFileName = kOpenFileNameId;
constexpr int kFiles = kOpenFilesId;
constexpr int kFolder = kOpenFolderId;
constexpr int kFolders = kOpenFoldersId;
constexpr int kTypes = kOpenTypesId;
constexpr int kDrives = kOpenDrivesId;

constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// LBS_NOTIFY makes both lists report clicks, so OpenProc receives their WM_COMMAND messages with
// LBN_DBLCLK.
constexpr std::uint32_t kList = kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY;
// A drop-down list lets the user only pick an entry, never type one.
constexpr std::uint32_t kDropDown = kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
// The read-only check box is not built: the program always hides it.
constexpr DialogItemTemplate kOpenItems[] = {
    {-1, "STATIC", kChild | SS_LEFT, "File &Name:", 6, 6, 76, 9},
    {kFileName, "EDIT", kChild | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, "", 6, 16, 90, 12},
    {kFiles, "LISTBOX", kList, "", 6, 32, 90, 68},
    {-1, "STATIC", kChild | SS_LEFT, "&Directories:", 110, 6, 92, 9},
    {kFolder, "STATIC", kChild | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, "", 110, 18, 92, 9},
    {kFolders, "LISTBOX", kList | LBS_FOLDERS, "", 110, 32, 92, 68},
    {-1, "STATIC", kChild | SS_LEFT, "List Files of &Type:", 6, 104, 90, 9},
    {kTypes, "COMBOBOX", kDropDown, "", 6, 114, 90, 36},
    {-1, "STATIC", kChild | SS_LEFT, "Dri&ves:", 110, 104, 92, 9},
    {kDrives, "COMBOBOX", kDropDown, "", 110, 114, 92, 68},
    {IDOK, "BUTTON", kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, "OK", 208, 6, 50, 14},
    {IDCANCEL, "BUTTON", kChild | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, "Cancel", 208, 24, 50, 14},
};
// Save As is the same dialog with the type's label of its own.
constexpr auto kSaveItems = [] {
  // Copies every open item and swaps only the type label, so Save As keeps the same ids and layout
  // as Open.
  std::array<DialogItemTemplate, std::size(kOpenItems)> items{};
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = kOpenItems[i];
    if (items[i].text == "List Files of &Type:") items[i].text = "Save File as &Type:";
  }
  return items;
}();

// The record's size in the 16-bit layout of Windows 3.1, which callers fill in.
constexpr std::uint32_t kOpenFileNameSize = 72;

// How long a typed name may be; paths longer than the caller's buffer fail after the pick.
constexpr std::size_t kLongestTyped = 4096;

// The one error code for all pickers. RunPicker clears it on each call, and CommDlgExtendedError
// reads it.
std::uint32_t& LastError() {
  static std::uint32_t error = 0;
  return error;
}

// One entry of the caller's filter list: the text shown under List Files of Type, and the patterns
// it stands for.
struct Filter {
  std::string description;
  std::string pattern;
};

// One open or save dialog: what it was asked, where it is, and what the user picked.
struct Picker {
  // The caller's record. On success Accept writes lpstrFile, nFileOffset and nFileExtension into
  // it.
  OpenFileName* request;
  bool saving;
  std::vector<Filter> filters;
  std::vector<fs::path> drives;
  // The folder shown, kept normalized and without a trailing slash except for the root.
  fs::path folder;
  // One or more wildcards separated by ';', such as "*.txt;*.doc".
  std::string pattern;
  std::vector<fs::path> folderRows;  // the folder of each row of the folder list
};
// Dialog procedures get no pointer to their picker, so OpenProc and Say use the innermost one
// here. RunPicker pushes before RunDialog and pops after, which lets pickers nest.
std::vector<Picker*>& RunningPickers() {
  static std::vector<Picker*> pickers;
  return pickers;
}

// Reads pairs of null-ended strings until an empty one: "Text\0*.txt\0All\0*.*\0\0" gives two
// filters. The min() keeps remove_prefix in range when the last string has no null after it; a
// description with nothing after it gets an empty pattern.
std::vector<Filter> ReadFilters(std::string_view list) {
  std::vector<Filter> filters;
  while (!list.empty() && list.front() != '\0') {
    const std::string_view description = list.substr(0, list.find('\0'));
    list.remove_prefix(std::min(list.size(), description.size() + 1));
    const std::string_view pattern = list.substr(0, list.find('\0'));
    list.remove_prefix(std::min(list.size(), pattern.size() + 1));
    filters.push_back({std::string(description), std::string(pattern)});
  }
  return filters;
}

// Tries each ';'-separated pattern in turn: "a.doc" against "*.txt;*.doc" fails the first and
// matches the second.
bool MatchesAny(std::string_view name, std::string_view patterns) {
  while (true) {
    const std::size_t semicolon = patterns.find(';');
    if (MatchesWildcard(name, patterns.substr(0, semicolon))) return true;
    if (semicolon == std::string_view::npos) return false;
    patterns.remove_prefix(semicolon + 1);
  }
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Falls back to the root when HOME is unset or empty.
fs::path Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path("/");
}

// A typed name as a path: from the home folder with "~", else from the current folder.
fs::path Resolve(const Picker& picker, std::string_view typed) {
  // "~" takes substr(1), which is empty, and "~/docs" takes "docs". An absolute name replaces the
  // current folder outright, because path's operator/ keeps an absolute right side.
  fs::path path;
  if (typed == "~" || typed.starts_with("~/"))
    path = Home() / fs::path(std::string(typed.substr(std::min<std::size_t>(2, typed.size()))));
  else
    path = picker.folder / fs::path(std::string(typed));
  return path.lexically_normal();
}

// The places a Linux user starts from: the root, the home folder, and the volumes mounted for
// the user under /media, /mnt and /run/media.
std::vector<fs::path> Drives() {
  // The root and home always come first, at indexes 0 and 1, which Fill relies on as defaults.
  // Each mounts line starts with the device and then the mount point. Only the mount point is
  // kept, and an unreadable file adds nothing.
  std::vector<fs::path> drives = {"/", Home()};
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, place;
    fields >> device >> place;
    if (place.starts_with("/media/") || place.starts_with("/mnt/") || place.starts_with("/run/media/"))
      drives.emplace_back(place);
  }
  return drives;
}

std::string_view TitleOf(const Picker& picker) {
  if (picker.request->lpstrTitle) return picker.request->lpstrTitle;
  return picker.saving ? "Save As" : "Open";
}

// Titles the box after the innermost running picker, so it may only be called while RunPicker has
// one pushed.
int Say(HWND hDlg, const std::string& text, unsigned style = MB_OK | MB_ICONEXCLAMATION) {
  return MessageBox(hDlg, text, TitleOf(*RunningPickers().back()), style);
}

// Whether a file may be saved as `path`: into a folder the user may write, over a file only with
// the user's word. Says why not.
bool MaySaveAs(HWND hDlg, const Picker& picker, const fs::path& path, const std::string& typed) {
  // An existing file must itself be writable. A new one needs a writable parent folder. access
  // sets errno, which gives the reason shown.
  std::error_code error;
  const bool exists = fs::exists(path, error);
  const fs::path& writable = exists ? path : path.parent_path();
  if (::access(writable.c_str(), W_OK) != 0) {
    const std::string reason = std::generic_category().message(errno);
    Say(hDlg, typed + (exists ? "\nThis file cannot be written: " : "\nNo file can be made in this folder: ") + reason +
                  ".\nPlease choose another " + (exists ? "name." : "folder."));
    return false;
  }
  // True for a new name, or when the caller did not ask for OFN_OVERWRITEPROMPT, or when the user
  // answers Yes.
  return !exists || !(picker.request->Flags & OFN_OVERWRITEPROMPT) ||
         Say(hDlg, typed + "\nThis file already exists.\n\nReplace existing file?", MB_YESNO | MB_ICONEXCLAMATION) ==
             IDYES;
}

// A folder that cannot be read gives an empty or partial list instead of an error. With folders
// true only directories are kept and patterns is ignored. Otherwise only non-directories that
// match are kept.
std::vector<std::string> SortedNames(const fs::path& folder, bool folders, std::string_view patterns) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().native();
    if (name.starts_with('.')) continue;  // hidden, as the desktop hides it
    std::error_code kind;
    if (folders ? it->is_directory(kind) : (!it->is_directory(kind) && MatchesAny(name, patterns)))
      names.push_back(name);
  }
  // Sorts ignoring case, so "apple", "Banana", "cherry" stay in that order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  });
  return names;
}

void AddItem(HWND hDlg, int id, const std::string& text, LPARAM data = 0) {
  // The data is set at the index LB_ADDSTRING returns, so it stays paired with its row even if the
  // list places the row elsewhere.
  const LRESULT index = SendDlgItemMessage(hDlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendDlgItemMessage(hDlg, id, LB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

// Shows the current folder: its path, its files of the current type, and the folders.
void Fill(HWND hDlg, Picker& picker) {
  SetDlgItemText(hDlg, kFolder, picker.folder.native());
  SendDlgItemMessage(hDlg, kFiles, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : SortedNames(picker.folder, false, picker.pattern)) AddItem(hDlg, kFiles, name);

  SendDlgItemMessage(hDlg, kFolders, LB_RESETCONTENT, 0, 0);
  picker.folderRows.clear();
  fs::path chain;
  int depth = 0;
  // "/home/u" yields "/", "home", "u", giving rows at depths 0 to 2 with paths "/", "/home",
  // "/home/u". Empty parts, as from a trailing slash, are skipped.
  for (const fs::path& part : picker.folder) {
    if (part.empty()) continue;
    chain /= part;
    AddItem(hDlg, kFolders, part.native(), FolderItemData(depth++, true));
    picker.folderRows.push_back(chain);
  }
  // The open folder is the last row of the chain. folder is never empty after OpenFolder, so there
  // is at least one row.
  const auto current = static_cast<WPARAM>(picker.folderRows.size() - 1);
  for (const std::string& name : SortedNames(picker.folder, true, {})) {
    AddItem(hDlg, kFolders, name, FolderItemData(depth, false));
    picker.folderRows.push_back(picker.folder / name);
  }
  SendDlgItemMessage(hDlg, kFolders, LB_SETCURSEL, current, 0);

  // Picks the longest drive that contains the folder, starting from the root at index 0. For
  // "/media/u/stick/x", "/media/u/stick" beats "/". The added "/" stops "/home/u" from matching
  // "/home/user".
  std::size_t drive = 0;
  for (std::size_t i = 0; i < picker.drives.size(); ++i) {
    const std::string place = picker.drives[i].native();
    const std::string here = picker.folder.native() + "/";
    if (here.starts_with(place == "/" ? place : place + "/") && place.size() >= picker.drives[drive].native().size())
      drive = i;
  }
  SendDlgItemMessage(hDlg, kDrives, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(picker.drives[drive].c_str()));
}

// Returns false and leaves the picker as it was when the target is not a directory.
bool OpenFolder(HWND hDlg, Picker& picker, const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  picker.folder = folder.lexically_normal();
  // lexically_normal keeps a trailing slash, as in "/a/b/../c/" giving "/a/c/". It is dropped
  // here, except for the root "/".
  if (picker.folder.native().size() > 1 && picker.folder.native().ends_with('/'))
    picker.folder = picker.folder.parent_path();
  Fill(hDlg, picker);
  return true;
}

// OK, Enter or a double click on a file: opens a folder, sets a pattern, or picks a file.
void Accept(HWND hDlg, Picker& picker) {
  // Enter while the folder list has focus opens the highlighted folder rather than reading the
  // name field.
  if (QWidget* folders = WidgetOf(GetDlgItem(hDlg, kFolders)); folders && folders->hasFocus()) {
    const LRESULT row = SendDlgItemMessage(hDlg, kFolders, LB_GETCURSEL, 0, 0);
    if (row >= 0 && static_cast<std::size_t>(row) < picker.folderRows.size())
      OpenFolder(hDlg, picker, picker.folderRows[static_cast<std::size_t>(row)]);
    return;
  }
  std::string typed = GetDlgItemText(hDlg, kFileName, kLongestTyped);
  // Trims spaces at both ends. A name of only spaces becomes empty and is ignored.
  typed.erase(0, typed.find_first_not_of(' '));
  typed.erase(typed.find_last_not_of(' ') + 1);
  if (typed.empty()) return;

  if (HasWildcard(typed)) {
    const std::size_t slash = typed.rfind('/');
    if (slash != std::string::npos) {
      const fs::path folder = Resolve(picker, typed.substr(0, slash + 1));
      if (!OpenFolder(hDlg, picker, folder)) {
        Say(hDlg, typed + "\nPath does not exist.\nPlease verify the correct path was given.");
        return;
      }
    }
    picker.pattern = slash == std::string::npos ? typed : typed.substr(slash + 1);
    SetDlgItemText(hDlg, kFileName, picker.pattern);
    Fill(hDlg, picker);
    return;
  }

  fs::path path = Resolve(picker, typed);
  std::error_code error;
  // A typed folder is opened, and the pattern goes back into the name field.
  if (fs::is_directory(path, error)) {
    OpenFolder(hDlg, picker, path);
    SetDlgItemText(hDlg, kFileName, picker.pattern);
    return;
  }
  const OpenFileName& request = *picker.request;
  // A name without an extension takes the default one before it is looked for.
  if (request.lpstrDefExt && *request.lpstrDefExt && !path.has_extension() && !typed.ends_with('.')) {
    path += std::string(".") + request.lpstrDefExt;
    typed += std::string(".") + request.lpstrDefExt;
  }
  // Either flag requires the folder part of the name to exist.
  if ((request.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !fs::is_directory(path.parent_path(), error)) {
    Say(hDlg, typed + "\nPath does not exist.\nPlease verify the correct path was given.");
    return;
  }
  if ((request.Flags & OFN_FILEMUSTEXIST) && (!fs::exists(path, error) || fs::is_directory(path, error))) {
    Say(hDlg, typed + "\nFile not found.\nPlease verify the correct filename was given.");
    return;
  }
  // Only Save As checks write access and overwriting.
  if (picker.saving && !MaySaveAs(hDlg, picker, path, typed)) return;
  const std::string& chosen = path.native();
  // A field holds one line: a name with a line break, in the file's name or a folder's, would be
  // cut there into another name.
  if (chosen.find_first_of("\r\n") != std::string::npos) {
    std::string shown = chosen;
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
    Say(hDlg,
        shown + "\nThis name holds a line break, which no field can hold.\nPlease rename it, or choose another file.");
    return;
  }
  // nMaxFile counts the terminating null: a 10-character path needs at least 11. When it is too
  // short, the dialog ends as failed with FNERR_BUFFERTOOSMALL.
  if (chosen.size() + 1 > request.nMaxFile) {
    LastError() = FNERR_BUFFERTOOSMALL;
    EndDialog(hDlg, 0);
    return;
  }
  std::copy(chosen.begin(), chosen.end(), request.lpstrFile);
  request.lpstrFile[chosen.size()] = '\0';
  const auto slash = chosen.rfind('/');
  // For "/home/u/a.txt" the slash is at 7 and the dot at 9, so nFileOffset is 8 and nFileExtension
  // is 10. A dot in a folder name ("/u.v/a") gives 0.
  picker.request->nFileOffset = static_cast<std::uint16_t>(slash == std::string::npos ? 0 : slash + 1);
  const auto dot = chosen.rfind('.');
  picker.request->nFileExtension =
      static_cast<std::uint16_t>(dot == std::string::npos || dot < picker.request->nFileOffset ? 0 : dot + 1);
  EndDialog(hDlg, 1);
}

LRESULT OpenProc(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam) {
  // Uses the picker that RunPicker pushed for this dialog.
  Picker& picker = *RunningPickers().back();
  switch (message) {
    case WM_INITDIALOG: {
      const OpenFileName& request = *picker.request;
      for (const Filter& filter : picker.filters)
        SendDlgItemMessage(hDlg, kTypes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.description.c_str()));
      // nFilterIndex counts from 1. Zero or out of range selects the first filter.
      const std::size_t chosen =
          request.nFilterIndex >= 1 && request.nFilterIndex <= picker.filters.size() ? request.nFilterIndex - 1 : 0;
      if (!picker.filters.empty()) {
        SendDlgItemMessage(hDlg, kTypes, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(picker.filters[chosen].description.c_str()));
        picker.pattern = picker.filters[chosen].pattern;
      } else {
        // With no filters every file is listed.
        picker.pattern = "*.*";
      }
      for (const fs::path& drive : picker.drives)
        SendDlgItemMessage(hDlg, kDrives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive.c_str()));
      // The start name's folder when it has one that exists, else the start folder, else the
      // current folder.
      const std::string start = request.lpstrFile;
      std::error_code error;
      fs::path folder = request.lpstrInitialDir ? fs::path(request.lpstrInitialDir) : fs::current_path(error);
      // picker.folder is still empty here, so a relative start name resolves against the process's
      // current folder. A bare name without a slash does not change the start folder.
      if (const fs::path named = Resolve(picker, start).parent_path();
          !start.empty() && start.find('/') != std::string::npos && fs::is_directory(named, error))
        folder = named;
      // If the start folder is not a directory, the dialog opens in the home folder instead.
      if (!OpenFolder(hDlg, picker, folder)) OpenFolder(hDlg, picker, Home());
      SetDlgItemText(hDlg, kFileName, start.empty() ? picker.pattern : start);
      return 1;
    }
    case WM_COMMAND: {
      // The Windows 3.1 packing: the control id arrives in wParam and the notification code in the
      // high word of lParam.
      const unsigned code = HIWORD(lParam);
      switch (wParam) {
        case IDOK: Accept(hDlg, picker); return 1;
        case IDCANCEL: EndDialog(hDlg, 0); return 1;
        case kFiles: {
          std::string name;
          const LRESULT row = SendDlgItemMessage(hDlg, kFiles, LB_GETCURSEL, 0, 0);
          if (row < 0) return 1;
          // LB_GETTEXT fills the std::string that the pointer refers to.
          SendDlgItemMessage(hDlg, kFiles, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&name));
          SetDlgItemText(hDlg, kFileName, name);
          if (code == LBN_DBLCLK) Accept(hDlg, picker);
          return 1;
        }
        case kFolders: {
          const LRESULT row = SendDlgItemMessage(hDlg, kFolders, LB_GETCURSEL, 0, 0);
          // A single click only moves the highlight. A double click opens the row's folder.
          if (code == LBN_DBLCLK && row >= 0 && static_cast<std::size_t>(row) < picker.folderRows.size())
            OpenFolder(hDlg, picker, picker.folderRows[static_cast<std::size_t>(row)]);
          return 1;
        }
        case kTypes: {
          const LRESULT index = SendDlgItemMessage(hDlg, kTypes, CB_GETCURSEL, 0, 0);
          // Acts only on a real change of selection, with an index that has a filter.
          if (code != CBN_SELCHANGE || index < 0 || static_cast<std::size_t>(index) >= picker.filters.size()) return 1;
          picker.pattern = picker.filters[static_cast<std::size_t>(index)].pattern;
          SetDlgItemText(hDlg, kFileName, picker.pattern);
          Fill(hDlg, picker);
          return 1;
        }
        case kDrives: {
          const LRESULT index = SendDlgItemMessage(hDlg, kDrives, CB_GETCURSEL, 0, 0);
          if (code == CBN_SELCHANGE && index >= 0 && static_cast<std::size_t>(index) < picker.drives.size())
            OpenFolder(hDlg, picker, picker.drives[static_cast<std::size_t>(index)]);
          return 1;
        }
        default: return 0;
      }
    }
    default: return 0;
  }
}

}  // namespace

namespace {

int RunPicker(OpenFileName* request, bool saving) {
  LastError() = 0;
  // Callers fill lStructSize with the 16-bit record size. Any other value fails with
  // CDERR_STRUCTSIZE before a dialog is shown.
  if (!request || request->lStructSize != kOpenFileNameSize) {
    LastError() = CDERR_STRUCTSIZE;
    return 0;
  }
  if (!request->lpstrFile || request->nMaxFile == 0) {
    LastError() = CDERR_INITIALIZATION;
    return 0;
  }
  // The filters and drives are read once, when the dialog opens.
  Picker picker{request, saving, ReadFilters(request->lpstrFilter), Drives(), {}, {}, {}};
  // Position and size are in dialog units of 8-point MS Sans Serif.
  const DialogTemplate tmpl{saving ? "SAVEAS" : "OPEN",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                            26,
                            24,
                            264,
                            134,
                            TitleOf(picker),
                            8,
                            "MS Sans Serif",
                            saving ? std::span<const DialogItemTemplate>(kSaveItems) : kOpenItems};
  RunningPickers().push_back(&picker);
  const LRESULT result = RunDialog(tmpl, nullptr, request->hwndOwner, OpenProc);
  RunningPickers().pop_back();
  // A negative result means the dialog could not be run at all.
  if (result < 0) LastError() = CDERR_DIALOGFAILURE;
  // Only Accept ends the dialog with 1. Cancel, closing, or a buffer that is too small all return
  // 0.
  return result == 1 ? 1 : 0;
}

}  // namespace

int GetOpenFileName(OpenFileName* request) { return RunPicker(request, false); }

int GetSaveFileName(OpenFileName* request) { return RunPicker(request, true); }

// Reports why the last picker call returned 0, or 0 when it succeeded or the user cancelled.
std::uint32_t CommDlgExtendedError() { return LastError(); }

}  // namespace lumari
