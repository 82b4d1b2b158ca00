// SPDX-License-Identifier: GPL-3.0-or-later
// The pickers through the open-file dialog of Windows 3.1: titles, filters, the start name, the
// default extension, wildcards, folders, typed paths, names that are not UTF-8, the existence
// checks, the 80-byte buffer and a cancel.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "app/file_pickers.h"
#include "gui_support.h"
#include "options/controls.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using gui::Control;
using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Reads each item's raw bytes from its user data rather than its shown text. For the name with
// byte 0xE9 the shown text is "café", but the bytes are the name as stored on disk.
std::vector<std::string> Items(HWND picker, int id) {
  std::vector<std::string> items;
  auto* list = qobject_cast<QListWidget*>(Control(picker, id));
  for (int i = 0; i < list->count(); ++i)
    items.push_back(list->item(i)->data(Qt::UserRole).toByteArray().toStdString());
  return items;
}

// Types into the File Name box and presses Enter.
void Type(HWND picker, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(Control(picker, kOpenFileNameId));
  // Selecting everything first makes the typed text replace whatever the box held.
  ASSERT_TRUE(gui::Focus(edit));
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

// Chooses the item of list `id` that holds `name` and presses Enter on it.
void Pick(HWND picker, int id, const std::string& name) {
  auto* list = qobject_cast<QListWidget*>(Control(picker, id));
  const auto items = Items(picker, id);
  // The row of `name`, or the list's size when no item holds it.
  const auto row = std::find(items.begin(), items.end(), name) - items.begin();
  ASSERT_LT(row, static_cast<long>(items.size())) << name;
  // The dialog may just be getting the focus back from a message box.
  list->activateWindow();
  list->setFocus();
  // Waits up to 5 seconds for the list to have the focus before it acts on Enter.
  QTRY_VERIFY_WITH_TIMEOUT(list->hasFocus(), 5000);
  list->setCurrentRow(static_cast<int>(row));
  QTest::keyClick(list, Qt::Key_Return);
}

std::string FileNameBox(HWND picker) { return GetDlgItemText(picker, kOpenFileNameId, 4096); }

// A folder of scenes: the picker's world.
struct Scenes {
  fs::path dir;
  // The folder holds a non-UTF-8 name, an upper-case extension, a file of no type, a hidden name
  // beginning with a dot, and two subfolders, one of them with a scene of its own.
  explicit Scenes(const fs::path& root) : dir(root / "sc") {
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "more");
    for (const char* name : {"chess.pov", "chess.tga", "README", "a.inc", "B.POV", "caf\xe9.pov", ".hidden.pov"})
      std::ofstream(dir / name) << "x";
    std::ofstream(dir / "sub" / "deep.pov") << "x";
  }
};

// Opens a picker from the main window, runs `script` in it, and returns the text of field 301 or
// 302 afterwards and the messages shown, each "caption: text".
struct Outcome {
  std::string field;
  std::vector<std::string> said;
};

TEST(FilePicker, OpensWithItsTitleFirstFilterAndTheFilesOfThatType) {
  ProfileFixture profile;
  const Scenes scenes(profile.dir());
  RunMainWindow([&](HWND hDlg) {
    for (const bool input : {true, false}) {
      OnNextModal([&](QWidget* dialog) {
        HWND picker = OpenDialogWindows().back();
        // Screenshots taken at a device pixel ratio above 1 get their own names.
        const std::string scale = dialog->devicePixelRatio() > 1 ? "-scale2" : "";
        gui::Screenshot(dialog, (input ? "picker-input" : "picker-output") + scale);
        EXPECT_EQ(dialog->windowTitle().toStdString(), input ? "Select an Input File" : "Select an Output File");
        auto* types = qobject_cast<QComboBox*>(Control(picker, kOpenTypesId));
        EXPECT_EQ(types->currentText().toStdString(), input ? "Data files (*.pov)" : "TARGA files (*.tga)");
        EXPECT_EQ(FileNameBox(picker), input ? "*.pov" : "*.tga") << "the first pick starts with the pattern";
        // Typing a folder and Enter moves the picker into it rather than picking.
        Type(picker, scenes.dir.string());
        EXPECT_EQ(GetDlgItemText(picker, kOpenFolderId, 4096), scenes.dir.string());
        // "B.POV" matches *.pov despite its case, and ".hidden.pov" is left out.
        const std::vector<std::string> typed = input ? std::vector<std::string>{"B.POV", "caf\xe9.pov", "chess.pov"}
                                                     : std::vector<std::string>{"chess.tga"};
        EXPECT_EQ(Items(picker, kOpenFilesId), typed);
        gui::Screenshot(dialog, (input ? "picker-input-scenes" : "picker-output-scenes") + scale);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // choice would emit it.
        types->setCurrentIndex(1);
        emit types->activated(1);
        EXPECT_EQ(FileNameBox(picker), "*.*");
        // The order ignores case: README comes after chess.tga, although 'R' sorts before 'a' in
        // byte order.
        EXPECT_EQ(Items(picker, kOpenFilesId),
                  (std::vector<std::string>{"a.inc", "B.POV", "caf\xe9.pov", "chess.pov", "chess.tga", "README"}))
            << "Other files (*.*) lists every file, but not the hidden one";
        QTest::keyClick(dialog, Qt::Key_Escape);
      });
      QTest::mouseClick(Control(hDlg, input ? IDC_INPUTFILE : IDC_OUTPUTFILE), Qt::LeftButton);
    }
  });
}

