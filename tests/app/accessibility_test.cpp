// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears of the dialogs: each control's role and name, the labels of fields
// and lists, radio buttons in their group; and the dialog manager's keyboard rules that go with
// it: a static text's mnemonic, the first focus, and a template it cannot build.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "gui_support.h"
#include "options/controls.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

using gui::ProfileFixture;
using gui::RunMainWindow;

// Looks up the screen reader's view of dialog item `id` through the widget behind its handle.
QAccessibleInterface* Reader(HWND hDlg, int id) {
  return QAccessible::queryAccessibleInterface(WidgetOf(GetDlgItem(hDlg, id)));
}

// Collects the names of every interface that stands in a Label relation to the control.
std::vector<std::string> LabelNames(QAccessibleInterface* control) {
  std::vector<std::string> names;
  for (const auto& [label, relation] : control->relations(QAccessible::Label))
    names.push_back(label->text(QAccessible::Name).toStdString());
  return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(Accessibility, EveryFieldOfTheMainWindowIsNamedByItsLabel) {
  ProfileFixture profile;
  struct Case {
    int id;
    const char* name;
    const char* staticLabel;  // the static text that the reader gives as its label, if it is one
  };
  // When staticLabel is null, only the name is checked. Otherwise the static text must also be
  // among the field's labels, and it can differ from the name, as with "Row: End" and its label
  // "End".
  const std::vector<Case> fields = {
      {IDC_INFILE, "Input File...", nullptr},
      {IDC_OUTFILE, "Output File...", nullptr},
      {IDC_LIBPATH, "Library Path:", "Library Path:"},
      {IDC_AATOLERANCE, "Tolorence level:", "Tolorence level:"},
      {IDC_AAJITTER, "Use anti-aliase jitter", nullptr},
      {IDC_AANBYN, "Use n*n ray for anti-aliasing.  n=", "Use n*n ray for anti-aliasing.  n="},
      {IDC_SYMTABSIZE, "Symbol table size:", "Symbol table size:"},
      {IDC_CLOCK, "Use animation clock variable =", nullptr},
      {IDC_OUTBUFFER, "Buffer size (kilobytes):", "Buffer size (kilobytes):"},
      {IDC_WIDTH, "Width=", "Width="},
      {IDC_HEIGHT, "Height=", "Height="},
      {IDC_ROWSTART, "Row: Start", "Row:"},
      {IDC_ROWEND, "Row: End", "End"},
      {IDC_COLSTART, "Column: Start", "Column:"},
      {IDC_COLEND, "Column: End", nullptr},
      {IDC_BOUNDSLABS, "Use bounding slabs if more than", "than"},
  };
  // A drop-down list is named by its label too; its item is its value.
  const std::vector<Case> lists = {
      {IDC_DISTYPE, "Autodetect (S)VGA type", "Display type:"},
      {IDC_OUTFORMAT, "TARGA", "Output file format:"},
      {IDC_QUALITY, "9 highest quality", "Image quality:"},
      {IDC_IMAGESIZE, "640x480", "Image size"},
  };
  RunMainWindow([&](HWND hDlg) {
    for (const Case& c : fields) {
      QAccessibleInterface* field = Reader(hDlg, c.id);
      // Every field here is an edit field to the reader.
      EXPECT_EQ(field->role(), QAccessible::EditableText) << c.id;
      EXPECT_EQ(field->text(QAccessible::Name).toStdString(), c.name) << c.id;
      if (c.staticLabel) {
        EXPECT_TRUE(Contains(LabelNames(field), c.staticLabel)) << c.id;
      }
    }
    for (const Case& c : lists) {
      QAccessibleInterface* list = Reader(hDlg, c.id);
      EXPECT_EQ(list->role(), QAccessible::ComboBox) << c.id;
      // A list's name is its label. Its value is the item shown.
      EXPECT_EQ(list->text(QAccessible::Name).toStdString(), c.staticLabel) << c.id;
      EXPECT_EQ(list->text(QAccessible::Value).toStdString(), c.name) << c.id;
      EXPECT_TRUE(Contains(LabelNames(list), c.staticLabel)) << c.id << " labelled by " << c.staticLabel;
      // Each child of a list is one of its items. While the list is closed, every item must be
      // invisible and have an empty rectangle.
      for (int i = 0; i < list->childCount(); ++i) {
        EXPECT_TRUE(list->child(i)->state().invisible) << c.id << ": a closed list shows no item";
        EXPECT_TRUE(list->child(i)->rect().isEmpty()) << c.id;
      }
    }
  });
}

TEST(Accessibility, ButtonsHaveTheirRolesAndNamesWithoutAmpersandsAndRadiosSitInTheirGroup) {
  ProfileFixture profile;
  struct Case {
    int id;
    QAccessible::Role role;
    const char* name;
    const char* group;
  };
  const std::vector<Case> cases = {
      {IDC_VERSION10, QAccessible::RadioButton, "1.0", "Version Compatability"},
      {IDC_VERSION20, QAccessible::RadioButton, "2.0", "Version Compatability"},
      {IDC_AAACTIVE, QAccessible::CheckBox, "Active", "Anti-aliasing"},
      {IDC_PAUSE, QAccessible::CheckBox, "Pause and wait for keypress after tracing image.", "Lumari"},
      {IDC_RPIACTIVE, QAccessible::CheckBox, "Active", "Render Partial Image"},
      {IDC_EXIT, QAccessible::Button, "Exit!", "Lumari"},
      {IDC_INPUTFILE, QAccessible::Button, "Input File...", "Lumari"},
      {IDC_GRP_SLABS, QAccessible::Grouping, "Bounding Slabs", "Lumari"},
  };
  RunMainWindow([&](HWND hDlg) {
    for (const Case& c : cases) {
      QAccessibleInterface* control = Reader(hDlg, c.id);
      EXPECT_EQ(control->role(), c.role) << c.name;
      EXPECT_EQ(control->text(QAccessible::Name).toStdString(), c.name);
      // The parent is the group box around the control, or the main window, whose name is
      // "Lumari", for a control outside any group.
      EXPECT_EQ(control->parent()->text(QAccessible::Name).toStdString(), c.group) << c.name;
    }
    // "2.0" starts checked. Pressing it again keeps it checked, and pressing "1.0" must uncheck
    // "2.0".
    QAccessibleInterface* two = Reader(hDlg, IDC_VERSION20);
    EXPECT_TRUE(two->state().checked);
    two->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Reader(hDlg, IDC_VERSION20)->state().checked);
    Reader(hDlg, IDC_VERSION10)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Reader(hDlg, IDC_VERSION10)->state().checked);
    EXPECT_FALSE(Reader(hDlg, IDC_VERSION20)->state().checked) << "a press through the reader moves the pair";
  });
}

