// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Qt side of the layer shares between its files; nothing outside src/platform sees it.
#include <QColor>
#include <QDialog>
#include <QEventLoop>
#include <QFont>
#include <QPainter>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/byte_text.h"
#include "platform/qt/inspect.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace lumari {

struct DialogHost;

struct Window {
  QPointer<QWidget> widget;
  int id = 0;
  std::uint32_t style = 0;
  std::string_view className;
  DialogHost* host = nullptr;  // the dialog this window is or belongs to
  ByteText text;               // the bytes the program set, while they are what shows
};

struct Brush {
  QColor colour;
};

struct DeviceContext {
  std::unique_ptr<QPainter> painter;
  Window* window = nullptr;
  int bkMode = OPAQUE;
  HPALETTE selected = nullptr;
  std::vector<QRgb> realised;  // the palette that drawing uses, once realised
};

struct Palette {
  std::vector<QRgb> colours;
};

struct Icon {
  QImage image;
};

// The program's items on a window's Control menu, below Windows' own.
struct Menu {
  struct Item {
    unsigned flags;
    unsigned id;
    std::string text;
  };
  std::vector<Item> items;
};

class DialogWidget;

struct DialogHost {
  DialogHost() = default;
  // Its windows point back to it.
  DialogHost(const DialogHost&) = delete;
  DialogHost& operator=(const DialogHost&) = delete;

  Window self;
  DLGPROC proc = nullptr;
  HINSTANCE hInst = nullptr;
  const DialogTemplate* tmpl = nullptr;
  DialogWidget* widget = nullptr;  // null once the window is gone
  std::vector<std::unique_ptr<Window>> controls;
  std::map<int, Window*> byId;
  LRESULT result = 0;
  bool ended = false;
  QEventLoop* loop = nullptr;  // the dialog's modal loop while it runs
  bool painting = false;
  Menu systemMenu;
  QMargins frame;  // the frame and caption that we draw around the client area; none without a caption

  LRESULT Send(unsigned message, WPARAM wParam, LPARAM lParam) { return proc(&self, message, wParam, lParam); }
  // Asks the procedure for a control kind's colours.
  struct Colours {
    QColor background;  // invalid: the system's colours
    bool transparent;   // text drawn without filling its background
  };
  Colours ControlColour(unsigned kind);
};

class DialogWidget final : public QDialog {
 public:
  DialogWidget(DialogHost* host, QWidget* owner, Qt::WindowFlags flags);
  ~DialogWidget() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  DialogHost* host_;
};

// Styles that only the layer's own templates use.
inline constexpr std::uint32_t SS_NOPREFIX = 0x0080;      // an "&" is shown, not a mnemonic
inline constexpr std::uint32_t SS_PATHELLIPSIS = 0x8000;  // a path too long for its line shows "..."
// List boxes, which the layer's own dialogs use. Their messages share numbers with those of
// other classes, as they did in Windows 3.1: a control understands its own class's messages.
inline constexpr std::uint32_t LBS_NOTIFY = 0x0001;
inline constexpr std::uint32_t LBS_FOLDERS = 0x0010;  // items drawn as a tree of folders (item data)
inline constexpr unsigned LB_ADDSTRING = 0x0401;      // lParam: const char*, NUL-terminated
inline constexpr unsigned LB_RESETCONTENT = 0x0405;
inline constexpr unsigned LB_SETCURSEL = 0x0407;
inline constexpr unsigned LB_GETCURSEL = 0x0409;
inline constexpr unsigned LB_GETTEXT = 0x040A;  // lParam: std::string* that receives the bytes
inline constexpr unsigned LB_GETCOUNT = 0x040C;
inline constexpr unsigned LB_SETITEMDATA = 0x041A;
inline constexpr unsigned LB_GETITEMDATA = 0x041B;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr unsigned LBN_SELCHANGE = 1;
inline constexpr unsigned LBN_DBLCLK = 2;
// A folder list's item data: its depth below the top, and whether it is open (on the way down to
// the current folder).
inline constexpr LPARAM kFolderOpen = 1;
inline constexpr LPARAM FolderItemData(int depth, bool open) { return depth * 2 + (open ? kFolderOpen : 0); }

// An edit field's text changed by the user.
inline constexpr unsigned EN_CHANGE = 0x0300;

// The open-file dialog's other failures.
inline constexpr std::uint32_t CDERR_STRUCTSIZE = 0x0001;
inline constexpr std::uint32_t CDERR_DIALOGFAILURE = 0xFFFF;

// The message box icons that the program's own styles do not name.
inline constexpr unsigned MB_ICONQUESTION = 0x0020;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
// A question answered Yes or No.
inline constexpr unsigned MB_YESNO = 0x0004;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A drop-down list's height in a template counts its open list: closed it is one line of 12
// dialog units high, and each item of the list takes 8.
inline constexpr int kClosedListHeight = 12;
inline constexpr int kListItemHeight = 8;
inline constexpr int kFewestListItems = 3;

// The kind of a control within its class: the low four bits of its style.
inline constexpr unsigned LowStyle(std::uint32_t style) { return style & 0x0F; }

struct DialogUnits;
// Builds the controls of the host's template; false, having said which control, when one cannot
// be built.
bool BuildControls(DialogHost& host, const DialogUnits& units);
// Gives a widget the colours a procedure answered for it; `fill` paints its background.
void ApplyColour(QWidget* widget, const DialogHost::Colours& colours, bool fill);

// Runs a dialog from a template that need not be an instance's resource (a message box's, built
// for its text); its icons come from `hInst`, the system's own when that is null. Returns
// EndDialog's result, or -1 when the dialog cannot be built.
LRESULT RunDialog(const DialogTemplate& tmpl, HINSTANCE hInst, HWND owner, DLGPROC proc);

// Puts the controls inside a group box into it, names fields and lists after their labels and
// leads a static text's mnemonic to the next tab stop; once the controls are built and placed.
void GroupAndNameControls(DialogHost& host);
// Gives controls and dialogs their roles and actions for screen readers; once, before the first
// control is made.
void InstallAccessibleRoles();

// The template name of message boxes, which a screen reader hears as alerts.
inline constexpr std::string_view kMessageBoxTemplate = "MESSAGEBOX";

// The names of the system's icons, which LoadIcon gives for a null instance.
inline constexpr std::string_view kSystemIconHand = "HAND";
inline constexpr std::string_view kSystemIconExclamation = "EXCLAMATION";
inline constexpr std::string_view kSystemIconAsterisk = "ASTERISK";
inline constexpr std::string_view kSystemIconQuestion = "QUESTION";
QImage SystemIconImage(std::string_view name);  // null for another name
QImage FolderImage(bool open);

// How often an edit field has refused a character and beeped.
int& RefusalBeepCount();

// The dialogs that are open, innermost last.
std::vector<DialogHost*>& OpenDialogs();

// The frame and caption of Windows 3.1 around a window with a caption, in pixels: a line around, and
// above the client area a caption bar as high as the System face needs, with a line below it.
QMargins CaptionFrame(std::uint32_t style);
// Draws the frame and caption of a window that has one, lets its caption move the window and its
// boxes open the Control menu and minimise it, and opens the Control menu with Alt+Space; once,
// when the dialog is built.
void InstallCaption(DialogHost& host);
// Opens the dialog's Control menu with its top left corner at `at` on the screen, and carries out
// the chosen item.
void ShowControlMenu(HWND hDlg, QPoint at);

}  // namespace lumari
