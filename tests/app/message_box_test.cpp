// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes: their keys and answers, and their layout in the System face.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "gui_support.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Runs a message box owned by the main window and answers it with `keys`.
int Answer(unsigned style, const std::function<void(QWidget* box)>& keys) {
  int answer = -1;
  RunMainWindow([&](HWND hDlg) {
    OnNextModal([&](QWidget* box) {
      // The keys go to QApplication::focusWidget(), so the box must be active before any key is
      // sent, or they would land in the main window.
      ASSERT_TRUE(QTest::qWaitForWindowActive(box, gui::kWaitMs));
      keys(box);
    });
    // MessageBox blocks in the box's own modal loop until one of the keys ends it, and only then
    // does the callback of RunMainWindow return.
    answer = MessageBox(hDlg, "Text", "Caption", style);
  });
  return answer;
}

TEST(MessageBox, KeysGiveTheirAnswers) {
  ProfileFixture profile;
  // Builds a key action that clicks `k` into whatever widget has the focus, so each case can send
  // its key without looking up the button.
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [k, modifiers](QWidget*) { QTest::keyClick(QApplication::focusWidget(), k, modifiers); };
  };
  struct Case {
    const char* what;
    unsigned style;
    std::function<void(QWidget*)> keys;
    int answer;
  };
  const std::vector<Case> cases = {
      {"Enter: the default button", MB_OKCANCEL | MB_ICONASTERISK, key(Qt::Key_Return), IDOK},
      {"Escape: Cancel", MB_OKCANCEL | MB_ICONASTERISK, key(Qt::Key_Escape), IDCANCEL},
      {"Tab to Cancel, then Enter", MB_OKCANCEL,
       [](QWidget*) {
         // The first Tab moves the focus from the default OK to Cancel, so the Return that follows
         // answers Cancel and not OK.
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
       },
       IDCANCEL},
      {"Tab to Cancel, then the space bar", MB_OKCANCEL,
       [](QWidget*) {
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
       },
       IDCANCEL},
      {"closed by its window's Close: Cancel", MB_OKCANCEL, [](QWidget* box) { box->close(); }, IDCANCEL},
      {"Enter with OK alone", MB_ICONHAND, key(Qt::Key_Return), IDOK},
      {"Escape with OK alone: OK", MB_ICONHAND, key(Qt::Key_Escape), IDOK},
  };
  // Each case runs its own box through Answer, and the case's text names the one that failed.
  for (const Case& c : cases) EXPECT_EQ(Answer(c.style, c.keys), c.answer) << c.what;
}

// The icon at the left, the text beside it, the buttons centred under both, OK the default.
TEST(MessageBox, IconTextAndButtonsAreLaidOutAsWindows31DidInItsSystemFace) {
  ProfileFixture profile;
  Answer(MB_OKCANCEL | MB_ICONASTERISK, [](QWidget* box) {
    // The newest open dialog window is taken as the box's handle.
    HWND hBox = OpenDialogWindows().back();
    QWidget* icon = nullptr;
    QWidget* text = WidgetOf(GetDlgItem(hBox, kMessageBoxTextId));
    // The icon is the one control whose id is -1, since it is looked up by that id and not by a
    // fixed id.
    for (HWND control : DialogControls(hBox))
      if (ControlId(control) == -1) icon = WidgetOf(control);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(text, nullptr);
    auto* ok = qobject_cast<QPushButton*>(WidgetOf(GetDlgItem(hBox, IDOK)));
    QWidget* cancel = WidgetOf(GetDlgItem(hBox, IDCANCEL));
    EXPECT_EQ(box->font().family() == "System" || box->font().family() == "DejaVu Sans", true);
    EXPECT_TRUE(box->font().bold() || box->font().family() == "System");
    EXPECT_LT(icon->geometry().right(), text->x());
    // The buttons must sit below the lower of the icon and the text, whichever reaches further
    // down.
    EXPECT_GT(ok->y(), std::max(icon->geometry().bottom(), text->geometry().bottom()));
    EXPECT_EQ(ok->y(), cancel->y());
    // The buttons are centred when OK's left edge plus Cancel's right edge is about the box width,
    // since then the left and right margins match; a difference of up to 2 pixels is allowed for
    // rounding.
    EXPECT_LE(std::abs((ok->x() + cancel->geometry().right()) - box->width()), 2) << "centred";
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(QApplication::focusWidget(), ok);
    EXPECT_EQ(gui::MessageText(), "Text");
    EXPECT_EQ(box->windowTitle(), "Caption");
    // Escape ends the box so that Answer can return.
    QTest::keyClick(box, Qt::Key_Escape);
  });
}

// An "&" in a message is shown, and a long message wraps within the screen.
TEST(MessageBox, AmpersandsShowAndLongTextsWrapWithinTheScreen) {
  ProfileFixture profile;
  // The text is "Fish & chips ", 40 x's, a space, then 200 y's with the one at index 100 made a
  // space, giving words of 100 and 99 y's that cannot fit on one line and force wrapping.
  const std::string text = "Fish & chips " + std::string(40, 'x') + " " + std::string(200, 'y').replace(100, 1, " ");
  RunMainWindow([&](HWND hDlg) {
    OnNextModal([&](QWidget* box) {
      HWND hBox = OpenDialogWindows().back();
      auto* label = qobject_cast<QLabel*>(WidgetOf(GetDlgItem(hBox, kMessageBoxTextId)));
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(label->text().startsWith("Fish & chips"));
      // No buddy means the "&" was not taken as a mnemonic marker.
      EXPECT_EQ(label->buddy(), nullptr);
      EXPECT_LE(box->width(), GetSystemMetrics(SM_CXSCREEN));
      // A height above two line heights less one pixel means at least two lines were laid out.
      EXPECT_GT(label->height(), 2 * label->fontMetrics().height() - 1) << "wrapped";
      // The label must be at least as tall as its text needs at its width, so no wrapped line is
      // cut off.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line shows";
      QTest::keyClick(box, Qt::Key_Return);
    });
    MessageBox(hDlg, text, "Lumari", MB_OK);
  });
}

}  // namespace
}  // namespace lumari
