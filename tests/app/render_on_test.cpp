// SPDX-License-Identifier: GPL-3.0-or-later
// "Render On..." from the Control menu: the POV.PIF it writes for each way of rendering, the
// user's own lines kept, and what the check of the hosts says.
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "../support/files.h"
#include "base/resource.h"
#include "gui_support.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using gui::ChooseFromControlMenu;
using gui::Control;
using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Opens Render On, runs `fill` in it and presses OK; the messages on the way, "caption: text".
std::vector<std::string> RenderOn(HWND hDlg, const std::function<void(HWND)>& fill) {
  // Copied out of the answerer inside the handler, because the answerer is destroyed when the
  // handler returns.
  std::vector<std::string> said;
  OnNextModal([&](QWidget* dialog) {
    HWND on = OpenDialogWindows().back();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Render On");
    fill(on);
    // Created after `fill`, so only the boxes raised by pressing OK are recorded.
    gui::MessageBoxAnswerer boxes(IDOK);
    QTest::mouseClick(Control(on, IDOK), Qt::LeftButton);
    said = boxes.said;
    // A box that refused OK leaves the dialog open, so it is ended here to let the menu choice
    // return.
    if (!DialogEnded(on)) EndDialog(on, IDCANCEL);
  });
  ChooseFromControlMenu(hDlg, "&Render On...");
  return said;
}

void Type(HWND dialog, int id, const std::string& text) { gui::TypeInto(dialog, id, text, false); }

TEST(RenderOn, EachWayWritesItsParametersIntoPovPifAndKeepsTheUsersOwnLines) {
  ProfileFixture profile;
  const fs::path pif = profile.dir() / "POV.PIF";
  const fs::path hosts = profile.dir() / "hosts";
  // A hosts file that exists, so the SSH case passes its check and raises no box.
  std::ofstream(hosts) << "2/:\n";
  // POV.PIF starts with the user's comment, a [Mine] section and Parameters holding --strips=3,
  // and each way must keep these, changing only its own farm option.
  std::ofstream(pif, std::ios::binary) << "; my own runner's line\r\n[Program]\r\nProgram=povrun\r\n"
                                          "Parameters=--strips=3\r\nDirectory=\r\nTerminal=1\r\n[Mine]\r\nx=1\r\n";
  struct Case {
    int engine;
    std::function<void(HWND)> fill;
    std::string parameters;
  };
  // Each way puts its farm option before the existing --strips=3, and Alone writes no farm option
  // at all.
  const std::vector<Case> cases = {
      {IDC_ON_LOCAL, {}, "--farm=local --strips=3"},
      {IDC_ON_SSH, [&](HWND on) { Type(on, IDC_ON_HOSTS, hosts.string()); },
       "--farm=ssh --hosts=" + hosts.string() + " --strips=3"},
      {IDC_ON_SLURM, [&](HWND on) { Type(on, IDC_ON_PARTITION, "debug"); },
       "--farm=slurm --partition=debug --strips=3"},
      {IDC_ON_ALONE, {}, "--strips=3"},
  };
  RunMainWindow([&](HWND hDlg) {
    for (const Case& c : cases) {
      const auto said = RenderOn(hDlg, [&](HWND on) {
        QTest::mouseClick(Control(on, c.engine), Qt::LeftButton);
        // Only SSH enables the hosts field, and only Slurm enables the partition field.
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(on, IDC_ON_HOSTS)), c.engine == IDC_ON_SSH);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(on, IDC_ON_PARTITION)), c.engine == IDC_ON_SLURM);
        if (c.fill) c.fill(on);
        gui::Screenshot(WidgetOf(on), "render-on-" + std::to_string(c.engine));
        gui::ExpectCaptionsFitAndNothingOverlaps(on);
      });
      EXPECT_EQ(said, std::vector<std::string>{}) << c.parameters;
      const std::string text = testing_support::ReadText(pif);
      // The CRLF on both sides matches the whole Parameters line, so a longer value that merely
      // begins the same way fails.
      EXPECT_NE(text.find("\r\nParameters=" + c.parameters + "\r\n"), std::string::npos) << text;
      for (const char* kept : {"; my own runner's line\r\n", "[Mine]\r\nx=1\r\n", "Program=povrun\r\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    }
    // Opened again, the dialog shows what POV.PIF says.
    const auto said = RenderOn(hDlg, [&](HWND on) {
      EXPECT_TRUE(qobject_cast<QRadioButton*>(Control(on, IDC_ON_ALONE))->isChecked());
      QTest::mouseClick(Control(on, IDC_ON_SSH), Qt::LeftButton);
      // A hosts file that does not exist makes OK raise a box, and RenderOn then cancels the
      // dialog.
      Type(on, IDC_ON_HOSTS, (profile.dir() / "no such file").string());
    });
    EXPECT_EQ(said, std::vector<std::string>{"Render On: The hosts file " + (profile.dir() / "no such file").string() +
                                             " is not there, or is no file."});
  });
}

TEST(RenderOn, AFreshSettingsFolderGetsACopyOfTheInstalledPovPif) {
  ProfileFixture profile;
  RunMainWindow([&](HWND hDlg) {
    // A fresh profile has no POV.PIF, so OK with Local must first copy the installed one and then
    // write --farm=local into it.
    RenderOn(hDlg, [](HWND on) { QTest::mouseClick(Control(on, IDC_ON_LOCAL), Qt::LeftButton); });
  });
  const std::string text = testing_support::ReadText(profile.dir() / "POV.PIF");
  EXPECT_TRUE(text.starts_with("; What \"POV.PIF\" in a command line of Lumari starts")) << text;
  EXPECT_NE(text.find("Parameters=--farm=local\r\n"), std::string::npos) << text;
}

// The check names each host with what ssh says: this machine, a name no resolver knows, a port
// where no ssh server listens.
TEST(RenderOn, TheCheckNamesAHostThatCannotBeReachedWithSshsReason) {
  ProfileFixture profile;
  const fs::path hosts = profile.dir() / "hosts";
  // Lines: a comment, ":", a name under .invalid, which never resolves, and an ssh command to port
  // 1 on this machine, where nothing is expected to listen.
  std::ofstream(hosts) << "# the farm\n:\n4/nohost.invalid\nssh -o StrictHostKeyChecking=no me@127.0.0.1:1\n";
  RunMainWindow([&](HWND hDlg) {
    RenderOn(hDlg, [&](HWND on) {
      QTest::mouseClick(Control(on, IDC_ON_SSH), Qt::LeftButton);
      Type(on, IDC_ON_HOSTS, hosts.string());
      // The check writes its report into IDC_ON_SAID, which is read back with a 4096-byte limit.
      QTest::mouseClick(Control(on, IDC_ON_CHECK), Qt::LeftButton);
      const std::string said = GetDlgItemText(on, IDC_ON_SAID, 4096);
      EXPECT_TRUE(said.starts_with(":: this machine\n")) << said;
      EXPECT_NE(said.find("\nnohost.invalid: cannot be reached: ssh: Could not resolve hostname nohost.invalid"),
                std::string::npos)
          << said;
      // The leading and trailing newlines ensure the whole report line for the ssh command is
      // matched, not just part of it.
      EXPECT_NE(said.find("\nssh -o StrictHostKeyChecking=no me@127.0.0.1:1: cannot be reached: ssh: connect to host "
                          "127.0.0.1 port 1: Connection refused\n"),
                std::string::npos)
          << said;
      gui::Screenshot(WidgetOf(on), "render-on-checked");
    });
  });
}

}  // namespace
}  // namespace lumari
