// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialog manager, controls, message boxes, painting, the open-file dialog and the help
// engine, seen the way the program's dialog procedures expect them. Qt stays behind this header.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace lumari {

struct Window;  // a dialog or one of its controls
using HWND = Window*;
struct DeviceContext;
using HDC = DeviceContext*;
struct Brush;
using HBRUSH = const Brush*;
struct Icon;
using HICON = Icon*;
struct Palette;
using HPALETTE = Palette*;
struct Resources;
using HINSTANCE = const Resources*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DLGPROC = LRESULT (*)(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam);

inline constexpr LPARAM MAKELPARAM(unsigned low, unsigned high) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) | (low & 0xFFFF));
}
inline constexpr unsigned HIWORD(LPARAM value) { return (static_cast<std::uint32_t>(value) >> 16) & 0xFFFF; }

// Messages.
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CTLCOLOR = 0x0019;
inline constexpr unsigned WM_INITDIALOG = 0x0110;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_PALETTECHANGED = 0x0311;
inline constexpr WPARAM SC_CLOSE = 0xF060;

// WM_CTLCOLOR kinds (high word of lParam).
inline constexpr unsigned CTLCOLOR_MSGBOX = 0;
inline constexpr unsigned CTLCOLOR_EDIT = 1;
inline constexpr unsigned CTLCOLOR_LISTBOX = 2;
inline constexpr unsigned CTLCOLOR_BTN = 3;
inline constexpr unsigned CTLCOLOR_DLG = 4;
inline constexpr unsigned CTLCOLOR_STATIC = 6;

// Control messages.
inline constexpr unsigned BM_GETCHECK = 0x0400;
inline constexpr unsigned BM_SETCHECK = 0x0401;
inline constexpr unsigned CB_ADDSTRING = 0x0403;  // lParam: const char*, NUL-terminated
inline constexpr unsigned CB_GETCURSEL = 0x0407;
inline constexpr unsigned CB_GETLBTEXT = 0x0408;     // lParam: std::string* that receives the text
inline constexpr unsigned CB_SELECTSTRING = 0x040D;  // lParam: const char*, NUL-terminated
inline constexpr LRESULT CB_ERR = -1;

// Notification codes (high word of a WM_COMMAND's lParam).
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned CBN_SETFOCUS = 3;
inline constexpr unsigned CBN_KILLFOCUS = 4;
inline constexpr unsigned CBN_DROPDOWN = 7;
inline constexpr unsigned CBN_CLOSEUP = 8;

// Window and control styles.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080;
inline constexpr std::uint32_t DS_SETFONT = 0x0040;
inline constexpr std::uint32_t BS_PUSHBUTTON = 0;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 1;
inline constexpr std::uint32_t BS_CHECKBOX = 2;
inline constexpr std::uint32_t BS_GROUPBOX = 7;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 9;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t SS_LEFT = 0;
inline constexpr std::uint32_t SS_CENTER = 1;
inline constexpr std::uint32_t SS_RIGHT = 2;
inline constexpr std::uint32_t SS_ICON = 3;
inline constexpr std::uint32_t SS_BLACKFRAME = 7;
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 3;

inline constexpr int CW_USEDEFAULT16 = -32768;

// One control of a dialog template; position and size in dialog units.
struct DialogItemTemplate {
  int id;
  std::string_view className;  // "BUTTON", "EDIT", "STATIC" or "COMBOBOX"
  std::uint32_t style;
  std::string_view text;
  int x, y, cx, cy;
};

struct DialogTemplate {
  std::string_view name;
  std::uint32_t style;
  int x, y, cx, cy;
  std::string_view caption;
  int pointSize;
  std::string_view faceName;
  std::span<const DialogItemTemplate> items;
};

// A packed device-independent bitmap resource.
struct BitmapResource {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

// What an instance carries: its dialog templates, bitmaps and icons. An icon is a packed
// device-independent bitmap of 4 or 8 bits per pixel.
struct Resources {
  std::span<const DialogTemplate> dialogs;
  std::span<const BitmapResource> bitmaps;
  std::span<const BitmapResource> icons;
};

// --- Dialog manager -------------------------------------------------------------------------

// Creates the dialog from the template, sends WM_INITDIALOG, shows it and runs a modal loop
// until EndDialog; returns EndDialog's result, or -1 when there is no such template.
LRESULT DialogBox(HINSTANCE hInst, std::string_view templateName, HWND owner, DLGPROC proc);
bool EndDialog(HWND hDlg, LRESULT result);
// Delivered to the dialog's procedure after the current message.
bool PostMessage(HWND hWnd, unsigned message, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND hDlg, int id);
// The text cut to size-1 bytes (never half a character).
std::string GetDlgItemText(HWND hDlg, int id, std::size_t size);
bool SetDlgItemText(HWND hDlg, int id, std::string_view text);
LRESULT SendDlgItemMessage(HWND hDlg, int id, unsigned message, WPARAM wParam, LPARAM lParam);
bool EnableWindow(HWND hWnd, bool enable);
bool IsWindowEnabled(HWND hWnd);
bool IsIconic(HWND hWnd);

struct Rect {
  std::int16_t left, top, right, bottom;
};
bool GetWindowRect(HWND hWnd, Rect* rect);
bool GetClientRect(HWND hWnd, Rect* rect);
void OffsetRect(Rect* rect, int dx, int dy);
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);
bool MoveWindow(HWND hWnd, int x, int y, int width, int height, bool repaint);
bool InvalidateRect(HWND hWnd, const Rect* rect, bool erase);

