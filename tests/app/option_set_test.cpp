// SPDX-License-Identifier: GPL-3.0-or-later
// Option sets through the real window: the Control menu's Open Options and Save Options As, the
// Save As dialog beside the Open dialog, and the sets that cannot be read.
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

#include "../support/files.h"
#include "app/dialog_form.h"
#include "app/option_sets.h"
#include "gui_support.h"
#include "options/compose.h"
#include "options/controls.h"
#include "options/interlocks.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using gui::ChooseFromControlMenu;
using gui::Control;
using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Types `text` into the file-name field of the Open or Save As picker.
void Type(HWND picker, const std::string& text) { gui::TypeInto(picker, kOpenFileNameId, text, true); }

// Every one of the 31 values of the window, and whether each control of a group is enabled.
std::vector<std::string> Values(HWND hDlg) {
  // The ids are read as contiguous ranges, so a control added inside a range changes the size of
  // the list that is compared.
  DialogForm form(hDlg);
  std::vector<std::string> values;
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) values.push_back(form.GetFieldText(id));
  for (int id : {IDC_VERSION10, IDC_VERSION20}) values.push_back(form.IsChecked(id) ? "on" : "off");
  for (int id = IDC_AAACTIVE; id <= IDC_ANIMATE; ++id) values.push_back(form.IsChecked(id) ? "on" : "off");
  // List choices are recorded as selection indexes turned into strings, so a restored list must
  // land on the same item and not just similar text.
  for (int id : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE})
    values.push_back(std::to_string(form.GetListSelection(id)));
  // For each of the four switches, every member of its group is recorded as enabled "E" or greyed
  // "G", so a set that restores a switch without updating its group's enabling shows up as a
  // difference.
  for (int sw : {IDC_AAACTIVE, IDC_RPIACTIVE, IDC_BSDISABLE, IDC_IMAGESIZE})
    for (int member : GroupMembers(sw)) values.push_back(IsWindowEnabled(GetDlgItem(hDlg, member)) ? "E" : "G");
  return values;
}

using Boxes = gui::MessageBoxAnswerer;

