// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears of the dialogs: each control's role and name, the labels of fields
// and lists, radio buttons in their group; and the dialog manager's keyboard rules that go with
// it: a static text's mnemonic, the first focus, and a template it cannot build.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "gui_support.h"
#include "options/controls.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

using gui::ProfileFixture;
using gui::RunMainWindow;

QAccessibleInterface* Reader(HWND hDlg, int id) {
  return QAccessible::queryAccessibleInterface(WidgetOf(GetDlgItem(hDlg, id)));
}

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
  // On this desktop a drop-down list's name is its item; the reader says its label from the relation.
  const std::vector<Case> lists = {
      {IDC_DISTYPE, nullptr, "Display type:"},
      {IDC_OUTFORMAT, nullptr, "Output file format:"},
      {IDC_QUALITY, nullptr, "Image quality:"},
      {IDC_IMAGESIZE, nullptr, "Image size"},
  };
  RunMainWindow([&](HWND hDlg) {
    for (const Case& c : fields) {
      QAccessibleInterface* field = Reader(hDlg, c.id);
      EXPECT_EQ(field->role(), QAccessible::EditableText) << c.id;
      EXPECT_EQ(field->text(QAccessible::Name).toStdString(), c.name) << c.id;
      if (c.staticLabel) {
        EXPECT_TRUE(Contains(LabelNames(field), c.staticLabel)) << c.id;
      }
    }
    for (const Case& c : lists) {
      QAccessibleInterface* list = Reader(hDlg, c.id);
      EXPECT_EQ(list->role(), QAccessible::ComboBox) << c.id;
      EXPECT_TRUE(Contains(LabelNames(list), c.staticLabel)) << c.id << " labelled by " << c.staticLabel;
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
      EXPECT_EQ(control->parent()->text(QAccessible::Name).toStdString(), c.group) << c.name;
    }
    QAccessibleInterface* two = Reader(hDlg, IDC_VERSION20);
    EXPECT_TRUE(two->state().checked);
    two->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Reader(hDlg, IDC_VERSION20)->state().checked);
    Reader(hDlg, IDC_VERSION10)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Reader(hDlg, IDC_VERSION10)->state().checked);
    EXPECT_FALSE(Reader(hDlg, IDC_VERSION20)->state().checked) << "a press through the reader moves the pair";
  });
}

// A small dialog of our own: a static text with a mnemonic before a field, a field, a button.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr DialogItemTemplate kProbeItems[] = {
    {-1, "STATIC", kChild | SS_LEFT, "&Name:", 4, 4, 40, 8},
    {-1, "STATIC", kChild | SS_LEFT, "Comment", 4, 16, 40, 8},
    {10, "EDIT", kChild | WS_BORDER | WS_TABSTOP, "", 48, 2, 60, 12},
    {1, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, "&Go", 4, 30, 40, 14},
};
constexpr DialogItemTemplate kBrokenItems[] = {
    {1, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK", 4, 30, 40, 14},
    {77, "SPINNER", kChild, "", 4, 4, 40, 8},
};
constexpr DialogTemplate kProbeDialogs[] = {
    {"PROBE", WS_POPUP | WS_CAPTION | DS_SETFONT, 10, 10, 120, 50, "Probe", 8, "MS Sans Serif", kProbeItems},
    {"BROKEN", WS_POPUP | WS_CAPTION | DS_SETFONT, 10, 10, 120, 50, "Broken", 8, "MS Sans Serif", kBrokenItems},
};
constexpr Resources kProbe{kProbeDialogs, {}, {}};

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
      EXPECT_EQ(QApplication::focusWidget(), WidgetOf(GetDlgItem(hProbe, 10))) << "the first tab stop";
      ASSERT_TRUE(gui::Focus(WidgetOf(GetDlgItem(hProbe, IDOK))));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
      EXPECT_EQ(QApplication::focusWidget(), WidgetOf(GetDlgItem(hProbe, 10))) << "Alt+N";
      QAccessibleInterface* field = Reader(hProbe, 10);
      EXPECT_EQ(field->text(QAccessible::Name).toStdString(), "Name:");
      EXPECT_TRUE(Contains(LabelNames(field), "Name:"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(DialogBox(&kProbe, "PROBE", hDlg, EndOnCommand), 1);
  });
}

TEST(Accessibility, ATemplateWithAnUnknownClassFailsAndNamesTheControl) {
  ProfileFixture profile;
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogBox(&kProbe, "BROKEN", nullptr, EndOnCommand), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The dialog \"BROKEN\" cannot be built: its control 77 has the unknown class \"SPINNER\".\n");
  EXPECT_TRUE(OpenDialogWindows().empty());
}

}  // namespace
}  // namespace lumari
