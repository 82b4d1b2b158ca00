// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lumari.h"

#include <cstring>

#include "about/about.h"
#include "app/dialog_form.h"
#include "app/file_pickers.h"
#include "app/given_files.h"
#include "app/globals.h"
#include "app/option_sets.h"
#include "app/render_on.h"
#include "launch/launch.h"
#include "options/compose.h"
#include "options/controls.h"
#include "options/interlocks.h"
#include "platform/profile_file.h"
#include "platform/program_start.h"
#include "settings/settings.h"

namespace lumari {

namespace {

// Modal: returns only when the About box has ended.
void RunAboutBox(HWND owner) { DialogBox(hInst, "ABOUT", owner, ABOUTDLGPROC); }

void PaintMinimised(HWND hDlg) {
  // The icon is loaded on each paint of the minimised window and destroyed once drawn.
  HICON hIcon = LoadIcon(hInst, szAppName);
  PaintStruct ps;
  HDC hdc = BeginPaint(hDlg, &ps);
  DrawIcon(hdc, 2, 2, hIcon);
  EndPaint(hDlg, &ps);
  DestroyIcon(hIcon);
}

}  // namespace

// Message boxes, buttons and static texts get a transparent text background over the grey brush,
// the dialog gets only the brush, and any other kind gets 0.
LRESULT GreyControls(WPARAM wParam, unsigned kind) {
  switch (kind) {
    case CTLCOLOR_MSGBOX:
    case CTLCOLOR_BTN:
    case CTLCOLOR_STATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
    case CTLCOLOR_DLG: return reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
    default: return 0;
  }
}

namespace {

// The settings file as the user knows it: where it is, not the name the program gives it.
std::string SettingsPath(const ProfileFileService& profile) { return profile.PathOf(szIniFile).string(); }

void Exit(HWND hDlg) {
  // Help is closed first, so no help window is left after the program ends.
  WinHelp(hDlg, szHelpFile, HELP_QUIT, 0);
  ProfileFileService profile;
  DialogForm form(hDlg);
  // After Cancel the error is still kLockedByAnother, which the report below skips, since the
  // retry box already said the options go unsaved.
  std::error_code error;
  // Another copy of the program saving at this moment is waited for a little; one that keeps at
  // it is the user's to wait for or to leave.
  while ((error = SaveSettingsFile(form, profile)) == FileError::kLockedByAnother &&
         MessageBox(hDlg,
                    "Another program is writing the options to " + SettingsPath(profile) +
                        " right now.\n\nRetry when it is done, or Cancel to end Lumari without saving this "
                        "run's options.",
                    "Lumari", MB_RETRYCANCEL | MB_ICONHAND) == IDRETRY) {}
  // A save that did not land is not kept quiet: the user learns that this run's options are lost.
  if (error && error != FileError::kLockedByAnother)
    MessageBox(hDlg, "The options could not be saved in " + SettingsPath(profile) + ": " + error.message() + ".",
               "Lumari", MB_ICONHAND);
  // EndDialog runs whatever the save did, including a cancelled retry, so Exit always ends the
  // window.
  EndDialog(hDlg, 0);
}

}  // namespace

int WINMAIN(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, const char* lpszCmdParam, int /*nCmdShow*/) {
  hInst = hInstance;
  // Only a tail of exactly "/C" turns on the shown command lines; "/C" followed by anything else
  // does not.
  if (std::strcmp(lpszCmdParam, "/C") == 0) bShowComLine = 1;
  DialogBox(hInst, "LUMARI", nullptr, LUMARIDLGPROC);
  return 0;
}

LRESULT LUMARIDLGPROC(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      // Only the minimised window is painted here, as its icon; every case returns 0.
      if (IsIconic(hDlg)) PaintMinimised(hDlg);
      return 0;
    case WM_CTLCOLOR: return GreyControls(wParam, HIWORD(lParam));
    case WM_INITDIALOG: {
      DialogForm form(hDlg);
      ProfileFileService profile;
      // One read of the file. One that exists but cannot be read gives the first run's options,
      // and the user hears of it now rather than at Exit, after a session's work.
      const std::unique_ptr<ProfileBatch> load = profile.BeginBatch(szIniFile);
      // A missing file means a first run and is not reported.
      if (const std::error_code error = load->readError(); error && error != std::errc::no_such_file_or_directory)
        MessageBox(hDlg,
                   "The options in " + SettingsPath(profile) + " could not be read: " + error.message() +
                       ".\n\nLumari starts with its first options, and cannot save them there until the file "
                       "can be read.",
                   "Lumari", MB_ICONHAND);
      // The controls are filled from the one batch read above, and LoadSettings is also given a
      // way to show the About box.
      LoadSettings(form, *load, [hDlg] { RunAboutBox(hDlg); });
      AddOptionSetItems(hDlg);
      AddRenderOnItem(hDlg);
      DragAcceptFiles(hDlg, true);
      // The given option set goes in before the given scene, so when TakeFile accepts the scene,
      // the scene field ends with the one named on the command line.
      if (!givenFiles.optionSet.empty()) OpenOptionSet(hDlg, givenFiles.optionSet);
      if (!givenFiles.scene.empty()) TakeFile(hDlg, givenFiles.scene);
      return 0;
    }
    case WM_COMMAND: {
      DialogForm form(hDlg);
      switch (wParam) {
        case IDC_INPUTFILE:
          // The scene field changes only when a file was chosen; a cancel leaves it as it was.
          if (InputFile(hDlg)) SetDlgItemText(hDlg, IDC_INFILE, szfilename);
          return 0;
        case IDC_OUTPUTFILE:
          if (OutputFile(hDlg)) SetDlgItemText(hDlg, IDC_OUTFILE, szfilename);
          return 0;
        case IDC_RENDER: {
          // The command line is composed from the controls' values at the moment Render! is
          // pressed.
          const std::string szcomline = ComposeCommandLine(form);
          OwnedMessageBoxes boxes(hDlg);
          PosixProgramStarter starter(
              [&boxes](const std::string& notice) { boxes.MessageBox(notice, "Lumari", MB_ICONASTERISK); });
          LaunchRender(boxes, starter, szcomline);
          return 0;
        }
        case IDC_HELP: WinHelp(hDlg, szHelpFile, HELP_INDEX, 0); return 0;
        case IDC_EXIT: Exit(hDlg); return 0;
        case IDC_ABOUT: RunAboutBox(hDlg); return 0;
        case IDC_AAACTIVE:
        case IDC_AAUSEJITTER:
        case IDC_PAUSE:
        case IDC_CONTINUE:
        case IDC_ALLOWABORT:
        case IDC_VERBOSE:
        case IDC_DISGRAPH:
        case IDC_RPIACTIVE:
        case IDC_BSDISABLE:
        // These check boxes share one handler, which is told which box by its id.
        case IDC_ANIMATE: ToggleCheckBox(form, static_cast<int>(wParam)); return 0;
        case IDC_IMAGESIZE: UpdateCustomSizeGroup(form); return 0;
        default: return 0;
      }
    }
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wParam);
      std::string file;
      // DragQueryFile with index 0xFFFFFFFF returns the number of dropped files. Each file is then
      // taken in order; a refused one shows its box and the rest are still taken.
      for (unsigned i = 0; i < DragQueryFile(drop, 0xFFFFFFFF, nullptr); ++i)
        if (DragQueryFile(drop, i, &file)) TakeFile(hDlg, file);
      return 0;
    }
    case WM_SYSCOMMAND:
      switch (wParam) {
        // Closing from the Control menu goes through IDC_EXIT, so the options are saved just as
        // with the Exit button.
        case SC_CLOSE: PostMessage(hDlg, WM_COMMAND, IDC_EXIT, 0); return 0;
        case IDM_OPENOPTIONS: OpenOptions(hDlg); return 0;
        case IDM_SAVEOPTIONSAS: SaveOptionsAs(hDlg); return 0;
        case IDM_RENDERON: DialogBox(hInst, "RENDERON", hDlg, RENDERONDLGPROC); return 0;
        default: return 0;
      }
    default: return 0;
  }
}

}  // namespace lumari
