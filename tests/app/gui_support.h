// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running the real main window under Qt's offscreen platform, and answering its modal boxes.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace lumari::gui {

// A settings folder of its own for each test, with LUMARI.INI holding `ini` unless it is empty.
class ProfileFixture {
 public:
  explicit ProfileFixture(const std::string& ini = "[Lumari]\r\nSYMTABSIZE=1000\r\n");
  ~ProfileFixture();
  std::filesystem::path dir() const { return dir_ / "lumari"; }
  std::filesystem::path iniFile() const { return dir() / "LUMARI.INI"; }
  std::string ReadIni() const;

 private:
  std::filesystem::path dir_;
};

// Runs the main dialog; `script` runs once it is open and may end it. Returns DialogBox's result.
// `start` runs the dialog; by default DialogBox with the main dialog's procedure.
LRESULT RunMainWindow(const std::function<void(HWND)>& script, const std::function<LRESULT()>& start = {});

// Runs `action` on the next modal window that opens above the current one, once it is active.
void OnNextModal(const std::function<void(QWidget*)>& action);

// How long a test waits for a state of a window at most: long, since a busy machine is slow, but
// never endless. Every wait returns as soon as the state is there.
inline constexpr int kWaitMs = 20000;
// Runs events until `done` holds, at most kWaitMs; false when it never did.
bool WaitUntil(const std::function<bool()>& done);
// Makes `widget`'s window active and gives `widget` the focus; false when that never happened.
bool Focus(QWidget* widget);

QWidget* Control(HWND hDlg, int id);

// The text of the message box that is open, innermost.
std::string MessageText();

// Every caption fits its control, and nothing that shows overlaps anything else that shows.
void ExpectCaptionsFitAndNothingOverlaps(HWND hDlg);

// Types into the dialog's field `id`, over what it held, and presses Enter when asked to.
void TypeInto(HWND dialog, int id, const std::string& text, bool enter);

// While it lives, answers every message box with `answer` and notes it as "caption: text".
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(int answer);
  std::vector<std::string> said;

 private:
  QTimer poll_;
};

// Opens the window's Control menu with Alt+Space and chooses the item whose text is `item` (its
// "&" included); returns each item of the menu as it showed, "-" for a line and "(grey)" after a
// disabled one. `whileOpen` runs while the menu shows.
std::vector<std::string> ChooseFromControlMenu(HWND hDlg, const std::string& item,
                                               const std::function<void(QWidget* menu)>& whileOpen = {});

// Saves a picture of the widget under the build folder's screenshots/ and returns its path.
std::string Screenshot(QWidget* widget, const std::string& name);

}  // namespace lumari::gui