// --- The Control menu -------------------------------------------------------------------------

// A window's Control menu: Windows' items, to which the program may add its own below a line. A
// chosen item of the program's arrives as WM_SYSCOMMAND with its identifier.
struct Menu;
using HMENU = Menu*;
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;
HMENU GetSystemMenu(HWND hWnd, bool revert);
bool AppendMenu(HMENU menu, unsigned flags, unsigned id, std::string_view text);

// --- Files dropped on a window ------------------------------------------------------------------

// A window that accepts files gets WM_DROPFILES with the dropped files in wParam (an HDROP).
inline constexpr unsigned WM_DROPFILES = 0x0233;
struct DropFiles;
using HDROP = const DropFiles*;
void DragAcceptFiles(HWND hWnd, bool accept);
// With `index` 0xFFFFFFFF the number of files dropped; else the length of file `index`'s full
// path, which goes into `file`, or 0 when there is no such file.
unsigned DragQueryFile(HDROP drop, unsigned index, std::string* file);

// --- Painting -------------------------------------------------------------------------------

struct PaintStruct {
  HDC hdc = nullptr;
};
HDC BeginPaint(HWND hWnd, PaintStruct* ps);
void EndPaint(HWND hWnd, PaintStruct* ps);
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
int SetBkMode(HDC hdc, int mode);
inline constexpr int LTGRAY_BRUSH = 1;
HBRUSH GetStockObject(int index);

HICON LoadIcon(HINSTANCE hInst, std::string_view name);
bool DrawIcon(HDC hdc, int x, int y, HICON icon);
bool DestroyIcon(HICON icon);

struct PaletteEntry {
  std::uint8_t peRed, peGreen, peBlue, peFlags;
};
// A LOGPALETTE: version 0x300, then palNumEntries entries.
struct LogPalette {
  std::uint16_t palVersion = 0x300;
  std::uint16_t palNumEntries = 0;
  std::vector<PaletteEntry> palPalEntry;
};
HPALETTE CreatePalette(const LogPalette* palette);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, bool forceBackground);
unsigned RealizePalette(HDC hdc);
bool DeleteObject(HPALETTE palette);
inline constexpr unsigned DIB_RGB_COLORS = 0;
// Draws rows of an uncompressed 8-bit bitmap, given its header (`info`) and its pixel rows
// (`bits`), through the palette realised in `hdc`. Returns the number of rows drawn: 0 when
// the header is not such a bitmap or `bits` holds fewer rows than asked for.
int SetDIBitsToDevice(HDC hdc, int x, int y, unsigned width, unsigned height, int xSrc, int ySrc, unsigned startScan,
                      unsigned scanLines, std::span<const std::uint8_t> bits, std::span<const std::uint8_t> info,
                      unsigned colorUse);

// The bytes of a bitmap resource; empty when there is none.
std::span<const std::uint8_t> FindBitmapResource(HINSTANCE hInst, std::string_view name);

// --- Message boxes, help, open-file dialog ---------------------------------------------------

int MessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned style);

inline constexpr unsigned HELP_CONTEXT = 1;
inline constexpr unsigned HELP_QUIT = 2;
inline constexpr unsigned HELP_INDEX = 3;
bool WinHelp(HWND owner, std::string_view helpFile, unsigned command, std::uint32_t data);

inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x0004;
inline constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x0800;
inline constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;
inline constexpr std::uint32_t FNERR_BUFFERTOOSMALL = 0x3003;
inline constexpr std::uint32_t CDERR_INITIALIZATION = 0x0002;

struct OpenFileName {
  std::uint32_t lStructSize = 0;
  HWND hwndOwner = nullptr;
  HINSTANCE hInstance = nullptr;
  std::string_view lpstrFilter;  // description, NUL, pattern, NUL, ..., NUL
  char* lpstrCustomFilter = nullptr;
  std::uint32_t nMaxCustFilter = 0;
  std::uint32_t nFilterIndex = 0;
  char* lpstrFile = nullptr;  // start name in, chosen path out
  std::uint32_t nMaxFile = 0;
  char* lpstrFileTitle = nullptr;
  std::uint32_t nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;
  const char* lpstrTitle = nullptr;
  std::uint32_t Flags = 0;
  std::uint16_t nFileOffset = 0;
  std::uint16_t nFileExtension = 0;
  const char* lpstrDefExt = nullptr;
  std::intptr_t lCustData = 0;
  void* lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
};
// 1 when a file was chosen (its path in lpstrFile), else 0; then CommDlgExtendedError tells why.
int GetOpenFileName(OpenFileName* request);
// The Save As dialog, with the same request and results; the file need not exist, and with
// OFN_OVERWRITEPROMPT one that does is replaced only when the user says so.
int GetSaveFileName(OpenFileName* request);
std::uint32_t CommDlgExtendedError();

// --- The program ------------------------------------------------------------------------------

using WinMainProc = int (*)(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char* lpszCmdParam, int nCmdShow);

// Who the program is to the desktop.
struct ProgramIdentity {
  std::string_view name;       // "Lumari": messages and the desktop's application name
  std::string_view desktopId;  // the desktop entry's name without ".desktop"
};

// Sets up the windowing system and runs `winMain` with the command tail (the arguments joined
// by blanks), none of which the windowing system sees. Without a display, or with one that cannot
// be opened, it says so on the error output and returns 1.
int RunWinMain(int argc, char** argv, const ProgramIdentity& program, HINSTANCE hInstance, WinMainProc winMain);

}  // namespace lumari
