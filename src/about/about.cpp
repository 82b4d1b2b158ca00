// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/about.h"

#include "about/about_picture.h"
#include "base/resource.h"
#include "platform/dib.h"
#include "res/resources.h"

namespace lumari {

namespace {

// Builds and realises the picture's palette, draws the picture, and releases it all.
// A picture that is missing or not the bitmap painting expects is not drawn.
void PaintPicture(HWND hDlg) {
  // The client rectangle starts at 0,0, so its right and bottom are the client area's width and
  // height, which PicturePosition centres the picture in.
  Rect AboutRect{};
  GetClientRect(hDlg, &AboutRect);
  PaintStruct ps;
  HDC hdc = BeginPaint(hDlg, &ps);

  const std::span<const std::uint8_t> picture = FindBitmapResource(hInst, "LUMARI");
  // With no palette, because the picture is missing or its header does not match its table,
  // nothing is drawn, but BeginPaint and EndPaint still pair up.
  if (const std::optional<LogPalette> npPal = BuildPicturePalette(picture)) {
    // Cannot be empty here: BuildPicturePalette gave a palette only after reading this same
    // header.
    const auto lpinfo = ReadBitmapInfoHeader(picture);
    // The rows follow the colour table, which holds the picture's biClrUsed colours of 4 bytes.
    const auto offBits = static_cast<std::uint16_t>(lpinfo->biSize + npPal->palPalEntry.size() * 4);
    // The palette is selected and realised before the rows are drawn, so DIB_RGB_COLORS maps the
    // rows' colours through it.
    HPALETTE hLogPal = CreatePalette(&*npPal);
    HPALETTE hOldPal = SelectPalette(hdc, hLogPal, false);
    RealizePalette(hdc);

    const Point16 at = PicturePosition(AboutRect.right, AboutRect.bottom, lpinfo->biWidth, lpinfo->biHeight);
    const auto width = static_cast<std::uint16_t>(lpinfo->biWidth);
    const auto height = static_cast<std::uint16_t>(lpinfo->biHeight);
    // Example: a 40-byte header and 16 colours put the rows at 40 + 16 × 4 = 104; a picture
    // shorter than that has its palette realised but no rows drawn.
    if (offBits <= picture.size())
      SetDIBitsToDevice(hdc, at.x, at.y, width, height, 0, 0, 0, height, picture.subspan(offBits), picture,
                        DIB_RGB_COLORS);

    // The old palette goes back into the DC before the created one is deleted, so no palette still
    // selected is deleted.
    SelectPalette(hdc, hOldPal, false);
    DeleteObject(hLogPal);
  }
  EndPaint(hDlg, &ps);
}

}  // namespace

LRESULT ABOUTDLGPROC(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      Rect AboutRect{};
      GetWindowRect(hDlg, &AboutRect);
      // GetWindowRect gives screen coordinates, and moving the rectangle to the origin makes right
      // and bottom the width and height. For example, (100,50)-(420,290) becomes (0,0)-(320,240),
      // which lands at (160,120) on a 640×480 screen.
      OffsetRect(&AboutRect, -AboutRect.left, -AboutRect.top);
      const Point16 at = CentreOnScreen(AboutRect.right, AboutRect.bottom, GetSystemMetrics(SM_CXSCREEN),
                                        GetSystemMetrics(SM_CYSCREEN));
      MoveWindow(hDlg, at.x, at.y, AboutRect.right, AboutRect.bottom, false);
      return false;
    }
    case WM_PAINT: PaintPicture(hDlg); return false;
    case WM_CTLCOLOR:
      switch (HIWORD(lParam)) {
        case CTLCOLOR_DLG: return reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
        case CTLCOLOR_STATIC:
          SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
          return reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
        default: return false;
      }
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
        case IDCANCEL: EndDialog(hDlg, 0); return true;
        case IDC_OTHERPROGRAMS: WinHelp(hDlg, szHelpFile, HELP_CONTEXT, IDH_OTHERPROGRAMS); return false;
        default: return false;
      }
    // When another window realises its palette, the box repaints so the picture realises its own
    // again; the box's own change is skipped so its repaint does not feed itself.
    case WM_PALETTECHANGED:
      if (reinterpret_cast<HWND>(wParam) != hDlg) InvalidateRect(hDlg, nullptr, true);
      return false;
    default: return false;
  }
}

}  // namespace lumari