// A check box or a radio button takes clicks anywhere in its rectangle; the reader is told all of
// it, not only the box and its caption.
TEST(Accessibility, EveryButtonReportsTheRectangleItIsDrawnAndClickedIn) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    for (int id : {IDC_AAACTIVE, IDC_AAUSEJITTER, IDC_PAUSE, IDC_CONTINUE, IDC_ALLOWABORT, IDC_ANIMATE, IDC_VERBOSE,
                   IDC_DISGRAPH, IDC_BSDISABLE, IDC_RPIACTIVE, IDC_VERSION10, IDC_VERSION20}) {
      const QWidget* button = WidgetOf(GetDlgItem(hDlg, id));
      // Rectangles are compared as text so that a failure prints both.
      const auto text = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
      };
      // The reader's rectangle must be the whole widget in screen coordinates, from its global
      // top-left corner and its full size.
      EXPECT_EQ(text(Reader(hDlg, id)->rect()), text(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << id;
    }
  });
}

// A click, a key and a screen reader's action change a control alike: each runs the interlocks.
TEST(Accessibility, EveryWayOfChangingAControlRunsTheInterlocks) {
  ProfileFixture profile;
  // One way of working the controls, with one action per control. chooseSize is null for a way
  // that is not tried on the list.
  struct Way {
    const char* what;
    std::function<void(HWND hDlg)> toggleActive;          // Anti-aliasing "Active"
    std::function<void(HWND hDlg, int item)> chooseSize;  // an item of "Image size"
  };
  // The list's items are reached as the children of its accessible interface, by index.
  const auto item = [](HWND hDlg, int index) { return Reader(hDlg, IDC_IMAGESIZE)->child(index); };
  const std::vector<Way> ways = {
      {"the mouse", [](HWND hDlg) { QTest::mouseClick(WidgetOf(GetDlgItem(hDlg, IDC_AAACTIVE)), Qt::LeftButton); },
       nullptr},
      {"the keyboard",
       [](HWND hDlg) {
         QWidget* box = WidgetOf(GetDlgItem(hDlg, IDC_AAACTIVE));
         box->setFocus();
         QTest::keyClick(box, Qt::Key_Space);
       },
       [](HWND hDlg, int index) {
         auto* list = qobject_cast<QComboBox*>(WidgetOf(GetDlgItem(hDlg, IDC_IMAGESIZE)));
         list->setFocus();
         // Steps one item down or up until the wanted index is current. Each step is a key press,
         // so every step goes through the same path as a user's.
         while (list->currentIndex() != index)
           QTest::keyClick(list, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
       }},
      {"a screen reader",
       [](HWND hDlg) {
         Reader(hDlg, IDC_AAACTIVE)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
       },
       [&](HWND hDlg, int index) {
         item(hDlg, index)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
       }},
  };
  RunMainWindow([&](HWND hDlg) {
    // Indices in the "Image size" list. Index 5 is "Custom", as the next assertion checks, and
    // index 2 is a standard size.
    const int custom = 5, standard = 2;
    ASSERT_NE(item(hDlg, custom), nullptr) << "the list's items are its children";
    ASSERT_EQ(item(hDlg, custom)->text(QAccessible::Name).toStdString(), "Custom");
    for (const Way& way : ways) {
      // Each way toggles twice: first the box must be checked and the tolerance field enabled,
      // then unchecked and disabled. This relies on the box starting unchecked, and each way hands
      // the next one the box unchecked again.
      for (const bool on : {true, false}) {
        way.toggleActive(hDlg);
        EXPECT_EQ(Reader(hDlg, IDC_AAACTIVE)->state().checked, on) << way.what;
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(hDlg, IDC_AATOLERANCE)), on) << way.what;
      }
      // The mouse is not tried on the list.
      if (!way.chooseSize) continue;
      // "Custom" enables the width field, and a standard size disables it. Ending on the standard
      // size hands the next way the field disabled again.
      for (const int index : {custom, standard}) {
        way.chooseSize(hDlg, index);
        EXPECT_TRUE(item(hDlg, index)->state().selected) << way.what;
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(hDlg, IDC_WIDTH)), index == custom) << way.what;
      }
    }
  });
}

