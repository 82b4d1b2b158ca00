// SPDX-License-Identifier: GPL-3.0-or-later
// Painting: device contexts, the stock brush, icons, palettes and device-independent bitmaps.
#include <QImage>
#include <QWidget>

#include <memory>

#include "platform/dib.h"
#include "platform/qt/internal.h"

namespace lumari {

namespace {

// The system palette: what the last realisation put on the screen.
std::vector<QRgb>& SystemPalette() {
  static std::vector<QRgb> colours;
  return colours;
}

std::span<const std::uint8_t> FindNamed(std::span<const BitmapResource> list, std::string_view name) {
  for (const BitmapResource& entry : list)
    if (entry.name == name) return entry.bytes;
  return {};
}

// A 4- or 8-bit packed bitmap as an image; a null image when it is malformed.
QImage ImageFromDib(std::span<const std::uint8_t> bytes) {
  const auto dib = DecodeDib(bytes);
  if (!dib) return {};
  QImage image(dib->width, dib->height, QImage::Format_RGB32);
  for (int y = 0; y < dib->height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dib->width; ++x) {
      const std::size_t at = dib->indices[static_cast<std::size_t>(y) * dib->width + x] * 4u;
      line[x] = qRgb(dib->colourTable[at + 2], dib->colourTable[at + 1], dib->colourTable[at]);
    }
  }
  return image;
}

// The objects that handles stand for live here from their creation to their deletion.
template <typename T>
class Objects {
 public:
  T* Add(std::unique_ptr<T> object) { return live_.emplace_back(std::move(object)).get(); }
  bool Remove(const T* object) {
    return std::erase_if(live_, [object](const std::unique_ptr<T>& live) { return live.get() == object; }) > 0;
  }

 private:
  std::vector<std::unique_ptr<T>> live_;
};

Objects<DeviceContext>& DeviceContexts() {
  static Objects<DeviceContext> objects;
  return objects;
}
Objects<Icon>& Icons() {
  static Objects<Icon> objects;
  return objects;
}
Objects<Palette>& Palettes() {
  static Objects<Palette> objects;
  return objects;
}

}  // namespace

HDC BeginPaint(HWND hWnd, PaintStruct* ps) {
  auto dc = std::make_unique<DeviceContext>();
  dc->window = hWnd;
  // Outside a paint there is nothing to draw on: the drawing goes nowhere.
  if (hWnd && hWnd->widget && hWnd->host && hWnd->host->painting) {
    dc->painter = std::make_unique<QPainter>(hWnd->widget);
    // A window draws in its client area, below the caption we draw.
    if (&hWnd->host->self == hWnd && !hWnd->host->frame.isNull()) {
      dc->painter->setClipRect(hWnd->widget->rect().marginsRemoved(hWnd->host->frame));
      dc->painter->translate(hWnd->host->frame.left(), hWnd->host->frame.top());
    }
  }
  ps->hdc = DeviceContexts().Add(std::move(dc));
  return ps->hdc;
}

void EndPaint(HWND /*hWnd*/, PaintStruct* ps) {
  if (!ps->hdc) return;
  DeviceContexts().Remove(ps->hdc);
  ps->hdc = nullptr;
}

int SetBkMode(HDC hdc, int mode) {
  if (!hdc) return 0;
  return std::exchange(hdc->bkMode, mode);
}

HBRUSH GetStockObject(int index) {
  static const Brush kLightGrey{QColor(192, 192, 192)};
  return index == LTGRAY_BRUSH ? &kLightGrey : nullptr;
}

QImage ImageOf(HICON icon) { return icon ? icon->image : QImage(); }

HICON LoadIcon(HINSTANCE hInst, std::string_view name) {
  QImage image = hInst ? ImageFromDib(FindNamed(hInst->icons, name)) : SystemIconImage(name);
  if (image.isNull()) return nullptr;
  return Icons().Add(std::make_unique<Icon>(Icon{std::move(image)}));
}