TEST(FilePicker, EachWayOfChoosingGivesTheFullPathOrStaysOpenWithTheReason) {
  ProfileFixture profile;
  const Scenes scenes(profile.dir());
  const std::string dir = scenes.dir.string();
  // A folder of 70 characters under the profile, so that a path through it exceeds the 80-byte
  // buffer.
  const std::string longDir = (profile.dir() / std::string(70, 'd')).string();
  fs::create_directories(longDir);
  std::ofstream(longDir + "/long.pov") << "x";
  // A file and a folder whose names hold a line break.
  std::ofstream(dir + "/new\nline.pov") << "x";
  fs::create_directories(dir + "/a\nb");
  std::ofstream(dir + "/a\nb/y.pov") << "x";
  const std::string kLineBreakRefused =
      "This name holds a line break, which no field can hold.\nPlease rename it, or choose another file.";
  struct Case {
    const char* what;
    bool input;
    std::function<void(HWND picker)> choose;
    std::string field;                 // 301 or 302 afterwards
    std::vector<std::string> said;     // messages on the way, "caption: text"
    const char* screenshot = nullptr;  // of the first message
  };
  const std::vector<Case> cases = {
      {"a name without its extension takes the default one",
       true,
       [&](HWND p) { Type(p, dir + "/chess"); },
       dir + "/chess.pov",
       {}},
      {"the output picker's default extension",
       false,
       [&](HWND p) { Type(p, dir + "/chess"); },
       dir + "/chess.tga",
       {}},
      {"a relative path from the current folder",
       true,
       [&](HWND p) {
         Type(p, dir);
         // The relative path is taken from the folder typed just before.
         Type(p, "sub/deep.pov");
       },
       dir + "/sub/deep.pov",
       {}},
      {"a wildcard lists, Enter on a folder opens it, a double click picks",
       true,
       [&](HWND p) {
         Type(p, dir + "/*.inc");
         EXPECT_EQ(Items(p, kOpenFilesId), std::vector<std::string>{"a.inc"});
         EXPECT_EQ(FileNameBox(p), "*.inc");
         auto* folders = qobject_cast<QListWidget*>(Control(p, kOpenFoldersId));
         const auto rows = Items(p, kOpenFoldersId);
         const auto sub = std::find(rows.begin(), rows.end(), "sub") - rows.begin();
         ASSERT_LT(sub, static_cast<long>(rows.size()));
         // The folder listed just above "sub" is "more", because the folders are sorted.
         EXPECT_EQ(rows[static_cast<std::size_t>(sub) - 1], "more") << "its folders below, sorted";
         ASSERT_TRUE(gui::Focus(folders)) << "Enter opens the folder only while the list has the focus";
         folders->setCurrentRow(static_cast<int>(sub));
         QTest::keyClick(folders, Qt::Key_Return);
         EXPECT_EQ(GetDlgItemText(p, kOpenFolderId, 4096), dir + "/sub");
         // Changing folder keeps the *.inc pattern, and "sub" holds no .inc file.
         EXPECT_EQ(Items(p, kOpenFilesId), std::vector<std::string>{}) << "still *.inc";
         Type(p, "*.pov");
         auto* files = qobject_cast<QListWidget*>(Control(p, kOpenFilesId));
         ASSERT_EQ(files->count(), 1);
         ASSERT_TRUE(gui::WaitUntil([files] { return !files->visualItemRect(files->item(0)).isEmpty(); }));
         const QPoint at = files->visualItemRect(files->item(0)).center();
         // A single click selects the one item, and the double click picks it.
         QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, at);
       },
       dir + "/sub/deep.pov",
       {}},
      {"a name that is not UTF-8, with its bytes",
       true,
       [&](HWND p) {
         Type(p, dir);
         auto* files = qobject_cast<QListWidget*>(Control(p, kOpenFilesId));
         ASSERT_TRUE(gui::Focus(files));
         // Row 1 is the name with byte 0xE9, after B.POV. It is shown as "café", but the field
         // must get the raw byte.
         files->setCurrentRow(1);
         EXPECT_EQ(files->item(1)->text().toStdString(), "caf\u00e9.pov");
         QTest::keyClick(files, Qt::Key_Return);
       },
       dir + "/caf\xe9.pov",
       {}},
      {"a file that does not exist",
       true,
       [&](HWND p) {
         // "nothing" takes the default extension, so the message names nothing.pov.
         Type(p, dir + "/nothing");
         EXPECT_FALSE(DialogEnded(p)) << "the dialog stays open";
         Type(p, dir + "/chess.pov");
       },
       dir + "/chess.pov",
       {"Select an Input File: " + dir +
        "/nothing.pov\nFile not found.\nPlease verify the correct filename was given."}},
      {"a folder that does not exist",
       false,
       [&](HWND p) {
         Type(p, "/no/such/folder/x.tga");
         EXPECT_FALSE(DialogEnded(p)) << "the dialog stays open";
         Type(p, dir + "/chess.tga");
       },
       dir + "/chess.tga",
       {"Select an Output File: /no/such/folder/x.tga\nPath does not exist.\nPlease verify the correct path was "
        "given."}},
      {"a name with a line break, the file's or a folder's on its way",
       true,
       [&](HWND p) {
         Type(p, dir);
         // Each of the three picks is refused with the same message. The line break is shown as
         // '?' in the path.
         Pick(p, kOpenFilesId, "new\nline.pov");
         Pick(p, kOpenFoldersId, "a\nb");
         Pick(p, kOpenFilesId, "y.pov");
         EXPECT_FALSE(DialogEnded(p)) << "the dialog stays open";
         Type(p, dir + "/chess.pov");
       },
       dir + "/chess.pov",
       {"Select an Input File: " + dir + "/new?line.pov\n" + kLineBreakRefused,
        "Select an Input File: " + dir + "/a?b/y.pov\n" + kLineBreakRefused},
       "message-line-break"},
      {"a path longer than 79 bytes",
       true,
       [&](HWND p) { Type(p, longDir + "/long.pov"); },
       "",
       {"WARNING: GetOpenFileName returned Error #12291"}},
      {"a cancel", true, [&](HWND p) { QTest::keyClick(WidgetOf(p), Qt::Key_Escape); }, "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> said;
    std::string field;
    // Clears the last pick, because it becomes the next picker's start name.
    szfilename[0] = '\0';
    RunMainWindow([&](HWND hDlg) {
      // Every message box on the way is read and answered: the dialog's own, and the error box
      // of a failed pick, which follows the dialog.
      QTimer answer;
      // Polls every 5 ms for a message box that has not yet ended on top of the windows. It
      // records the box's caption and text, then ends the box with IDOK.
      QObject::connect(&answer, &QTimer::timeout, [&] {
        HWND top = OpenDialogWindows().back();
        if (GetDlgItem(top, kMessageBoxTextId) == nullptr || DialogEnded(top)) return;
        // Only the first message of a case is captured.
        if (c.screenshot && said.empty()) gui::Screenshot(WidgetOf(top), c.screenshot);
        said.push_back(WidgetOf(top)->windowTitle().toStdString() + ": " + gui::MessageText());
        EndDialog(top, IDOK);
      });
      answer.start(5);
      OnNextModal([&](QWidget*) {
        HWND picker = OpenDialogWindows().back();
        c.choose(picker);
        // Waits for the picker to end. It ends it with 0 if it did not, so the click can return.
        EXPECT_TRUE(gui::WaitUntil([picker] { return DialogEnded(picker); })) << c.what;
        if (!DialogEnded(picker)) EndDialog(picker, 0);
      });
      QTest::mouseClick(Control(hDlg, c.input ? IDC_INPUTFILE : IDC_OUTPUTFILE), Qt::LeftButton);
      // Read once the click has returned, which is when the picker has ended.
      field = GetDlgItemText(hDlg, c.input ? IDC_INFILE : IDC_OUTFILE, 4096);
    });
    EXPECT_EQ(field, c.field) << c.what;
    // The messages must be those the case lists, and in its order.
    EXPECT_EQ(said, c.said) << c.what;
  }
}

