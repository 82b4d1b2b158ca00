// SPDX-License-Identifier: GPL-3.0-or-later
// The caption we draw: its parts and colours, the Control menu from its box, a move by a drag of the
// caption and by the menu's Move, and the minimise arrow.
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "gui_support.h"
#include "options/controls.h"
#include "platform/qt/inspect.h"

namespace lumari {
namespace {

using gui::ChooseFromControlMenu;
using gui::OnNextModal;
using gui::ProfileFixture;
using gui::RunMainWindow;

const QColor kNavy(0, 0, 128);

// The colour a point of the window shows, in the window's pixels.
QColor At(QWidget* window, QPoint p) {
  // The grab is in device pixels, so a logical point is scaled by the device pixel ratio before it
  // is read.
  const QImage shot = window->grab().toImage();
  const double r = shot.devicePixelRatio();
  return QColor(shot.pixel(int(p.x() * r), int(p.y() * r)));
}

TEST(Caption, IsDrawnActiveAndInactiveAroundTheUnchangedClientArea) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    QWidget* window = WidgetOf(hDlg);
    const QRect client = ClientArea(hDlg);
    // The client starts at (1, 20): a line of 1, a caption of 18 and the line below it, 1 + 18 +
    // 1. The size adds 2 for the side lines and 21 for those 20 plus the bottom line.
    EXPECT_EQ(client.topLeft(), QPoint(1, 20)) << "a line around, a caption of 18 and a line below it";
    EXPECT_EQ(window->size(), client.size() + QSize(2, 21));
    // A point a quarter of the way across the caption, at height 10, clear of its boxes and title
    // text.
    const QPoint title(window->width() / 4, 10);
    EXPECT_EQ(At(window, title), kNavy) << "active: navy";
    EXPECT_EQ(At(window, {0, 10}), QColor(Qt::black)) << "the frame";
    EXPECT_EQ(At(window, {10, 19}), QColor(Qt::black)) << "the line below the caption";
    EXPECT_EQ(At(window, {3, 3}), QColor(192, 192, 192)) << "the Control-menu box";
    EXPECT_EQ(At(window, {window->width() - 6, 3}), QColor(192, 192, 192)) << "the minimise box";
    gui::Screenshot(window, "caption-active");
    // A box of ours on top: the main window's caption goes white.
    OnNextModal([&](QWidget* box) {
      // The main window's caption is read only after the box has taken activation from it.
      ASSERT_TRUE(gui::WaitUntil([&] { return !window->isActiveWindow(); }));
      EXPECT_EQ(At(window, title), QColor(Qt::white)) << "inactive: white";
      gui::Screenshot(window, "caption-inactive");
      EXPECT_EQ(At(box, {box->width() / 4, 10}), kNavy) << "the box's own caption is the active one";
      gui::Screenshot(box, "caption-message-box");
      QTest::keyClick(box, Qt::Key_Return);
    });
    // Blocks until the script registered above presses Return.
    MessageBox(hDlg, "A box on top.", "Lumari", MB_OK);
  });
}

TEST(Caption, ItsBoxOpensTheControlMenuWithItsItemsGreyedWhereTheyDoNotApply) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    QWidget* window = WidgetOf(hDlg);
    // Away from the screen's edge, where a menu is kept inside the screen: the window manager,
    // not Lumari, places the window, and here there is none.
    window->move(40, 40);
    // The move is waited for, because the window may reach its new place later than the call
    // returns.
    ASSERT_TRUE(gui::WaitUntil([window] { return window->pos() == QPoint(40, 40); }));
    std::vector<std::string> items;
    // The control menu runs its own event loop inside the click, so a timer polls every 5 ms to
    // find it once it is shown. The timer stops and deletes itself on its first success, so the
    // menu is read only once.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      poll->deleteLater();
      poll->stop();
      // The menu opens with its corner at (1, 20), the top-left of the client area, just below the
      // box.
      EXPECT_EQ(menu->mapToGlobal(QPoint(0, 0)), window->mapToGlobal(QPoint(1, 20))) << "below its box";
      for (QAction* action : menu->actions())
        items.push_back(action->isSeparator() ? "-"
                                              : action->text().toStdString() + (action->isEnabled() ? "" : " (grey)"));
      gui::Screenshot(menu, "control-menu");
      menu->close();
    });
    poll->start(5);
    // (9, 9) lies on the Control-menu box.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(items, (std::vector<std::string>{"&Restore (grey)", "&Move", "&Size (grey)", "Mi&nimize",
                                               "Ma&ximize (grey)", "-", "&Close\tAlt+F4", "-", "&Open Options...",
                                               "Save Options &As...", "&Render On..."}));
  });
}

TEST(Caption, TheWindowMovesByADragOfItsCaptionAndByTheMenusMove) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    QWidget* window = WidgetOf(hDlg);
    const QPoint start = window->pos();
    // With no window manager to move it here, the caption moves the window itself.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseMove(window, QPoint(230, 30));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(230, 30));
    EXPECT_TRUE(gui::WaitUntil([&] { return window->pos() == start + QPoint(30, 20); }))
        << window->pos().x() << "," << window->pos().y();

    const QPoint dragged = window->pos();
    ChooseFromControlMenu(hDlg, "&Move");
    // Two Rights and a Down, at eight pixels an arrow, give (16, 8). Return ends the move there.
    for (const auto key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}) QTest::keyClick(window, key);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(window->pos(), dragged + QPoint(16, 8)) << "eight pixels an arrow";
    ChooseFromControlMenu(hDlg, "&Move");
    // One Left and then Escape must leave the window where this move began.
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(window->pos(), dragged + QPoint(16, 8)) << "Escape puts it back where the move began";
    EXPECT_FALSE(DialogEnded(hDlg)) << "the keys of a move are the move's, not the window's";
  });
}

TEST(Caption, TheArrowMinimisesAndTheMenuRestoresAndCloses) {
  ProfileFixture profile;
  RunMainWindow([](HWND hDlg) {
    QWidget* window = WidgetOf(hDlg);
    // A point ten pixels from the right edge lies on the minimise arrow.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 10, 9));
    EXPECT_TRUE(IsIconic(hDlg));
    // Brings the window back and activates it, so that the menu's Minimize has a normal window to
    // act on.
    window->showNormal();
    window->activateWindow();
    ChooseFromControlMenu(hDlg, "Mi&nimize");
    EXPECT_TRUE(IsIconic(hDlg));
    ChooseFromControlMenu(hDlg, "&Restore");
    EXPECT_FALSE(IsIconic(hDlg));
    ChooseFromControlMenu(hDlg, "&Close\tAlt+F4");
    EXPECT_TRUE(gui::WaitUntil([hDlg] { return DialogEnded(hDlg); }))
        << "Close is Exit, as the window manager's close is";
  });
  // A second window, because the first one was ended by Close.
  RunMainWindow([](HWND hDlg) {
    QTest::keyClick(WidgetOf(hDlg), Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(gui::WaitUntil([hDlg] { return DialogEnded(hDlg); })) << "Alt+F4";
  });
}

}  // namespace
}  // namespace lumari