// A text that a screen reader puts into a field is held to what typing and pasting may do: one
// line, and no more than the field shows.
TEST(Accessibility, AScreenReadersTextIsHeldToWhatTypingMayDo) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    QAccessibleInterface* field = Reader(hDlg, IDC_INFILE);
    QAccessibleEditableTextInterface* edit = field->editableTextInterface();
    ASSERT_NE(edit, nullptr);
    // Reads back up to 4096 bytes of the field, which is more than it can hold.
    const auto contents = [&] { return GetDlgItemText(hDlg, IDC_INFILE, 4096); };
    const auto replaceAll = [&](const QString& text) {
      edit->replaceText(0, field->textInterface()->characterCount(), text);
    };
    replaceAll("a.pov");
    EXPECT_EQ(contents(), "a.pov");
    // A CR LF inside the text is treated as a paste: only "b.pov", the part before the break, goes
    // in.
    replaceAll("b.pov\r\nSYMTABSIZE=1");
    EXPECT_EQ(contents(), "b.pov") << "the first line, as a paste";
    // The text before the line break is empty, so the insert leaves the field unchanged.
    edit->insertText(5, "\nc");
    EXPECT_EQ(contents(), "b.pov");
    // 400 characters are cut to what the field shows. The assertion asks only for a non-empty run
    // of 'w' shorter than 400, not an exact count.
    replaceAll(QString(400, 'w'));
    const std::string kept = contents();
    EXPECT_TRUE(!kept.empty() && kept.size() < 400 && kept.find_first_not_of('w') == std::string::npos)
        << kept << ": as much as the field shows goes in, as of a paste";
    // Setting the value replaces the whole text, as replaceAll does.
    field->setText(QAccessible::Value, "d.pov");
    EXPECT_EQ(contents(), "d.pov");
  });
}

