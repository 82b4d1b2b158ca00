// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_pickers.h"

#include <string>

namespace lumari {

// Shared by both pickers: its text is the start name of each pick, and the chosen path is written
// back into it, at most 80 bytes with its NUL.
char szfilename[80] = {};

namespace {

// Description and pattern pairs, each NUL-terminated, closed by an empty string.
constexpr char kInputFilter[] = "Data files (*.pov)\0*.pov\0Other files (*.*)\0*.*\0";
constexpr char kOutputFilter[] = "TARGA files (*.tga)\0*.tga\0Other files (*.*)\0*.*\0";
// sizeof also counts the literal's own closing NUL, so each view built from it ends in the empty
// string that closes the list.
static_assert(sizeof kInputFilter == 48 && sizeof kOutputFilter == 49);

// The request's size in the 16-bit layout of Windows 3.1, by which the service knows the record.
constexpr std::uint32_t kOpenFileNameSize = 72;

bool PickFile(HWND hwnd, std::string_view szTemp, const char* title, const char* defaultExtension) {
  OpenFileName ofnTemp;
  ofnTemp.lStructSize = kOpenFileNameSize;
  ofnTemp.hwndOwner = hwnd;
  ofnTemp.hInstance = nullptr;
  ofnTemp.lpstrFilter = szTemp;
  ofnTemp.lpstrCustomFilter = nullptr;
  ofnTemp.nMaxCustFilter = 0;
  // Index 1 selects the first pair, the scene or image files, as the filter shown first.
  ofnTemp.nFilterIndex = 1;
  ofnTemp.lpstrFile = szfilename;
  ofnTemp.nMaxFile = sizeof szfilename;
  ofnTemp.lpstrFileTitle = nullptr;
  ofnTemp.nMaxFileTitle = 0;
  ofnTemp.lpstrInitialDir = nullptr;
  ofnTemp.lpstrTitle = title;
  ofnTemp.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  ofnTemp.nFileOffset = 0;
  ofnTemp.nFileExtension = 0;
  ofnTemp.lpstrDefExt = defaultExtension;
  ofnTemp.lCustData = 0;
  ofnTemp.lpfnHook = nullptr;
  ofnTemp.lpTemplateName = nullptr;

  // After a failure, CommDlgExtendedError tells a cancel (0), which stays silent, from an error,
  // which is shown with its number.
  if (GetOpenFileName(&ofnTemp) == 1) return true;
  const std::uint32_t Errval = CommDlgExtendedError();
  if (Errval == 0) return false;
  std::string Errstr = "GetOpenFileName returned Error #";
  Errstr += std::to_string(static_cast<std::int32_t>(Errval));
  MessageBox(hwnd, Errstr, "WARNING", MB_ICONHAND);
  return false;
}

}  // namespace

bool InputFile(HWND hwnd) { return PickFile(hwnd, {kInputFilter, sizeof kInputFilter}, "Select an Input File", "pov"); }

bool OutputFile(HWND hwnd) {
  return PickFile(hwnd, {kOutputFilter, sizeof kOutputFilter}, "Select an Output File", "tga");
}

}  // namespace lumari
