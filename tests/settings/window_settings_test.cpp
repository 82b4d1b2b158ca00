// SPDX-License-Identifier: GPL-3.0-or-later
// The settings through the real window: the bytes of its fields, what a paste does, and what the
// user is told when the file cannot be read at start or is locked at Exit.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../app/gui_support.h"
#include "app/dialog_form.h"
#include "app/lumari.h"
#include "options/compose.h"
#include "options/controls.h"
#include "platform/profile_text.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using gui::Control;
using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

void ClickExit(HWND hDlg) { qobject_cast<QAbstractButton*>(Control(hDlg, IDC_EXIT))->click(); }

std::string Saved(const ProfileFixture& profile, const std::string& key) {
  return FindProfileValue(profile.ReadIni(), "Lumari", key).value_or("<none>");
}

// A text from the file reaches the render and the file again with the same bytes, cut at 79.
TEST(WindowSettings, EveryByteOfAFieldReachesTheRenderAndTheFileCutAt79) {
  struct Case {
    const char* what;
    std::string key, stored, kept;
  };
  const std::vector<Case> cases = {
      {"Windows-1252 past 79 bytes", "INFILE", std::string(85, '\xB0'), std::string(79, '\xB0')},
      {"Windows-1252 after 79 letters", "LIBPATH", std::string(79, 'a') + "\xB2" + "bcd", std::string(79, 'a')},
      {"a byte-order mark inside", "INFILE",
       "ab\xEF\xBB\xBF"
       "cd",
       "ab\xEF\xBB\xBF"
       "cd"},
      {"UTF-8 that the cut would split", "OUTFILE", std::string(78, 'x') + "\xC3\xA9", std::string(78, 'x')},
  };
  for (const Case& c : cases) {
    ProfileFixture profile("[Lumari]\r\nSYMTABSIZE=1000\r\n" + c.key + "=" + c.stored + "\r\n");
    std::string composed;
    RunMainWindow([&](HWND hDlg) {
      composed = ComposeCommandLine(DialogForm(hDlg));
      ClickExit(hDlg);
    });
    const std::string sw = c.key == "INFILE" ? "+I" : c.key == "OUTFILE" ? "+O" : "+L";
    EXPECT_NE(composed.find(" " + sw + c.kept + " "), std::string::npos) << c.what << ": " << composed;
    EXPECT_EQ(Saved(profile, c.key), c.kept) << c.what;
  }
}

// A paste of several lines into a field keeps its first line, and the render and the file agree.
TEST(WindowSettings, APasteOfSeveralLinesKeepsItsFirstLine) {
  struct Case {
    const char* before;
    int caret;
    const char* pasted;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"", 0, "ab\ncd\tef", "ab"},
      {"xy", 1, "1\r\n2", "x1y"},
      {"lib", 3, "\nrest", "lib"},
      {"", 0, "one\ttab", "one\ttab"},
  };
  for (const Case& c : cases) {
    ProfileFixture profile(std::string("[Lumari]\r\nSYMTABSIZE=1000\r\nLIBPATH=") + c.before + "\r\n");
    std::string shown, composed;
    RunMainWindow([&](HWND hDlg) {
      auto* edit = qobject_cast<QLineEdit*>(Control(hDlg, IDC_LIBPATH));
      edit->setFocus();
      edit->setCursorPosition(c.caret);
      QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      shown = edit->text().toStdString();
      composed = ComposeCommandLine(DialogForm(hDlg));
      ClickExit(hDlg);
    });
    EXPECT_EQ(shown, c.after) << c.pasted;
    if (*c.after) {
      EXPECT_NE(composed.find(std::string(" +L") + c.after), std::string::npos) << composed;
    }
    EXPECT_EQ(Saved(profile, "LIBPATH"), c.after) << c.pasted;
  }
}