TEST(OptionSets, ASetSavedThenChangedInTheWindowAndOpenedAgainGivesBackEveryValue) {
  ProfileFixture profile;
  const std::string ini = profile.ReadIni();
  // This name has no extension, so Save As must add ".ini" itself, as the check after saving
  // expects.
  const std::string set = (profile.dir() / "mine").string();
  RunMainWindow([&](HWND hDlg) {
    // Values a user typed and clicked: every group in the state its switch does not start in.
    SetDlgItemText(hDlg, IDC_INFILE, "/scenes/chess.pov");
    SetDlgItemText(hDlg, IDC_WIDTH, "1200");
    // Each click toggles its box away from the state it starts in.
    for (int box : {IDC_AAACTIVE, IDC_RPIACTIVE, IDC_BSDISABLE, IDC_PAUSE, IDC_ALLOWABORT})
      QTest::mouseClick(Control(hDlg, box), Qt::LeftButton);
    QTest::mouseClick(Control(hDlg, IDC_VERSION10), Qt::LeftButton);
    DialogForm form(hDlg);
    form.SelectListItem(IDC_IMAGESIZE, "Custom");
    // Called after the selection so that the custom-size group's enabled state, which Values
    // records, matches the Custom choice.
    UpdateCustomSizeGroup(form);
    form.SelectListItem(IDC_QUALITY, "5");
    const std::vector<std::string> saved = Values(hDlg);
    // The composed command line is kept so that, after reopening, the command line can be compared
    // as well as the raw values.
    const std::string line = ComposeCommandLine(form);

    // The handler must be registered before the menu choice, because the choice blocks in the
    // picker's modal loop.
    OnNextModal([&](QWidget* dialog) {
      EXPECT_EQ(dialog->windowTitle().toStdString(), "Save Options As");
      gui::Screenshot(dialog, "save-options-as");
      Type(OpenDialogWindows().back(), set);
    });
    ChooseFromControlMenu(hDlg, "Save Options &As...");
    ASSERT_TRUE(fs::exists(set + ".ini")) << "a name without an extension takes .ini";

    // Changed since: every value other than saved.
    for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) SetDlgItemText(hDlg, id, "typed");
    // Clicking each box flips it, so every check box now differs from its saved state.
    for (int box = IDC_AAACTIVE; box <= IDC_ANIMATE; ++box) QTest::mouseClick(Control(hDlg, box), Qt::LeftButton);
    QTest::mouseClick(Control(hDlg, IDC_VERSION20), Qt::LeftButton);
    for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE})
      form.SelectListItem(list, form.GetListItemText(list, 1));
    UpdateCustomSizeGroup(form);
    ASSERT_NE(Values(hDlg), saved);

    OnNextModal([&](QWidget* dialog) {
      EXPECT_EQ(dialog->windowTitle().toStdString(), "Open Options");
      Type(OpenDialogWindows().back(), set + ".ini");
    });
    // The answerer is set up before the menu choice so that any box raised while the set is opened
    // is recorded, and a clean open records none.
    Boxes boxes(IDOK);
    ChooseFromControlMenu(hDlg, "&Open Options...");
    EXPECT_EQ(boxes.said, std::vector<std::string>{});
    EXPECT_EQ(Values(hDlg), saved);
    EXPECT_EQ(ComposeCommandLine(form), line);
    // Exit closes the window, and the checks after RunMainWindow show that closing also saved
    // LUMARI.INI.
    QTest::mouseClick(Control(hDlg, IDC_EXIT), Qt::LeftButton);
  });
  // Position 0 means the set begins with the section header, uses CRLF line endings and has INFILE
  // as its first key.
  EXPECT_EQ(testing_support::ReadText(set + ".ini").find("[Lumari]\r\nINFILE=/scenes/chess.pov\r\n"), 0u);
  EXPECT_NE(profile.ReadIni(), ini) << "Exit still saves LUMARI.INI";
  EXPECT_NE(profile.ReadIni().find("INFILE=/scenes/chess.pov"), std::string::npos);
}

