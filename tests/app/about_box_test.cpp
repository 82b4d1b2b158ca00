// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "about/about.h"
#include "about/about_picture.h"
#include "app/globals.h"
#include "gui_support.h"
#include "options/controls.h"
#include "platform/dib.h"
#include "platform/qt/help_engine.h"
#include "platform/qt/inspect.h"
#include "res/art.h"

namespace lumari {
namespace {

using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

// Opens the About box from the main window and runs `script` on it.
void WithAboutBox(const std::function<void(HWND about)>& script) {
  // The modal script is registered before the About button is clicked, because the click blocks in
  // the box's own loop until the box ends.
  RunMainWindow([&](HWND hDlg) {
    OnNextModal([&](QWidget*) {
      // The main window and the About box.
      ASSERT_EQ(OpenDialogWindows().size(), 2u);
      HWND about = OpenDialogWindows().back();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(about), gui::kWaitMs));
      script(about);
      // Ends the box with 0 if the script left it open, so the click can return and the main
      // window's script can finish.
      if (!DialogEnded(about)) EndDialog(about, 0);
    });
    qobject_cast<QPushButton*>(gui::Control(hDlg, IDC_ABOUT))->click();
  });
}

TEST(AboutBox, IsCentredOnTheScreenAndShowsThePictureAQuarterDown) {
  ProfileFixture profile;
  WithAboutBox([](HWND about) {
    QWidget* box = WidgetOf(about);
    EXPECT_EQ(box->windowTitle(), "Tessaly presents...");
    // The box draws its own frame of Windows 3.1, a line around and a caption of 19 pixels, and is
    // centred with it. On a screen of 1024 x 768 its corner is at (319, 238).
    const QSize framed = box->size();
    // The drawn frame adds a line on each side (2 pixels of width) and 21 pixels of height: the
    // top line, the caption of 19 and the bottom line.
    EXPECT_EQ(framed, ClientArea(about).size() + QSize(2, 21));
    if (box->font().family() == "MS Sans Serif") {
      // Checked only with this font, because the size follows from the font's metrics.
      EXPECT_EQ(framed, QSize(386, 292));
      const Point16 corner = CentreOnScreen(386, 292, 1024, 768);
      EXPECT_EQ(QPoint(corner.x, corner.y), QPoint(319, 238));
    }
    // The expected corner comes from the frame's size and the real screen, whatever the font and
    // screen.
    const Point16 centred =
        CentreOnScreen(static_cast<std::int16_t>(framed.width()), static_cast<std::int16_t>(framed.height()),
                       GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(box->pos(), QPoint(centred.x, centred.y)) << "the frame's corner";

    // Only the client area is kept, so the picture's position is worked out from the client size,
    // as PicturePosition gets it.
    const QImage shot = box->grab().toImage().copy(ClientArea(about));
    gui::Screenshot(box, "about-box-opened");
    const Point16 at =
        PicturePosition(static_cast<std::int16_t>(shot.width()), static_cast<std::int16_t>(shot.height()), 365, 89);
    const auto dib = DecodeDib(LumariBitmapBytes());
    ASSERT_TRUE(dib);
    int same = 0;
    // Every fourth pixel is sampled. y runs 0, 4, …, 88, which is 23 values, and x runs 0, 4, …,
    // 364, which is 92 values, giving 23 × 92 samples.
    for (int y = 0; y < 89; y += 4)
      for (int x = 0; x < 365; x += 4) {
        // Each colour-table entry is 4 bytes, so the index is multiplied by 4. The entry's bytes
        // 2, 1 and 0 are its red, green and blue.
        const std::size_t index = dib->indices[static_cast<std::size_t>(y) * 365 + x] * 4u;
        const QColor expected(dib->colourTable[index + 2], dib->colourTable[index + 1], dib->colourTable[index]);
        same += QColor(shot.pixel(at.x + x, at.y + y)) == expected;
      }
    EXPECT_EQ(same, 23 * 92) << "every sampled pixel of the picture is where it belongs";
    // A point near the client's corner lies outside the picture and shows the box's grey.
    EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(192, 192, 192));
    gui::ExpectCaptionsFitAndNothingOverlaps(about);
  });
}

