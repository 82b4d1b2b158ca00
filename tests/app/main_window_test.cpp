// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "app/dialog_form.h"
#include "app/file_pickers.h"
#include "app/globals.h"
#include "app/lumari.h"
#include "gui_support.h"
#include "launch/launch.h"
#include "options/compose.h"
#include "options/controls.h"
#include "options/interlocks.h"
#include "options/memory_form.h"
#include "platform/profile_file.h"
#include "platform/qt/help_engine.h"
#include "platform/qt/inspect.h"
#include "settings/settings.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using gui::Control;
using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Every option that a group governs shows, with the defaults otherwise.
const std::string kEveryGroupEnabled =
    "[Lumari]\r\nSYMTABSIZE=1000\r\nAAACTIVE=1\r\nRPIACTIVE=1\r\nIMAGESIZE=Custom\r\n";

// Reads the enabled state through GetDlgItem and IsWindowEnabled rather than from the widget, so
// each check sees what the dialog layer reports for a control id.
bool Enabled(HWND hDlg, int id) { return IsWindowEnabled(GetDlgItem(hDlg, id)); }

// Everything a user could see change in the form.
std::string FormState(HWND hDlg) {
  // Builds one string from the composed command line, the text of each field id, a digit per
  // button id and each list's selection index, so two calls match only when nothing a user could
  // see has changed.
  DialogForm form(hDlg);
  std::string state = ComposeCommandLine(form);
  // Walks every id from IDC_INFILE through IDC_CLOCK; the "|" before each text keeps two fields
  // "ab" and "c" apart from "a" and "bc".
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) state.append("|").append(form.GetFieldText(id));
  for (int id : {401, 402, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510}) state += form.IsChecked(id) ? "1" : "0";
  // The comma does the same for list indices, which may have more than one digit.
  for (int id : {601, 602, 603, 604}) state.append(",").append(std::to_string(form.GetListSelection(id)));
  return state;
}

// ASSERT_NE in a void helper returns only from this helper, so a test that clicks a missing
// control still runs on after the failure is recorded.
void Click(HWND hDlg, int id) {
  auto* button = qobject_cast<QAbstractButton*>(Control(hDlg, id));
  ASSERT_NE(button, nullptr) << id;
  // The click goes through Qt's mouse events, the path a user's click takes, rather than calling
  // click() on the button.
  QTest::mouseClick(button, Qt::LeftButton);
}

TEST(MainWindow, FirstRunShowsTheAboutBoxBeforeTheMainWindowAndSavesEveryKeyOnExit) {
  // An empty profile text gives a first run, whose About box comes up during startup.
  ProfileFixture profile("");
  bool mainVisibleUnderAbout = true;
  std::string aboutCaption;
  // Registered before RunMainWindow so that it catches the modal shown at startup; the first open
  // dialog is the main window, and its visibility at that moment is recorded.
  OnNextModal([&](QWidget* about) {
    aboutCaption = about->windowTitle().toStdString();
    mainVisibleUnderAbout = WidgetOf(OpenDialogWindows().front())->isVisible();
    gui::Screenshot(about, "about-box");
    QTest::keyClick(about, Qt::Key_Escape);
  });
  RunMainWindow([&](HWND hDlg) {
    EXPECT_EQ(aboutCaption, "Tessaly presents...");
    EXPECT_FALSE(mainVisibleUnderAbout);
    EXPECT_TRUE(Control(hDlg, IDC_RENDER)->isVisible());
    gui::Screenshot(WidgetOf(hDlg), "main-window-first-run");
    // On a first run the anti-aliasing box starts unchecked, so every member of its group is grey,
    // while the members of the IDC_BSDISABLE group are enabled.
    for (int member : GroupMembers(IDC_AAACTIVE)) EXPECT_FALSE(Enabled(hDlg, member)) << member;
    for (int member : GroupMembers(IDC_BSDISABLE)) EXPECT_TRUE(Enabled(hDlg, member)) << member;
    Click(hDlg, IDC_EXIT);
  });
  const std::string ini = profile.ReadIni();
  EXPECT_TRUE(ini.starts_with("[Lumari]\r\nINFILE=\r\n"));
  EXPECT_NE(ini.find("DISTYPE=Autodetect (S)VGA type\r\n"), std::string::npos);
  // Counts the '=' characters of the saved file as its keys.
  EXPECT_EQ(std::count(ini.begin(), ini.end(), '='), 31);
}