// Save As on a file that exists, a folder, a folder that cannot be written, and a name without an
// extension: what the dialog says and where the set lands.
TEST(OptionSets, SaveAsAsksBeforeReplacingOpensFoldersAndRefusesAFolderItCannotWrite) {
  ProfileFixture profile;
  const fs::path dir = profile.dir() / "sets";
  const fs::path locked = profile.dir() / "locked";
  fs::create_directories(dir);
  fs::create_directories(locked);
  std::ofstream(dir / "old.ini", std::ios::binary) << "[Lumari]\r\nINFILE=old.pov\r\n";
  // With owner read and execute only, the folder can be listed and entered but no file can be
  // created in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes whatever the bits say: the folder is made immutable for it, until the test ends.
  const bool root = geteuid() == 0;
  // Root ignores permission bits, so the folder is also made immutable, and the test is skipped
  // when that is not possible.
  if (root && std::system(("chattr +i " + locked.string() + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "root cannot make a folder it may not write here (chattr +i failed)";
  // The destructor undoes the immutable flag when the test leaves, even after a failed assertion;
  // because it is declared after `profile`, it runs before the fixture's destructor.
  struct Mutable {
    std::string command;
    ~Mutable() {
      // An empty command, the case when not running as root, runs nothing.
      if (!command.empty() && std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
  } unlock{root ? "chattr -i " + locked.string() : ""};
  struct Case {
    const char* what;
    int answer;  // to every box on the way
    std::function<void(HWND picker)> type;
    std::vector<std::string> said;
    fs::path landed;  // the set written, if any
  };
  const std::string question = "\nThis file already exists.\n\nReplace existing file?";
  const std::vector<Case> cases = {
      {"an existing file, No: the dialog stays, the file as it was",
       7,
       [&](HWND p) {
         Type(p, (dir / "old.ini").string());
         // After the No answer the picker is still open, and Escape then ends it so that the wait
         // below succeeds.
         EXPECT_FALSE(DialogEnded(p));
         QTest::keyClick(WidgetOf(p), Qt::Key_Escape);
       },
       {"Save Options As: " + (dir / "old.ini").string() + question},
       {}},
      {"an existing file named without its extension, Yes",
       6,
       [&](HWND p) { Type(p, (dir / "old").string()); },
       {"Save Options As: " + (dir / "old.ini").string() + question},
       dir / "old.ini"},
      {"a folder opens, then a name in it",
       1,
       [&](HWND p) {
         // Typing a folder's path goes into that folder, shown in kOpenFolderId, instead of ending
         // the picker.
         Type(p, dir.string());
         EXPECT_EQ(GetDlgItemText(p, kOpenFolderId, 4096), dir.string());
         EXPECT_FALSE(DialogEnded(p));
         // "new" is taken relative to the opened folder and gains ".ini", so the set lands at
         // dir/new.ini.
         Type(p, "new");
       },
       {},
       dir / "new.ini"},
      {"a folder that cannot be written",
       1,
       [&](HWND p) {
         Type(p, (locked / "x.ini").string());
         EXPECT_FALSE(DialogEnded(p));
         QTest::keyClick(WidgetOf(p), Qt::Key_Escape);
       },
       {"Save Options As: " + (locked / "x.ini").string() + "\nNo file can be made in this folder: " +
        (root ? "Operation not permitted" : "Permission denied") + ".\nPlease choose another folder."},
       {}},
  };
  for (const Case& c : cases) {
    RunMainWindow([&](HWND hDlg) {
      // The case's text is put into the scene field so that a written set can be told apart by its
      // INFILE line.
      SetDlgItemText(hDlg, IDC_INFILE, c.what);
      Boxes boxes(c.answer);
      OnNextModal([&](QWidget*) {
        HWND picker = OpenDialogWindows().back();
        c.type(picker);
        // Waits because the picker may end only after the case's keys have been handled.
        EXPECT_TRUE(gui::WaitUntil([picker] { return DialogEnded(picker); })) << c.what;
      });
      ChooseFromControlMenu(hDlg, "Save Options &As...");
      EXPECT_EQ(boxes.said, c.said) << c.what;
    });
    if (!c.landed.empty()) {
      EXPECT_NE(testing_support::ReadText(c.landed).find(std::string("INFILE=") + c.what), std::string::npos) << c.what;
    }
  }
  // Offset 10 is the length of "[Lumari]\r\n", so the overwritten old.ini now starts its keys with
  // the INFILE of the Yes case.
  EXPECT_EQ(testing_support::ReadText(dir / "old.ini").find("INFILE=an existing file named"), 10u);
  // No case may leave a file in the locked folder.
  EXPECT_TRUE(fs::is_empty(locked));
}

// A set that cannot be read is named with the reason, and the window keeps every value.
TEST(OptionSets, ASetThatCannotBeReadIsNamedWithItsReasonAndTheWindowKeepsItsValues) {
  ProfileFixture profile;
  const fs::path scene = profile.dir() / "scene.pov";
  // A real file without a [Lumari] section, for the third reason.
  std::ofstream(scene) << "sphere { 0, 1 }\n";
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {profile.dir() / "missing.ini", "No such file or directory"},
      {profile.dir(), "Is a directory"},
      {scene, "it holds no option of Lumari's (no [Lumari] section with its keys)"},
  };
  RunMainWindow([&](HWND hDlg) {
    SetDlgItemText(hDlg, IDC_INFILE, "kept.pov");
    QTest::mouseClick(Control(hDlg, IDC_AAACTIVE), Qt::LeftButton);
    const std::vector<std::string> before = Values(hDlg);
    // Each attempt gets a new answerer, so `said` holds only that path's box.
    for (const auto& [path, reason] : cases) {
      Boxes boxes(IDOK);
      EXPECT_FALSE(OpenOptionSet(hDlg, path.string()));
      EXPECT_EQ(boxes.said,
                std::vector<std::string>{"Lumari: The option set " + path.string() + " could not be read: " + reason +
                                         ".\n\nThe window keeps its options."});
      // The check box clicked above must survive each failed open, like the scene field.
      EXPECT_EQ(Values(hDlg), before) << path;
    }
  });
}

// A drop as a file manager makes it, delivered by Qt to the widget under the pointer.
void Drop(QWidget* target, const std::vector<std::string>& files) {
  // The mime data lives on the stack, which works because sendEvent delivers both events before
  // returning.
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
  data.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // The drop is only delivered if the enter event was accepted, which is why acceptance is checked
  // first.
  EXPECT_TRUE(enter.isAccepted()) << "a drag of files is welcome anywhere on the window";
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// A scene dropped anywhere on the window, a field included, goes into the scene field with its full
// path; a set dropped is opened; anything else is refused with the reason.
TEST(DroppedFiles, ASceneGoesIntoTheSceneFieldAndASetIsOpened) {
  ProfileFixture profile;
  const fs::path scene = profile.dir() / "chess.pov";
  const fs::path set = profile.dir() / "draft.ini";
  std::ofstream(scene) << "sphere { 0, 1 }\n";
  // The set leaves INFILE empty, so opening it clears the scene field, as the checks after the
  // set's drop expect.
  std::ofstream(set, std::ios::binary) << "[Lumari]\r\nIMAGESIZE=320x200\r\nINFILE=\r\nAAACTIVE=1\r\n";
  RunMainWindow([&](HWND hDlg) {
    // A target of 0 drops onto the window itself instead of onto a control.
    for (int target : {IDC_OUTFILE, IDC_AAACTIVE, 0}) {
      // The scene field is cleared and the output field filled before each drop, so each pass
      // proves the scene went only into the scene field.
      SetDlgItemText(hDlg, IDC_INFILE, "");
      SetDlgItemText(hDlg, IDC_OUTFILE, "out.tga");
      Drop(target ? Control(hDlg, target) : WidgetOf(hDlg), {scene.string()});
      EXPECT_EQ(GetDlgItemText(hDlg, IDC_INFILE, 80), scene.string()) << target;
      EXPECT_EQ(GetDlgItemText(hDlg, IDC_OUTFILE, 80), "out.tga") << "the field under the drop takes no text";
    }
    Drop(WidgetOf(hDlg), {set.string()});
    // The set's IMAGESIZE=320x200 is expected at list index 1.
    EXPECT_EQ(DialogForm(hDlg).GetListSelection(IDC_IMAGESIZE), 1);
    EXPECT_TRUE(DialogForm(hDlg).IsChecked(IDC_AAACTIVE));
    EXPECT_EQ(GetDlgItemText(hDlg, IDC_INFILE, 80), "");
    // Both at once: the set, then the scene, in the order dropped.
    Drop(WidgetOf(hDlg), {set.string(), scene.string()});
    // Dropped the other way round, the set's empty INFILE would clear the scene just put in.
    EXPECT_EQ(GetDlgItemText(hDlg, IDC_INFILE, 80), scene.string());

    Boxes boxes(IDOK);
    const std::string image = (profile.dir() / "chess.tga").string();
    // The folder name of 80 "d"s alone makes the path longer than the 79 bytes the scene field
    // holds.
    const std::string deep = (profile.dir() / std::string(80, 'd') / "x.pov").string();
    Drop(WidgetOf(hDlg), {image, deep});
    // Both files are refused with one box each, in the order dropped, and the second box gives the
    // path's actual length.
    EXPECT_EQ(boxes.said,
              (std::vector<std::string>{
                  "Lumari: " + image +
                      " is neither a POV-Ray scene (.pov) nor an option set (.ini).\n\nLumari takes those two kinds "
                      "of file.",
                  "Lumari: The scene " + deep + " cannot go into the scene field: its path is " +
                      std::to_string(deep.size()) +
                      " bytes long, and the field holds 79.\n\nMove or link the scene to a shorter path."}));
    // Neither refused file touches the scene that was already in the field.
    EXPECT_EQ(GetDlgItemText(hDlg, IDC_INFILE, 80), scene.string());
  });
}

}  // namespace
}  // namespace lumari