// The Directories line shows a path too long for it with "..." where names are left out, never
// cut inside a name without a sign; the path itself stays whole.
TEST(FilePicker, TheFolderLineShortensALongPathVisibly) {
  ProfileFixture profile;
  const fs::path deep = profile.dir() / "povray-3.7" / "scenes" / "advanced";
  fs::create_directories(deep);
  RunMainWindow([&](HWND hDlg) {
    OnNextModal([&](QWidget* dialog) {
      HWND picker = OpenDialogWindows().back();
      Type(picker, deep.string());
      ASSERT_EQ(GetDlgItemText(picker, kOpenFolderId, 4096), deep.string());
      QWidget* line = Control(picker, kOpenFolderId);
      // The text as drawn, which may be shorter than the folder's real text checked above.
      const QString drawn = DrawnText(GetDlgItem(picker, kOpenFolderId));
      gui::Screenshot(dialog, "picker-long-folder");
      EXPECT_LE(line->fontMetrics().horizontalAdvance(drawn), line->contentsRect().width()) << drawn.toStdString();
      // deep.begin() is the root "/", so the next component is the first folder name. The drawn
      // line must start with "/", that folder and "/.../".
      const std::string first = std::string("/").append(std::next(deep.begin())->string()).append("/.../");
      EXPECT_TRUE(drawn.startsWith(QString::fromStdString(first))) << drawn.toStdString();
      EXPECT_TRUE(drawn.endsWith("/advanced")) << drawn.toStdString();
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(Control(hDlg, IDC_INPUTFILE), Qt::LeftButton);
  });
}

// A request that is not the record of 72 bytes the service knows is refused before any dialog.
TEST(FilePicker, ARequestOfAnotherSizeIsRefusedWithItsCode) {
  char file[80] = {};
  // Sizes other than 72. Each is refused with code 1, returns 0 and opens no window.
  for (const std::uint32_t size : {0u, 71u, 76u}) {
    OpenFileName request;
    request.lStructSize = size;
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    EXPECT_EQ(GetOpenFileName(&request), 0) << size;
    EXPECT_EQ(CommDlgExtendedError(), 1u) << size << ": CDERR_STRUCTSIZE";
    EXPECT_TRUE(OpenDialogWindows().empty());
  }
}

TEST(FilePicker, TheLastPickIsTheNextStartNameWhateverThePicker) {
  ProfileFixture profile;
  const Scenes scenes(profile.dir());
  // Clears the last pick so the input picker starts without one.
  szfilename[0] = '\0';
  RunMainWindow([&](HWND hDlg) {
    // Picks chess.pov with the input picker.
    OnNextModal([&](QWidget*) { Type(OpenDialogWindows().back(), scenes.dir.string() + "/chess.pov"); });
    QTest::mouseClick(Control(hDlg, IDC_INPUTFILE), Qt::LeftButton);
    OnNextModal([&](QWidget* dialog) {
      HWND picker = OpenDialogWindows().back();
      // The output picker starts from that name and opens at its folder, but its type list starts
      // at its own first filter, TARGA.
      EXPECT_EQ(FileNameBox(picker), scenes.dir.string() + "/chess.pov");
      EXPECT_EQ(GetDlgItemText(picker, kOpenFolderId, 4096), scenes.dir.string()) << "and opens at its folder";
      EXPECT_EQ(qobject_cast<QComboBox*>(Control(picker, kOpenTypesId))->currentText().toStdString(),
                "TARGA files (*.tga)");
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(Control(hDlg, IDC_OUTPUTFILE), Qt::LeftButton);
    // The output field was empty before, and the cancel leaves it empty.
    EXPECT_EQ(GetDlgItemText(hDlg, IDC_OUTFILE, 80), "") << "a cancel leaves the field as it was";
  });
}

}  // namespace
}  // namespace lumari