TEST(MainWindow, CheckBoxesToggleOnlyThroughTheProcedureAndGreyTheirGroups) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    auto* box = qobject_cast<QCheckBox*>(Control(hDlg, IDC_AAACTIVE));
    ASSERT_FALSE(box->isChecked());
    // The box starts unchecked, so a single click must leave it checked; a click that toggled
    // twice would leave it unchecked.
    Click(hDlg, IDC_AAACTIVE);
    EXPECT_TRUE(box->isChecked()) << "one click, one toggle";
    for (int member : GroupMembers(IDC_AAACTIVE)) EXPECT_TRUE(Enabled(hDlg, member)) << member;
    Click(hDlg, IDC_BSDISABLE);
    for (int member : GroupMembers(IDC_BSDISABLE)) EXPECT_FALSE(Enabled(hDlg, member)) << member;
    QTest::keyClick(Control(hDlg, IDC_PAUSE), Qt::Key_Space);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Control(hDlg, IDC_PAUSE))->isChecked()) << "the space bar clicks too";
    Click(hDlg, IDC_AAACTIVE);
    EXPECT_FALSE(box->isChecked());
    // Turning the group's box off again greys its members at once.
    EXPECT_FALSE(Enabled(hDlg, IDC_AAUSEJITTER));
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Control(hDlg, IDC_AAUSEJITTER))->isChecked()) << "greyed, not cleared";
  });
}

TEST(MainWindow, TheRadioPairMovesByItself) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    auto* one = qobject_cast<QRadioButton*>(Control(hDlg, IDC_VERSION10));
    auto* two = qobject_cast<QRadioButton*>(Control(hDlg, IDC_VERSION20));
    EXPECT_TRUE(two->isChecked());
    // The test never unchecks IDC_VERSION20 itself; the pair moves on its own, and Exit then saves
    // the choice as VERSIONCOMP=1.
    Click(hDlg, IDC_VERSION10);
    EXPECT_TRUE(one->isChecked());
    EXPECT_FALSE(two->isChecked());
    Click(hDlg, IDC_EXIT);
  });
  EXPECT_NE(profile.ReadIni().find("VERSIONCOMP=1\r\n"), std::string::npos);
}

TEST(MainWindow, TheImageSizeListEnablesTheCustomFieldsOnCustomWithTheArrowKeys) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    auto* list = qobject_cast<QComboBox*>(Control(hDlg, IDC_IMAGESIZE));
    list->setFocus();
    EXPECT_EQ(list->currentText(), "640x480");
    // From the default 640x480, three Down presses reach Custom.
    for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText(), "Custom");
    for (int member : GroupMembers(IDC_IMAGESIZE)) EXPECT_TRUE(Enabled(hDlg, member)) << member;
    // A single Up leaves Custom, so a keyboard change of selection must drive the interlock both
    // ways, not only a choice from the popup.
    QTest::keyClick(list, Qt::Key_Up);
    for (int member : GroupMembers(IDC_IMAGESIZE)) EXPECT_FALSE(Enabled(hDlg, member)) << member;
  });
}

