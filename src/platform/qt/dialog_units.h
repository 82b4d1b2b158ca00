// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dialog units: a quarter of the dialog font's average character width across, an eighth of its
// height down.
#include <QFont>

namespace lumari {

struct DialogUnits {
  int baseX;
  int baseY;
  // Pixels for units, rounded to the nearest pixel.
  int X(int units) const;
  int Y(int units) const;
  // The fewest units that cover the pixels.
  int UnitsX(int pixels) const;
  int UnitsY(int pixels) const;
};

DialogUnits UnitsOf(const QFont& font);

}  // namespace lumari
