// SPDX-License-Identifier: GPL-3.0-or-later
// The whole road of a render: the real window, "&Render!", POV.PIF, the runner, POV-Ray, the image.
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../app/gui_support.h"
#include "../support/files.h"
#include "base/resource.h"
#include "options/controls.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Waits for the render that "&Render!" started to leave its files.
bool WaitFor(const std::vector<fs::path>& files) {
  for (int i = 0; i < 600; ++i) {
    if (std::all_of(files.begin(), files.end(), [](const fs::path& f) { return fs::exists(f); })) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class RenderTest : public testing::Test {
 protected:
  // The scene is copied next to the settings: short paths stay within the fields' 79 characters.
  void SetUp() override {
    work = profile.dir() / "w";
    fs::create_directories(work / "out dir");
    fs::copy(LUMARI_SCENES, work);
    setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);
    unsetenv("DISPLAY");  // the runner's output goes to its log, and no window is shown
  }

  // Starts Lumari with these settings and presses "&Render!".
  void Render(const std::string& settings) {
    std::ofstream(profile.iniFile(), std::ios::binary)
        << "[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=" << (work / "ball.pov").string() << "\r\n"
        << settings;
    RunMainWindow([](HWND hDlg) { QTest::mouseClick(gui::Control(hDlg, IDC_RENDER), Qt::LeftButton); });
  }

  std::string Log() const { return testing_support::ReadText(work / "cache" / "lumari" / "render.log"); }

  ProfileFixture profile{""};
  fs::path work;
};

TEST_F(RenderTest, RenderWritesATargaOfTheChosenSizeIntoAFolderWithABlank) {
  const fs::path image = work / "out dir" / "ball.tga";
  Render("OUTFILE=" + image.string() + "\r\nIMAGESIZE=Custom\r\nISWIDTH=40\r\nISHEIGHT=30\r\n");
  ASSERT_TRUE(WaitFor({image})) << Log();
  const auto tga = testing_support::ReadBytes(image);
  ASSERT_GE(tga.size(), 18u + 40 * 30 * 3);
  EXPECT_EQ(tga[1], 0);
  EXPECT_EQ(tga[2], 2) << "uncompressed true colour";
  EXPECT_EQ(tga[12] | tga[13] << 8, 40);
  EXPECT_EQ(tga[14] | tga[15] << 8, 30);
  EXPECT_EQ(tga[16], 24);
  EXPECT_NE(Log().find("povrun +I" + (work / "ball.pov").string()), std::string::npos);
}

// A POV.PIF of the user's own carries the runner's options: Render! renders in strips.
TEST_F(RenderTest, APifOfOnesOwnRendersInStrips) {
  std::ofstream(profile.dir() / "POV.PIF")
      << "[Program]\r\nProgram=" << LUMARI_BUILD_DIR << "/bin/povrun\r\nParameters=--farm=local --strips=2\r\n";
  const fs::path image = work / "ball.tga";
  Render("OUTFILE=" + image.string() + "\r\nIMAGESIZE=160x100\r\n");
  ASSERT_TRUE(WaitFor({image})) << Log();
  EXPECT_NE(Log().find("povrun --farm=local --strips=2 +I"), std::string::npos) << Log();
  EXPECT_NE(Log().find("2 of 2 strips done"), std::string::npos) << Log();
}

// "Render On..." chosen in the window: Render! renders on this machine's processes, through the
// POV.PIF that the dialog wrote into the settings folder.
TEST_F(RenderTest, RenderOnThisMachinesProcessesRendersInStrips) {
  const fs::path image = work / "on.tga";
  std::ofstream(profile.iniFile(), std::ios::binary)
      << "[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=" << (work / "ball.pov").string() << "\r\nOUTFILE=" << image.string()
      << "\r\nIMAGESIZE=160x100\r\n";
  RunMainWindow([](HWND hDlg) {
    gui::OnNextModal([](QWidget*) {
      HWND on = OpenDialogWindows().back();
      QTest::mouseClick(gui::Control(on, IDC_ON_LOCAL), Qt::LeftButton);
      QTest::mouseClick(gui::Control(on, IDOK), Qt::LeftButton);
    });
    gui::ChooseFromControlMenu(hDlg, "&Render On...");
    QTest::mouseClick(gui::Control(hDlg, IDC_RENDER), Qt::LeftButton);
  });
  ASSERT_TRUE(WaitFor({image})) << Log();
  EXPECT_NE(Log().find("povrun --farm=local +I"), std::string::npos) << Log();
  EXPECT_NE(Log().find(" strips done"), std::string::npos) << Log();
}

}  // namespace
}  // namespace lumari