TEST(MainWindow, TabVisitsTheTabStopsInTemplateOrder) {
  // Every group is enabled so that all their members are tab stops; Qt gives no focus to a
  // disabled widget, so a grey member would drop out of the order.
  ProfileFixture profile(kEveryGroupEnabled);
  RunMainWindow([](HWND hDlg) {
    gui::Screenshot(WidgetOf(hDlg), "main-window-every-group-enabled");
    ASSERT_TRUE(gui::Focus(Control(hDlg, IDC_INPUTFILE)));
    std::vector<int> visited;
    // 38 steps give one id for each expected entry; each step records the id of the focused
    // control and then presses Tab on that widget.
    for (int step = 0; step < 38; ++step) {
      QWidget* focus = QApplication::focusWidget();
      // A focus on a widget that is no dialog control records nothing, which leaves visited
      // shorter than expected.
      for (HWND control : DialogControls(hDlg))
        if (WidgetOf(control) == focus) visited.push_back(ControlId(control));
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The template's order is not numeric: 301 comes between 201 and 202, and 510 comes before
    // 304.
    const std::vector<int> expected = {201, 301, 202, 302, 401, 402, 303, 501, 305, 502, 306, 307, 503,
                                       504, 505, 510, 304, 316, 506, 507, 601, 602, 308, 603, 604, 309,
                                       310, 508, 311, 313, 312, 314, 509, 315, 203, 204, 205, 206};
    EXPECT_EQ(visited, expected);
  });
}

TEST(MainWindow, MnemonicsClickTheirControls) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    ASSERT_TRUE(gui::Focus(Control(hDlg, IDC_INPUTFILE)));
    struct Case {
      Qt::Key key;
      int id;
    };
    // Each case pairs an Alt letter with the check box or radio button it should click.
    for (const Case& c : {Case{Qt::Key_T, 501}, Case{Qt::Key_P, 503}, Case{Qt::Key_C, 504}, Case{Qt::Key_K, 505},
                          Case{Qt::Key_U, 510}, Case{Qt::Key_V, 506}, Case{Qt::Key_G, 507}, Case{Qt::Key_E, 508},
                          Case{Qt::Key_D, 509}, Case{Qt::Key_1, 401}}) {
      auto* button = qobject_cast<QAbstractButton*>(Control(hDlg, c.id));
      // The state is compared with its own earlier value rather than with a fixed one, so a case
      // holds whether the profile starts with the button checked or not.
      const bool before = button->isChecked();
      // The key goes to whatever holds the focus, as a user's keystroke would.
      QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
      // A mnemonic clicks the way a mouse would, after a short press.
      EXPECT_TRUE(gui::WaitUntil([&] { return button->isChecked() != before; })) << c.id;
    }
  });
}

