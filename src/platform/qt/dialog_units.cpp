// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/dialog_units.h"

#include <QFontMetrics>

namespace lumari {

// Rounds half away from zero by adding half the divisor before the division truncates: with baseX
// 7, 10 units gives (70 + 2) / 4 = 18, and -10 gives -72 / 4 = -18.
int DialogUnits::X(int units) const { return (units * baseX + (units >= 0 ? 2 : -2)) / 4; }
int DialogUnits::Y(int units) const { return (units * baseY + (units >= 0 ? 4 : -4)) / 8; }
// A ceiling division for non-negative pixels: with baseX 7, 18 pixels gives (72 + 6) / 7 = 11
// units.
int DialogUnits::UnitsX(int pixels) const { return (pixels * 4 + baseX - 1) / baseX; }
int DialogUnits::UnitsY(int pixels) const { return (pixels * 8 + baseY - 1) / baseY; }

// The vertical base is the font's full line height. The horizontal base is half of extent / 26,
// rounded.
DialogUnits UnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int extent = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The average width of the 52 letters, rounded: (extent / 26 + 1) / 2.
  return {(extent / 26 + 1) / 2, metrics.height()};
}

}  // namespace lumari