// A small dialog of our own: a static text with a mnemonic before a field, a field, a button.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// Only the field (10) and the button (1, which is IDOK) are tab stops. The "Comment" text between
// the first static and the field is not one, so Alt+N from "&Name:" passes over it to the field.
constexpr DialogItemTemplate kProbeItems[] = {
    {-1, "STATIC", kChild | SS_LEFT, "&Name:", 4, 4, 40, 8},
    {-1, "STATIC", kChild | SS_LEFT, "Comment", 4, 16, 40, 8},
    {10, "EDIT", kChild | WS_BORDER | WS_TABSTOP, "", 48, 2, 60, 12},
    {1, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, "&Go", 4, 30, 40, 14},
};
// A template with a class the dialog manager does not know, to check that it refuses the whole
// dialog.
constexpr DialogItemTemplate kBrokenItems[] = {
    {1, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK", 4, 30, 40, 14},
    {77, "SPINNER", kChild, "", 4, 4, 40, 8},
};
// Two templates, each found by its name through kProbe.
constexpr DialogTemplate kProbeDialogs[] = {
    {"PROBE", WS_POPUP | WS_CAPTION | DS_SETFONT, 10, 10, 120, 50, "Probe", 8, "MS Sans Serif", kProbeItems},
    {"BROKEN", WS_POPUP | WS_CAPTION | DS_SETFONT, 10, 10, 120, 50, "Broken", 8, "MS Sans Serif", kBrokenItems},
};
// Holds only the two dialog templates; its other two members are empty.
constexpr Resources kProbe{kProbeDialogs, {}, {}};

// Ends the dialog with 1 when IDOK is sent and handles nothing else.
LRESULT EndOnCommand(HWND hDlg, unsigned message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && wParam == IDOK) EndDialog(hDlg, 1);
  return 0;  // WM_INITDIALOG too: the procedure sets no focus
}

TEST(Accessibility, AStaticsMnemonicFocusesTheNextTabStopAndTheFirstTabStopStartsWithTheFocus) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    gui::OnNextModal([](QWidget* probe) {
      HWND hProbe = OpenDialogWindows().back();
      ASSERT_TRUE(QTest::qWaitForWindowActive(probe, gui::kWaitMs));
      // The procedure set no focus, so the dialog manager gives it to the first tab stop, field
      // 10.
      EXPECT_EQ(QApplication::focusWidget(), WidgetOf(GetDlgItem(hProbe, 10))) << "the first tab stop";
      // Moves the focus away first, so that Alt+N has something to change.
      ASSERT_TRUE(gui::Focus(WidgetOf(GetDlgItem(hProbe, IDOK))));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
      EXPECT_EQ(QApplication::focusWidget(), WidgetOf(GetDlgItem(hProbe, 10))) << "Alt+N";
      QAccessibleInterface* field = Reader(hProbe, 10);
      // The field's name is the label's text without its ampersand.
      EXPECT_EQ(field->text(QAccessible::Name).toStdString(), "Name:");
      EXPECT_TRUE(Contains(LabelNames(field), "Name:"));
      // Return presses the default button, IDOK, so EndOnCommand ends the dialog with 1 and
      // DialogBox returns it.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(DialogBox(&kProbe, "PROBE", hDlg, EndOnCommand), 1);
  });
}

TEST(Accessibility, ATemplateWithAnUnknownClassFailsAndNamesTheControl) {
  ProfileFixture profile;
  // Starts capturing stderr before the build, so the capture holds the refusal message.
  testing::internal::CaptureStderr();
  // No owner window. A dialog that cannot be built returns −1 and leaves no window behind.
  EXPECT_EQ(DialogBox(&kProbe, "BROKEN", nullptr, EndOnCommand), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The dialog \"BROKEN\" cannot be built: its control 77 has the unknown class \"SPINNER\".\n");
  EXPECT_TRUE(OpenDialogWindows().empty());
}

}  // namespace
}  // namespace lumari