// A settings file that cannot be read is named at start, once, before the first run's About box.
TEST(WindowSettings, SettingsThatCannotBeReadAreNamedAtStartWithTheReason) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string reason;
    std::string about = {};  // what the save names when it is not the settings file itself
  };
  const std::vector<Case> cases = {
      {"a pipe, which would stall a reader", [](const fs::path& ini) { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); },
       "not a regular file"},
      {"a link to a device", [](const fs::path& ini) { fs::create_symlink("/dev/zero", ini); }, "not a regular file",
       "/dev/zero: "},
      {"a sparse file of 64 GB",
       [](const fs::path& ini) {
         std::ofstream(ini) << "[Lumari]\r\nSYMTABSIZE=1000\r\n";
         fs::resize_file(ini, std::uintmax_t{64} << 30);
       },
       "too large to be read"},
  };
  for (const Case& c : cases) {
    ProfileFixture profile;
    fs::remove(profile.iniFile());
    c.make(profile.iniFile());
    std::vector<std::string> said;
    const auto answer = [&](QWidget* box) {
      if (said.empty()) gui::Screenshot(box, "message-settings-unreadable");
      said.push_back(box->windowTitle().toStdString() + ": " + gui::MessageText());
      QTest::keyClick(box, Qt::Key_Return);
    };
    OnNextModal([&](QWidget* box) {
      answer(box);
      OnNextModal([&](QWidget* about) { QTest::keyClick(about, Qt::Key_Escape); });
    });
    RunMainWindow([&](HWND hDlg) {
      OnNextModal(answer);
      ClickExit(hDlg);
    });
    ASSERT_EQ(said.size(), 2u) << c.what;
    EXPECT_EQ(said[0], "Lumari: The options in " + profile.iniFile().string() + " could not be read: " + c.reason +
                           ".\n\nLumari starts with its first options, and cannot save them there until the file can "
                           "be read.")
        << c.what;
    EXPECT_EQ(said[1], "Lumari: The options could not be saved in " + profile.iniFile().string() + ": " + c.about +
                           c.reason + ".")
        << c.what;
  }
}

// Another program that holds the lock at Exit: after a bounded wait the user may retry or give up.
TEST(WindowSettings, ALockHeldByAnotherProgramAtExitOffersRetryOrGiveUp) {
  for (const bool retry : {true, false}) {
    ProfileFixture profile("[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=old.pov\r\n");
    int other = ::open((profile.dir() / ".LUMARI.INI.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::string said;
    RunMainWindow([&](HWND hDlg) {
      SetDlgItemText(hDlg, IDC_INFILE, "new.pov");
      OnNextModal([&](QWidget* box) {
        said = gui::MessageText();
        gui::Screenshot(box, "message-settings-locked");
        // The other program is done by the time the user answers.
        ::close(other);
        other = -1;
        QTest::keyClick(box, retry ? Qt::Key_Return : Qt::Key_Escape);
      });
      ClickExit(hDlg);
    });
    if (other >= 0) ::close(other);
    EXPECT_EQ(said, "Another program is writing the options to " + profile.iniFile().string() +
                        " right now.\n\nRetry when it is done, or Cancel to end Lumari without saving this run's "
                        "options.");
    EXPECT_EQ(Saved(profile, "INFILE"), retry ? "new.pov" : "old.pov");
  }
}

// A save that the lock file beside the settings stops names the lock file, not only the settings.
TEST(WindowSettings, ASaveThatTheLockFileStopsNamesIt) {
  ProfileFixture profile("[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=old.pov\r\n");
  const fs::path lock = profile.dir() / ".LUMARI.INI.lock";
  fs::create_directories(lock);
  std::string said;
  RunMainWindow([&](HWND hDlg) {
    OnNextModal([&](QWidget* box) {
      said = gui::MessageText();
      QTest::keyClick(box, Qt::Key_Return);
    });
    ClickExit(hDlg);
  });
  EXPECT_EQ(said, "The options could not be saved in " + profile.iniFile().string() + ": " + lock.string() +
                      ": Is a directory.");
  EXPECT_EQ(Saved(profile, "INFILE"), "old.pov");
}

// Render! with no terminal to show the render in: the render starts, and the user is told once.
TEST(WindowSettings, WithoutATerminalRenderSaysOnceWhereTheRendersWordsGo) {
  ProfileFixture profile("[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=scene.pov\r\n");
  // A POV.PIF of the user's that asks for a terminal, and a PATH on which there is none.
  std::ofstream(profile.dir() / "POV.PIF") << "[Program]\r\nProgram=/bin/true\r\nTerminal=1\r\n";
  fs::create_directories(profile.dir() / "empty");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* display = std::getenv("DISPLAY");
  const std::string oldDisplay = display ? display : "";
  ::setenv("PATH", (profile.dir() / "empty").c_str(), 1);
  ::setenv("DISPLAY", ":0", 1);
  std::vector<std::string> said;
  RunMainWindow([&](HWND hDlg) {
    const auto render = [&] {
      OnNextModal([&](QWidget* box) {
        said.push_back(gui::MessageText());
        QTest::keyClick(box, Qt::Key_Return);
      });
      qobject_cast<QAbstractButton*>(Control(hDlg, IDC_RENDER))->click();
    };
    render();
    render();  // nothing more to say: the watch for a second box finds none
    ClickExit(hDlg);
  });
  ::setenv("PATH", path.c_str(), 1);
  if (display)
    ::setenv("DISPLAY", oldDisplay.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("No terminal window was found"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("lumari/render.log"), std::string::npos) << said[0];
}

}  // namespace
}  // namespace lumari
