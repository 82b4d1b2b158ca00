// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing a bitmap from a source origin outside it: what lies outside is black, and nothing is
// read from beyond the bitmap's rows.
#include <QTest>

#include <gtest/gtest.h>

#include "gui_support.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

// A 4 x 4 bitmap of 8 bits, every pixel colour 1 (red).
std::vector<std::uint8_t> RedSquare() {
  std::vector<std::uint8_t> dib(40 + 256 * 4 + 16, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(0, 40);
  put32(4, 4);
  put32(8, 4);
  dib[12] = 1;
  dib[14] = 8;
  put32(20, 16);
  put32(32, 256);
  dib[40 + 4 + 2] = 255;  // colour 1: blue 0, green 0, red 255
  std::fill(dib.begin() + 40 + 1024, dib.end(), 1);
  return dib;
}

struct Origin {
  int xSrc, ySrc;
};
Origin gOrigin;

LRESULT PaintProc(HWND hDlg, unsigned message, WPARAM wParam, LPARAM) {
  if (message == WM_PAINT) {
    static const std::vector<std::uint8_t> dib = RedSquare();
    PaintStruct ps;
    HDC hdc = BeginPaint(hDlg, &ps);
    const std::span<const std::uint8_t> bytes(dib);
    SetDIBitsToDevice(hdc, 0, 0, 4, 4, gOrigin.xSrc, gOrigin.ySrc, 0, 4, bytes.subspan(40 + 1024), bytes,
                      DIB_RGB_COLORS);
    EndPaint(hDlg, &ps);
  }
  if (message == WM_COMMAND && wParam == IDCANCEL) EndDialog(hDlg, 0);
  return 0;
}

constexpr DialogTemplate kCanvas[] = {
    {"CANVAS", WS_POPUP | WS_CAPTION | DS_SETFONT, 10, 10, 40, 20, "Canvas", 8, "MS Sans Serif", {}}};
constexpr Resources kCanvasInstance{kCanvas, {}, {}};

TEST(Gdi, ASourceOriginOutsideTheBitmapDrawsBlackThere) {
  struct Case {
    Origin origin;
    QPoint black, red;
  };
  // The rows are stored bottom-up: a negative y origin lies below the bitmap's last row.
  for (const Case& c : {Case{{-2, -2}, {1, 1}, {3, 3}}, Case{{-3, 0}, {2, 0}, {3, 0}}, Case{{2, 2}, {2, 2}, {1, 1}},
                        Case{{0, -1}, {0, 0}, {0, 1}}}) {
    gOrigin = c.origin;
    gui::ProfileFixture profile;
    gui::RunMainWindow([&](HWND hDlg) {
      gui::OnNextModal([&](QWidget* canvas) {
        const QImage shot = canvas->grab().toImage();
        const double r = shot.devicePixelRatio();
        const QPoint client = ClientArea(OpenDialogWindows().back()).topLeft();
        const auto at = [&](QPoint p) {
          return QColor(shot.pixel(int((client.x() + p.x()) * r), int((client.y() + p.y()) * r)));
        };
        EXPECT_EQ(at(c.black), QColor(Qt::black)) << c.origin.xSrc << "," << c.origin.ySrc;
        EXPECT_EQ(at(c.red), QColor(Qt::red)) << c.origin.xSrc << "," << c.origin.ySrc;
        QTest::keyClick(canvas, Qt::Key_Escape);
      });
      DialogBox(&kCanvasInstance, "CANVAS", hDlg, PaintProc);
    });
  }
}

}  // namespace
}  // namespace lumari