bool DrawIcon(HDC hdc, int x, int y, HICON icon) {
  if (!hdc || !icon) return false;
  if (hdc->painter) hdc->painter->drawImage(x, y, icon->image);
  return true;
}

bool DestroyIcon(HICON icon) { return Icons().Remove(icon); }

HPALETTE CreatePalette(const LogPalette* palette) {
  if (!palette || palette->palVersion != 0x300) return nullptr;
  auto result = std::make_unique<Palette>();
  for (unsigned i = 0; i < palette->palNumEntries && i < palette->palPalEntry.size(); ++i) {
    const PaletteEntry& e = palette->palPalEntry[i];
    result->colours.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
  }
  return Palettes().Add(std::move(result));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, bool /*forceBackground*/) {
  if (!hdc) return nullptr;
  return std::exchange(hdc->selected, palette);
}

unsigned RealizePalette(HDC hdc) {
  if (!hdc || !hdc->selected) return 0;
  hdc->realised = hdc->selected->colours;
  if (SystemPalette() != hdc->realised) {
    SystemPalette() = hdc->realised;
    // Every other open dialog hears that the screen's colours changed, and who changed them.
    for (DialogHost* host : OpenDialogs())
      PostMessage(&host->self, WM_PALETTECHANGED,
                  reinterpret_cast<WPARAM>(hdc->window ? &hdc->window->host->self : nullptr), 0);
  }
  return static_cast<unsigned>(hdc->realised.size());
}

bool DeleteObject(HPALETTE palette) { return Palettes().Remove(palette); }

int SetDIBitsToDevice(HDC hdc, int x, int y, unsigned width, unsigned height, int xSrc, int ySrc, unsigned startScan,
                      unsigned scanLines, std::span<const std::uint8_t> bits, std::span<const std::uint8_t> info,
                      unsigned /*colorUse*/) {
  const auto header = ReadBitmapInfoHeader(info);
  if (!hdc || !header || header->biBitCount != 8 || header->biCompression != 0 || header->biWidth <= 0 ||
      header->biHeight <= 0 || header->biSize > info.size())
    return 0;
  const std::size_t stride = DibStride(header->biWidth, 8);
  const unsigned rows = std::min(scanLines, static_cast<unsigned>(header->biHeight));
  if (startScan != 0 || bits.size() / stride < rows) return 0;

  // Without a realised palette the bitmap's own colour table gives the colours.
  std::vector<QRgb> colours = hdc->realised;
  if (colours.empty()) {
    const std::span<const std::uint8_t> table = info.subspan(header->biSize);
    for (std::size_t at = 0; at + 3 < table.size() && colours.size() < 256; at += 4)
      colours.push_back(qRgb(table[at + 2], table[at + 1], table[at]));
  }
  if (colours.empty()) return 0;

  const int w = static_cast<int>(std::min<unsigned>(width, static_cast<unsigned>(header->biWidth)));
  const int h = static_cast<int>(std::min<unsigned>(height, rows));
  QImage image(w, h, QImage::Format_RGB32);
  for (int row = 0; row < h; ++row) {
    const int sourceRow = static_cast<int>(rows) - 1 - (row + ySrc);  // rows are stored bottom-up
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int col = 0; col < w; ++col) {
      const int sourceCol = col + xSrc;
      // What lies outside the bitmap, on either side of a source origin, is black.
      if (sourceRow < 0 || sourceRow >= static_cast<int>(rows) || sourceCol < 0 || sourceCol >= header->biWidth) {
        line[col] = qRgb(0, 0, 0);
        continue;
      }
      const std::uint8_t index =
          bits[static_cast<std::size_t>(sourceRow) * stride + static_cast<std::size_t>(sourceCol)];
      line[col] = index < colours.size() ? colours[index] : colours[0];
    }
  }
  if (hdc->painter) hdc->painter->drawImage(x, y, image);
  return h;
}

std::span<const std::uint8_t> FindBitmapResource(HINSTANCE hInst, std::string_view name) {
  return hInst ? FindNamed(hInst->bitmaps, name) : std::span<const std::uint8_t>{};
}

}  // namespace lumari