TEST(AboutBox, OkAndEscapeCloseItWithZero) {
  ProfileFixture profile;
  // Runs once closing with the Ok button and once with Escape. Each run opens its own main window.
  for (bool escape : {false, true}) {
    LRESULT result = -1;
    RunMainWindow([&](HWND hDlg) {
      OnNextModal([&](QWidget* box) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box, gui::kWaitMs));
        if (escape)
          QTest::keyClick(box, Qt::Key_Escape);
        else
          QTest::mouseClick(gui::Control(OpenDialogWindows().back(), IDOK), Qt::LeftButton);
      });
      // Opens the box straight from its template and procedure. The call returns the value the box
      // ended with.
      result = DialogBox(hInst, "ABOUT", hDlg, ABOUTDLGPROC);
    });
    EXPECT_EQ(result, 0) << (escape ? "Escape" : "Ok");
  }
}

TEST(AboutBox, OtherProgramsOpensHelpTopic100AndLeavesTheBoxOpen) {
  ProfileFixture profile;
  WithAboutBox([](HWND about) {
    // Button 702 opens the help.
    QTest::mouseClick(gui::Control(about, 702), Qt::LeftButton);
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_TRUE(HelpWindow()->isVisible());
    EXPECT_EQ(HelpTopicTitle(), "Other programs from Tessaly");
    // The help opens beside the box; the click does not end it.
    EXPECT_FALSE(DialogEnded(about));
    EXPECT_TRUE(WidgetOf(about)->isVisible());
    EXPECT_EQ(WidgetOf(about)->windowModality(), Qt::WindowModal) << "the box blocks the main window, not the help";
    // HELP_QUIT closes the help window the click opened.
    WinHelp(nullptr, "LUMARI.HLP", HELP_QUIT, 0);
  });
}

TEST(AboutBox, RepaintsWhenAnotherWindowChangesThePaletteAndNotForItsOwnChange) {
  ProfileFixture profile;
  WithAboutBox([](HWND about) {
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
      }
    } counter;
    // Lets the paints from opening the box finish first, so the counter sees only what the two
    // messages cause.
    QApplication::processEvents();
    WidgetOf(about)->installEventFilter(&counter);
    // The WPARAM names the window that changed the palette. Here it is the box itself, so nothing
    // is repainted.
    ABOUTDLGPROC(about, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(about), 0);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    HWND main = OpenDialogWindows().front();
    ABOUTDLGPROC(about, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(main), 0);
    // The repaint is queued, so the test waits for it rather than reading the count at once.
    EXPECT_TRUE(gui::WaitUntil([&] { return counter.paints >= 1; }));
    WidgetOf(about)->removeEventFilter(&counter);
  });
}

TEST(AboutBox, TextsAreGreyAndButtonsKeepTheSystemColours) {
  ProfileFixture profile;
  WithAboutBox([](HWND about) {
    // The dialog's background is the procedure's grey, 192 in each channel.
    EXPECT_EQ(WidgetOf(about)->palette().color(QPalette::Window), QColor(192, 192, 192));
    QWidget* ok = gui::Control(about, IDOK);
    // The dialog's grey brush is the procedure's; the buttons keep the system's button face.
    EXPECT_EQ(ok->palette().color(QPalette::Button), QApplication::palette().color(QPalette::Button));
    // A button that filled its own background would cover the system button face with the dialog's
    // grey.
    EXPECT_FALSE(ok->autoFillBackground());
    EXPECT_TRUE(qobject_cast<QPushButton*>(ok)->isDefault());
  });
}

}  // namespace
}  // namespace lumari
