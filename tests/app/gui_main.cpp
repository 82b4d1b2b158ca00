// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI tests run the real widgets on Qt's offscreen platform, in the style of the program.
#include <QApplication>

#include <gtest/gtest.h>

#include "app/globals.h"
#include "platform/qt/look.h"
#include "res/resources.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  lumari::hInst = lumari::LumariInstance();
  lumari::SetUpProgram({"Lumari", "io.github.lumari.Lumari"}, lumari::hInst);
  return RUN_ALL_TESTS();
}
