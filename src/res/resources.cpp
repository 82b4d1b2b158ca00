// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/resources.h"

#include "res/art.h"

namespace lumari {

HINSTANCE hInst = nullptr;

// Builds the dialog, bitmap and icon tables once, on the first call, as function-local statics;
// every later call returns the address of that same table.
HINSTANCE LumariInstance() {
  static const DialogTemplate kDialogs[] = {MainDialogTemplate(), AboutDialogTemplate(), RenderOnDialogTemplate()};
  static const BitmapResource kBitmaps[] = {{"LUMARI", LumariBitmapBytes()}};
  static const BitmapResource kIcons[] = {{"LUMARI", LumariIconBytes()}};
  static const Resources kResources{kDialogs, kBitmaps, kIcons};
  return &kResources;
}

}  // namespace lumari