TEST(MainWindow, EscapeAndEnterChangeNothing) {
  ProfileFixture profile(kEveryGroupEnabled);
  RunMainWindow([](HWND hDlg) {
    // A snapshot of everything visible, taken before Escape, Return and Enter are pressed; all
    // three must leave it unchanged and keep the dialog open.
    const std::string before = FormState(hDlg);
    ASSERT_TRUE(gui::Focus(Control(hDlg, IDC_LIBPATH)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(gui::Focus(Control(hDlg, IDC_AAACTIVE)));
    // Qt::Key_Enter is the keypad key and is distinct from Key_Return, so both are tried.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_TRUE(WidgetOf(hDlg)->isVisible());
    EXPECT_FALSE(DialogEnded(hDlg));
    EXPECT_EQ(FormState(hDlg), before);
  });
}

TEST(MainWindow, CloseSavesExactlyLikeExit) {
  std::string byExit, byClose;
  // The same edits are ended once by Exit and once by closing the window, and the two saved files
  // must be equal byte for byte.
  for (bool close : {false, true}) {
    ProfileFixture profile;
    const LRESULT result = RunMainWindow([close](HWND hDlg) {
      Click(hDlg, IDC_AAACTIVE);
      qobject_cast<QLineEdit*>(Control(hDlg, IDC_INFILE))->setText("scene.pov");
      if (close) {
        // close() only posts the exit, so the window is still shown until the event loop runs it;
        // WaitUntil keeps that loop turning.
        WidgetOf(hDlg)->close();
        EXPECT_TRUE(WidgetOf(hDlg)->isVisible()) << "the posted exit has not run yet";
        EXPECT_TRUE(gui::WaitUntil([hDlg] { return DialogEnded(hDlg); }));
      } else {
        Click(hDlg, IDC_EXIT);
      }
      EXPECT_TRUE(DialogEnded(hDlg));
    });
    // RunMainWindow hands back the dialog's result, which is 0 whichever way it ended.
    EXPECT_EQ(result, 0);
    (close ? byClose : byExit) = profile.ReadIni();
  }
  EXPECT_NE(byExit.find("INFILE=scene.pov\r\n"), std::string::npos);
  EXPECT_EQ(byClose, byExit);
}

TEST(MainWindow, OnlyTheExactCommandTailSlashCTurnsThePreviewOn) {
  ProfileFixture profile;
  // Only the exact tail "/C" sets bShowComLine to 1; lower case, a further argument, a leading
  // space and an empty tail all leave it at 0.
  for (const auto& [tail, preview] :
       std::vector<std::pair<const char*, int>>{{"/C", 1}, {"/c", 0}, {"/C x", 0}, {" /C", 0}, {"", 0}}) {
    // bShowComLine is a global, so it is reset before each run and once more after the loop,
    // leaving no 1 behind for later tests.
    bShowComLine = 0;
    const char* commandTail = tail;  // a structured binding cannot be captured by clang 14
    // The second argument runs WINMAIN itself with the chosen tail, and the window callback does
    // nothing.
    RunMainWindow([](HWND) {}, [&] { return static_cast<LRESULT>(WINMAIN(hInst, nullptr, commandTail, SW_SHOW)); });
    EXPECT_EQ(bShowComLine, preview) << '"' << tail << '"';
  }
  bShowComLine = 0;
}

// A settings file that cannot be read starts a first run; its save fails with the reason.
TEST(MainWindow, SettingsThatCannotBeReadOrSavedGiveAFirstRunAndAReason) {
  // spoil turns the settings path into something that cannot be read, reason is the system's
  // message expected in both boxes, and a null screenshot means no picture for that case.
  struct Case {
    std::function<void(const fs::path&)> spoil;
    std::string reason;
    const char* screenshot;
  };
  for (const Case& c : std::vector<Case>{
           {[](const fs::path& ini) { fs::create_directories(ini); }, "Is a directory", "message-save-failed"},
           {[](const fs::path& ini) { fs::create_symlink(ini.filename(), ini); }, "Too many levels of symbolic links",
            nullptr},
       }) {
    ProfileFixture profile;
    // The fixture's file is removed first, so that spoil can create a directory or a link at the
    // same path.
    fs::remove(profile.iniFile());
    c.spoil(profile.iniFile());
    std::string said, saidAtStart;
    bool aboutShown = false;
    // The read error is the first modal; its handler registers the About box only then, because a
    // first run shows that box after the error is closed.
    OnNextModal([&](QWidget* box) {  // said at start, once
      saidAtStart = box->windowTitle().toStdString() + ": " + gui::MessageText();
      OnNextModal([&](QWidget* about) {  // nothing read: a first run
        aboutShown = true;
        QTest::keyClick(about, Qt::Key_Escape);
      });
      QTest::keyClick(box, Qt::Key_Return);
    });
    const LRESULT result = RunMainWindow([&](HWND hDlg) {
      // Registered inside the window callback, so it catches the box from the save that Exit
      // starts, not the box shown at startup.
      OnNextModal([&](QWidget* box) {
        said = box->windowTitle().toStdString() + ": " + gui::MessageText();
        if (c.screenshot) gui::Screenshot(box, c.screenshot);
        QTest::keyClick(box, Qt::Key_Return);
      });
      Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(aboutShown) << c.reason;
    EXPECT_EQ(saidAtStart, "Lumari: The options in " + profile.iniFile().string() + " could not be read: " + c.reason +
                               ".\n\nLumari starts with its first options, and cannot save them there until the "
                               "file can be read.");
    EXPECT_EQ(said, "Lumari: The options could not be saved in " + profile.iniFile().string() + ": " + c.reason + ".");
  }
}

// Paths written under a single-byte code page: shown as Windows-1252, kept byte for byte.
TEST(MainWindow, BytesThatAreNotUtf8SurviveTheWindowAndRenderComposesWhatLumariComposePrints) {
  // Byte 0xDC and the bytes FF, FE and 80 are not valid UTF-8 as they stand, so the window must
  // carry them without turning them into something else.
  ProfileFixture profile("[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=GR\xDCN.POV\r\nLIBPATH=\xFF\xFE\x80lib\r\n");
  // The file as a save writes it, and the line as lumari-compose reads it from the file.
  ProfileFileService files(profile.dir());
  // Loads into a window-less MemoryForm and saves it, so that before is the file in exactly the
  // form a save writes.
  MemoryForm loaded;
  LoadSettings(loaded, files, {});
  // A successful save returns a false value here; anything else stops the test.
  ASSERT_FALSE(SaveSettingsFile(loaded, files));
  const std::string before = profile.ReadIni();
  // The raw bytes must appear unchanged in the command line that is composed from the file.
  const std::string printed = ComposeCommandLine(loaded);
  ASSERT_NE(printed.find("+IGR\xDCN.POV +L\xFF\xFE\x80lib"), std::string::npos) << printed;

  std::string composed, shown;
  RunMainWindow([&](HWND hDlg) {
    shown = qobject_cast<QLineEdit*>(Control(hDlg, IDC_INFILE))->text().toStdString();
    composed = ComposeCommandLine(DialogForm(hDlg));
    Click(hDlg, IDC_EXIT);
  });
  // The field shows byte 0xDC as U+00DC, its Windows-1252 reading, while composing from the window
  // still yields the original bytes.
  EXPECT_EQ(shown, "GR\u00DCN.POV");
  EXPECT_EQ(composed, printed);
  EXPECT_EQ(profile.ReadIni(), before) << "Exit keeps every byte";
}

TEST(MainWindow, RenderWithPreviewShowsTheLineAndItsLengthAndCancelStartsNothing) {
  ProfileFixture profile("[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=chess.pov\r\n");
  // Turns the preview on directly through the global; it is reset after the run so that later
  // tests start with it off.
  bShowComLine = 1;
  std::string caption, text;
  QColor background;
  RunMainWindow([&](HWND hDlg) {
    OnNextModal([&](QWidget* box) {
      caption = box->windowTitle().toStdString();
      text = gui::MessageText();
      background = box->palette().color(QPalette::Window);
      gui::Screenshot(box, "message-preview");
      // Escape cancels the preview, so Render starts nothing.
      QTest::keyClick(box, Qt::Key_Escape);
    });
    Click(hDlg, IDC_RENDER);
  });
  bShowComLine = 0;
  const std::string line = "POV.PIF +Ichess.pov -P -C +X -V +W640 +H480";
  EXPECT_EQ(text, line);
  // The length in the caption is that of the shown line: 43 characters here.
  EXPECT_EQ(caption, "LUMARI POV-Ray Command Line - Length = " + std::to_string(line.size()));
  EXPECT_EQ(background, QColor(192, 192, 192));
}

TEST(MainWindow, ALongLineGetsOppsAndAFailedStartShowsItsCode) {
  // With 79 a's and 60 b's the composed line is over the limit, so the first Render gives the Opps
  // box; clearing OUTFILE afterwards brings the line under the limit, so the second Render gets as
  // far as starting the program.
  ProfileFixture profile("[Lumari]\r\nSYMTABSIZE=1000\r\nINFILE=" + std::string(79, 'a') +
                         "\r\nOUTFILE=" + std::string(60, 'b') + "\r\n");
  // POV.PIF names a program that does not exist, so the start fails with error code 2, the Windows
  // code for a file that was not found.
  std::ofstream(profile.dir() / "POV.PIF") << "[Program]\r\nProgram=no-such-renderer\r\n";
  std::vector<std::string> shown;
  RunMainWindow([&](HWND hDlg) {
    OnNextModal([&](QWidget* box) {
      shown.push_back(box->windowTitle().toStdString() + ": " + gui::MessageText());
      gui::Screenshot(box, "message-opps");
      QTest::keyClick(box, Qt::Key_Return);
    });
    Click(hDlg, IDC_RENDER);
    SetDlgItemText(hDlg, IDC_OUTFILE, "");
    OnNextModal([&](QWidget* box) {
      shown.push_back(box->windowTitle().toStdString() + ": " + gui::MessageText());
      gui::Screenshot(box, "message-error");
      QTest::keyClick(box, Qt::Key_Return);
    });
    Click(hDlg, IDC_RENDER);
  });
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Opps!: The command line has exceeded the maximum allowed length.  Place some options in a "
                       "POVRAY.DEF file.",
                       "Error: WinExec failed; error code = 2"}));
}

TEST(MainWindow, ALong79CharacterPathStaysWholeWhileTypingStopsAtTheEdge) {
  const std::string folder = "/home/someone/a/rather/long/folder/of/scenes/";
  // The x's fill exactly what is left after the folder and the four characters of ".pov", so path
  // is 79 characters long.
  const std::string path = folder + std::string(79 - folder.size() - 4, 'x') + ".pov";
  ASSERT_EQ(path.size(), 79u);
  ProfileFixture profile("[Lumari]\r\nSYMTABSIZE=1000\r\nAAACTIVE=1\r\nINFILE=" + path + "\r\n");
  RunMainWindow([&](HWND hDlg) {
    DialogForm form(hDlg);
    EXPECT_EQ(form.GetFieldText(IDC_INFILE), path);
    auto* tolerance = qobject_cast<QLineEdit*>(Control(hDlg, IDC_AATOLERANCE));
    // Cleared and focused so that only the typed digits take up its visible width.
    tolerance->clear();
    tolerance->setFocus();
    const int beepsBefore = RefusalBeeps();
    QTest::keyClicks(tolerance, "0.123456789");
    const QString typed = tolerance->text();
    EXPECT_LT(typed.size(), 11) << "typing stops at the right edge";
    EXPECT_TRUE(QString("0.123456789").startsWith(typed));
    // Each of the 11 characters is either taken or refused with one beep, so the number of beeps
    // plus the typed length makes 11.
    EXPECT_EQ(RefusalBeeps() - beepsBefore, 11 - typed.size()) << "a beep for each refused character";
    // A paste puts in as much as fits, as typing does, and beeps once for the rest.
    for (const int caret : {0, 1}) {
      tolerance->setText("5");
      tolerance->setCursorPosition(caret);
      QGuiApplication::clipboard()->setText("0.123456789");
      const int beepsBeforePaste = RefusalBeeps();
      QTest::keyClick(tolerance, Qt::Key_V, Qt::ControlModifier);
      // With the caret at 0 the old "5" ends up last, so chopping it leaves what was pasted; with
      // the caret at 1 the "5" is first, so mid(1) leaves what was pasted.
      const QString pasted = caret == 0 ? tolerance->text().chopped(1) : tolerance->text().mid(1);
      // The paste fills the field to the same length that typing reached.
      EXPECT_EQ(tolerance->text().size(), typed.size()) << caret;
      EXPECT_TRUE(QString("0.123456789").startsWith(pasted)) << caret << ": " << tolerance->text().toStdString();
      EXPECT_EQ(tolerance->cursorPosition(), caret + pasted.size()) << caret;
      EXPECT_EQ(RefusalBeeps() - beepsBeforePaste, 1) << caret;
    }
    auto* input = qobject_cast<QLineEdit*>(Control(hDlg, IDC_INFILE));
    input->setFocus();
    // end(false) moves the caret to the end without selecting anything, so "zz" could only be
    // appended.
    input->end(false);
    QTest::keyClicks(input, "zz");
    EXPECT_EQ(input->text().toStdString(), path) << "a field already past its edge takes no more";
    Click(hDlg, IDC_EXIT);
  });
  EXPECT_NE(profile.ReadIni().find("INFILE=" + path + "\r\n"), std::string::npos);
}

TEST(MainWindow, HelpOpensItsIndexAndExitClosesIt) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    Click(hDlg, IDC_HELP);
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_TRUE(HelpWindow()->isVisible());
    EXPECT_EQ(HelpTopicTitle(), "Lumari Help") << "the contents";
    // The help window is not modal: no modal widget is active while it is open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing keeps the user from the help window";
    Click(hDlg, IDC_EXIT);
    // Exit also closes the help window, after which HelpWindow returns null.
    EXPECT_EQ(HelpWindow(), nullptr);
  });
}

