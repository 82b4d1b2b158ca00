// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes as Windows 3.1 made them: a dialog built for its text in the System face, the
// icon at the left, the text beside it, the buttons centred below, the box centred on the screen.
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/qt/dialog_units.h"
#include "platform/qt/internal.h"
#include "platform/qt/look.h"

namespace lumari {

namespace {

constexpr std::string_view kFace = "System";
constexpr int kPointSize = 10;
// In the System face's dialog units.
constexpr int kMargin = 6;
constexpr int kButtonWidth = 38;
constexpr int kButtonHeight = 13;
constexpr int kIconPixels = 32;
// Lines break before they grow wider than five eighths of the screen.
constexpr int kTextWidthEighths = 5;

struct Button {
  int id;
  std::string_view text;
};

// What the box's procedure needs to know of the box it runs: one box at a time per nesting level.
struct RunningBox {
  HWND owner;
  int escapeAnswer;   // Cancel where there is one; No to a question; else the default
  int defaultButton;  // the first: what Enter answers
};
std::vector<RunningBox>& RunningBoxes() {
  static std::vector<RunningBox> boxes;
  return boxes;
}

std::string_view IconName(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return kSystemIconHand;
    case MB_ICONEXCLAMATION: return kSystemIconExclamation;
    case MB_ICONASTERISK: return kSystemIconAsterisk;
    case MB_ICONQUESTION: return kSystemIconQuestion;
    default: return {};
  }
}

LRESULT MessageBoxProc(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam) {
  const RunningBox& box = RunningBoxes().back();
  switch (message) {
    case WM_INITDIALOG: {
      Rect rect{};
      GetWindowRect(hDlg, &rect);
      OffsetRect(&rect, -rect.left, -rect.top);
      MoveWindow(hDlg, (GetSystemMetrics(SM_CXSCREEN) - rect.right) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - rect.bottom) / 2, rect.right, rect.bottom, false);
      return 1;
    }
    case WM_CTLCOLOR:
      // The box, its icon and text take the colours its owner gives message boxes.
      if (box.owner && box.owner->host && HIWORD(lParam) != CTLCOLOR_EDIT && HIWORD(lParam) != CTLCOLOR_LISTBOX)
        return box.owner->host->Send(WM_CTLCOLOR, wParam, MAKELPARAM(0, CTLCOLOR_MSGBOX));
      return 0;
    case WM_COMMAND:
      // Enter (IDOK) answers the default button; Escape answers Cancel where there is one, No to a
      // question, else the default.
      if (wParam == IDOK) EndDialog(hDlg, box.defaultButton);
      if (wParam == IDCANCEL) EndDialog(hDlg, box.escapeAnswer);
      if (wParam == IDRETRY || wParam == IDYES || wParam == IDNO) EndDialog(hDlg, static_cast<LRESULT>(wParam));
      return 1;
    default: return 0;
  }
}

}  // namespace

int MessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned style) {
  const unsigned type = style & MB_TYPEMASK;
  const bool hasCancel = type == MB_OKCANCEL || type == MB_RETRYCANCEL;
  std::vector<Button> buttons = {type == MB_RETRYCANCEL ? Button{IDRETRY, "&Retry"} : Button{IDOK, "OK"}};
  if (hasCancel) buttons.push_back({IDCANCEL, "Cancel"});
  if (type == MB_YESNO) buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}};
  const std::string_view icon = IconName(style);

  // The text's size in the System face, wrapped as its static control will wrap it.
  const QFont font = DialogFont(kFace, kPointSize);
  const DialogUnits units = UnitsOf(font);
  const QString shown = ShownText(text);
  QLabel measure(shown);
  measure.setFont(font);
  measure.setTextFormat(Qt::PlainText);
  measure.setWordWrap(true);
  const QFontMetricsF metrics(font);
  int naturalWidth = 0;
  for (const QString& line : shown.split(QLatin1Char('\n')))
    naturalWidth = std::max(naturalWidth, static_cast<int>(std::ceil(metrics.horizontalAdvance(line))));
  const int textPixels = std::min(naturalWidth + 1, GetSystemMetrics(SM_CXSCREEN) * kTextWidthEighths / 8);
  const int textWidth = units.UnitsX(textPixels);
  const int textHeight =
      units.UnitsY(std::max(measure.heightForWidth(units.X(textWidth)), static_cast<int>(std::ceil(metrics.height()))));

  const int iconWidth = icon.empty() ? 0 : units.UnitsX(kIconPixels);
  const int iconHeight = icon.empty() ? 0 : units.UnitsY(kIconPixels);
  const int textX = kMargin + (icon.empty() ? 0 : iconWidth + kMargin);
  // A short text stands in the middle of the icon's height.
  const int textY = kMargin + std::max(0, (iconHeight - textHeight) / 2);
  const int buttonsY = std::max(textY + textHeight, kMargin + iconHeight) + kMargin;
  const int buttonsWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kMargin) - kMargin;
  const int width = std::max(textX + textWidth + kMargin, buttonsWidth + 2 * kMargin);
  const int height = buttonsY + kButtonHeight + kMargin;

  constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
  std::vector<DialogItemTemplate> items;
  if (!icon.empty()) items.push_back({-1, "STATIC", kChild | SS_ICON, icon, kMargin, kMargin, iconWidth, iconHeight});
  items.push_back({kMessageBoxTextId, "STATIC", kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX, text, textX, textY,
                   textWidth, textHeight});
  int x = (width - buttonsWidth) / 2;
  for (const Button& button : buttons) {
    const bool first = button.id == buttons.front().id;
    const std::uint32_t kind = first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    items.push_back({button.id, "BUTTON", kChild | WS_TABSTOP | (first ? WS_GROUP : 0) | kind, button.text,
                     x, buttonsY, kButtonWidth, kButtonHeight});
    x += kButtonWidth + kMargin;
  }
  const DialogTemplate tmpl{"MESSAGEBOX",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                            0,
                            0,
                            width,
                            height,
                            caption,
                            kPointSize,
                            kFace,
                            items};

  RunningBoxes().push_back({owner, hasCancel ? IDCANCEL : type == MB_YESNO ? IDNO : buttons.front().id,
                            buttons.front().id});
  const LRESULT result = RunDialog(tmpl, nullptr, owner, MessageBoxProc);
  RunningBoxes().pop_back();
  return result == IDCANCEL || result == IDRETRY || result == IDYES || result == IDNO ? static_cast<int>(result) : IDOK;
}

}  // namespace lumari
