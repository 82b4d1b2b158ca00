// SPDX-License-Identifier: GPL-3.0-or-later
// The Control menu of Windows 3.1: its own items, greyed where they do not apply, then the
// program's below a line. A program on X11 cannot add items to the window manager's menu, so the
// window has this one of its own.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>

#include "platform/qt/internal.h"
#include "platform/qt/look.h"

namespace lumari {

namespace {

// Moving by the keyboard, as the Control menu's Move did: the arrows move the window, Enter or a
// click leaves it there, Escape puts it back.
class KeyboardMove final : public QObject {
 public:
  explicit KeyboardMove(QWidget* window) : QObject(window), window_(window), start_(window->pos()) {
    window->grabKeyboard();
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      End();
      return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    constexpr int kStep = 8;
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Left: window_->move(window_->pos() + QPoint(-kStep, 0)); break;
      case Qt::Key_Right: window_->move(window_->pos() + QPoint(kStep, 0)); break;
      case Qt::Key_Up: window_->move(window_->pos() + QPoint(0, -kStep)); break;
      case Qt::Key_Down: window_->move(window_->pos() + QPoint(0, kStep)); break;
      case Qt::Key_Escape:
        window_->move(start_);
        End();
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter: End(); break;
      default: break;
    }
    return true;
  }

 private:
  void End() {
    qApp->removeEventFilter(this);
    window_->releaseKeyboard();
    deleteLater();
  }

  QWidget* window_;
  QPoint start_;
};

}  // namespace

HMENU GetSystemMenu(HWND hWnd, bool revert) {
  if (!hWnd || !hWnd->host || &hWnd->host->self != hWnd) return nullptr;
  if (revert) hWnd->host->systemMenu.items.clear();
  return &hWnd->host->systemMenu;
}

bool AppendMenu(HMENU menu, unsigned flags, unsigned id, std::string_view text) {
  if (!menu) return false;
  menu->items.push_back({flags, id, std::string(text)});
  return true;
}

void ShowControlMenu(HWND hDlg, QPoint at) {
  DialogHost* host = hDlg && hDlg->host ? hDlg->host : nullptr;
  if (!host || !(host->self.style & WS_SYSMENU)) return;
  QWidget* window = host->widget;
  QMenu menu(window);
  menu.setFont(DialogFont("System", 10));
  // A dialog box's menu moves and closes it; a main window's also restores, sizes, minimises and
  // maximises it, where it may.
  const bool dialogFrame = host->self.style & DS_MODALFRAME;
  const bool minimised = window->isMinimized();
  auto add = [&menu](const char* text, bool enabled) {
    QAction* action = menu.addAction(QString::fromUtf8(text));
    action->setEnabled(enabled);
    return action;
  };
  QAction* restore = dialogFrame ? nullptr : add("&Restore", minimised);
  QAction* move = add("&Move", !minimised);
  if (!dialogFrame) add("&Size", false);  // a fixed size
  QAction* minimise = dialogFrame ? nullptr : add("Mi&nimize", (host->self.style & WS_MINIMIZEBOX) && !minimised);
  if (!dialogFrame) add("Ma&ximize", false);
  menu.addSeparator();
  QAction* close = add("&Close\tAlt+F4", true);
  std::vector<std::pair<QAction*, unsigned>> own;
  for (const Menu::Item& item : host->systemMenu.items) {
    if (item.flags & MF_SEPARATOR)
      menu.addSeparator();
    else
      own.emplace_back(menu.addAction(ShownText(item.text)), item.id);
  }

  QAction* chosen = menu.exec(at);
  if (!chosen || host->ended) return;
  if (chosen == restore) window->showNormal();
  if (chosen == move) new KeyboardMove(window);
  if (chosen == minimise) window->showMinimized();
  if (chosen == close) window->close();
  for (const auto& [action, id] : own)
    if (chosen == action) host->Send(WM_SYSCOMMAND, id, 0);
}

void InstallControlMenu(DialogHost& host) {
  if (!(host.self.style & WS_SYSMENU)) return;
  auto* keys = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), host.widget);
  HWND self = &host.self;
  QObject::connect(keys, &QShortcut::activated, host.widget,
                   [self] { ShowControlMenu(self, self->widget->mapToGlobal(QPoint(0, 0))); });
}

}  // namespace lumari