TEST(MainWindow, ColoursAreLightGreyButFieldsAndListsKeepTheWindowColours) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    const QColor grey(192, 192, 192);
    EXPECT_EQ(WidgetOf(hDlg)->palette().color(QPalette::Window), grey);
    const QImage shot = WidgetOf(hDlg)->grab().toImage();
    const QWidget* field = Control(hDlg, IDC_LIBPATH);
    // The pixel at the centre of the field in the main window's grab has the field's Base colour,
    // not the grey of the window.
    EXPECT_EQ(QColor(shot.pixel(field->geometry().center())), field->palette().color(QPalette::Base));
    EXPECT_NE(field->palette().color(QPalette::Base), grey);
    // Two pixels in from the left edge, at half the height, the grab shows the window's grey.
    EXPECT_EQ(QColor(shot.pixel(2, WidgetOf(hDlg)->height() / 2)), grey);
  });
}

TEST(MainWindow, AMinimisedWindowShowsItsIconAtTwoTwo) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    EXPECT_FALSE(IsIconic(hDlg));
    WidgetOf(hDlg)->showMinimized();
    ASSERT_TRUE(IsIconic(hDlg));
    // The window's own painting, without the controls a minimised window does not show.
    QImage shot(WidgetOf(hDlg)->size(), QImage::Format_RGB32);
    WidgetOf(hDlg)->render(&shot, {}, {}, QWidget::DrawWindowBackground);
    HICON icon = LoadIcon(hInst, "LUMARI");
    ASSERT_NE(icon, nullptr);
    // The points are the two corners and the middle of the icon; each is compared at the icon's
    // pixel, offset by (2,2) from the client area's corner.
    for (const QPoint p : {QPoint(0, 0), QPoint(16, 16), QPoint(31, 31)})
      EXPECT_EQ(shot.pixel(ClientArea(hDlg).topLeft() + p + QPoint(2, 2)), ImageOf(icon).pixel(p))
          << p.x() << "," << p.y();
    // The icon from LoadIcon is freed before the window is restored.
    DestroyIcon(icon);
    WidgetOf(hDlg)->showNormal();
    EXPECT_FALSE(IsIconic(hDlg));
  });
}

TEST(MainWindow, TheWindowHasAFixedSizeAMinimiseBoxAndNoMaximiseBox) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    QWidget* window = WidgetOf(hDlg);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint) << "the caption is ours, not the window manager's";
    EXPECT_EQ(window->windowTitle(), "Lumari");
  });
}

TEST(MainWindow, EveryCaptionFitsAndNothingOverlaps) {
  ProfileFixture profile;
  // Runs the same fit and overlap check that the look tests use, on the default profile at the
  // current scale.
  RunMainWindow([](HWND hDlg) { gui::ExpectCaptionsFitAndNothingOverlaps(hDlg); });
}

}  // namespace
}  // namespace lumari
