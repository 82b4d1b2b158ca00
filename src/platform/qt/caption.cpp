// SPDX-License-Identifier: GPL-3.0-or-later
// The caption of Windows 3.1, drawn by us inside the window: the Control-menu box at the left, the
// title centred in the active or inactive caption colours, the minimise arrow at the right, a thin
// frame around. The window manager still moves, places, minimises and closes the window.
// The Control menu holds Windows' items, greyed where they do not apply, then the program's below a
// line: a program on X11 cannot add items to the window manager's menu, so the window has its own.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWindow>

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

namespace {

// The colours of Windows 3.1's caption: navy with white text when active, white with black text when
// not; the frame and lines black, the boxes in the button face.
const QColor kActiveCaption(0, 0, 128);
const QColor kInactiveCaption(255, 255, 255);
const QColor kButtonFace(192, 192, 192);
const QColor kButtonShadow(128, 128, 128);

QFont CaptionFont() { return DialogFont("System", 10); }

// The parts of the caption, in the window's pixels.
struct CaptionParts {
  QRect bar;       // between the frame's lines, the boxes included
  QRect menuBox;   // empty without a system menu
  QRect minimise;  // empty without a minimise box
  QRect title;     // what is left for the title
};

CaptionParts PartsOf(const DialogHost& host) {
  const QRect inside = host.widget->rect().marginsRemoved(QMargins(1, 1, 1, 1));
  CaptionParts parts;
  parts.bar = QRect(inside.left(), inside.top(), inside.width(), host.frame.top() - 2);
  const int box = parts.bar.height();
  parts.title = parts.bar;
  // Each box is square, with a black line between it and the title.
  if (host.self.style & WS_SYSMENU) {
    parts.menuBox = QRect(parts.bar.topLeft(), QSize(box, box));
    parts.title.setLeft(parts.menuBox.right() + 2);
  }
  if (host.self.style & WS_MINIMIZEBOX) {
    parts.minimise = QRect(parts.bar.right() + 1 - box, parts.bar.top(), box, box);
    parts.title.setRight(parts.minimise.left() - 2);
  }
  return parts;
}

// A raised box of the button face: white above and left, grey below and right.
void DrawBox(QPainter& painter, const QRect& box) {
  painter.fillRect(box, kButtonFace);
  painter.fillRect(QRect(box.topLeft(), QSize(box.width() - 1, 1)), Qt::white);
  painter.fillRect(QRect(box.topLeft(), QSize(1, box.height() - 1)), Qt::white);
  painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), kButtonShadow);
  painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), kButtonShadow);
  painter.fillRect(QRect(box.left() + 1, box.bottom() - 1, box.width() - 1, 1), kButtonShadow);
  painter.fillRect(QRect(box.right() - 1, box.top() + 1, 1, box.height() - 1), kButtonShadow);
}

void PaintCaption(const DialogHost& host, QPainter& painter) {
  const QWidget* window = host.widget;
  const CaptionParts parts = PartsOf(host);
  const bool active = window->isActiveWindow();
  painter.setPen(Qt::NoPen);
  // The frame, and the line below the caption.
  const QRect all = window->rect();
  painter.fillRect(QRect(all.left(), all.top(), all.width(), 1), Qt::black);
  painter.fillRect(QRect(all.left(), all.bottom(), all.width(), 1), Qt::black);
  painter.fillRect(QRect(all.left(), all.top(), 1, all.height()), Qt::black);
  painter.fillRect(QRect(all.right(), all.top(), 1, all.height()), Qt::black);
  painter.fillRect(QRect(all.left(), parts.bar.bottom() + 1, all.width(), 1), Qt::black);

  painter.fillRect(parts.title, active ? kActiveCaption : kInactiveCaption);
  painter.setFont(CaptionFont());
  painter.setPen(active ? Qt::white : Qt::black);
  const QFontMetrics metrics(painter.font());
  painter.drawText(parts.title, Qt::AlignCenter,
                   metrics.elidedText(window->windowTitle(), Qt::ElideRight, parts.title.width() - 4));

  if (!parts.menuBox.isEmpty()) {
    // The Control-menu box: grey, with a bar like a space bar and its shadow.
    painter.fillRect(QRect(parts.menuBox.right() + 1, parts.bar.top(), 1, parts.bar.height()), Qt::black);
    painter.fillRect(parts.menuBox, kButtonFace);
    const int width = parts.menuBox.width() * 2 / 3;
    const int height = std::max(3, parts.menuBox.height() / 6);
    const QRect bar(parts.menuBox.left() + (parts.menuBox.width() - width) / 2,
                    parts.menuBox.top() + (parts.menuBox.height() - height) / 2, width, height);
    painter.fillRect(bar.translated(1, 1), Qt::black);
    painter.fillRect(bar, Qt::white);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
  }
  if (!parts.minimise.isEmpty()) {
    painter.fillRect(QRect(parts.minimise.left() - 1, parts.bar.top(), 1, parts.bar.height()), Qt::black);
    DrawBox(painter, parts.minimise);
    // The arrow pointing down, black.
    const int half = std::max(2, parts.minimise.width() / 4);
    const QPoint centre = parts.minimise.center() + QPoint(0, 1);
    const QPolygon arrow({QPoint(centre.x() - half, centre.y() - half / 2),
                          QPoint(centre.x() + half, centre.y() - half / 2),
                          QPoint(centre.x(), centre.y() + half / 2 + 1)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow);
  }
}

// Hands a move of the window to the window manager, where a program cannot place its windows
// itself (Wayland). Not on X11: Qt 6.4 starts the window manager's move there from a place off by
// the window's own position once the window has been activated again (measured with openbox).
bool SystemMove(QWidget* window) {
  return QGuiApplication::platformName() != QLatin1String("xcb") && window->windowHandle() &&
         window->windowHandle()->startSystemMove();
}

// The caption's part of the window's events: its picture, its clicks and the moves it makes.
class Caption final : public QObject {
 public:
  explicit Caption(DialogHost* host) : QObject(host->widget), host_(host) { host->widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    QWidget* window = host_->widget;
    switch (event->type()) {
      case QEvent::Paint: {
        // Under the client area's own painting, which stays inside it.
        QPainter painter(window);
        PaintCaption(*host_, painter);
        return false;
      }
      case QEvent::ActivationChange:
      case QEvent::WindowTitleChange: window->update(QRect(0, 0, window->width(), host_->frame.top())); return false;
      case QEvent::MouseButtonPress: return Press(static_cast<QMouseEvent*>(event));
      case QEvent::MouseButtonDblClick: {
        // A double click on the Control-menu box closes the window, as it did.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !PartsOf(*host_).menuBox.contains(mouse->position().toPoint()))
          return false;
        window->close();
        return true;
      }
      case QEvent::MouseMove:
        if (drag_ == Drag::kNone) return false;
        if (drag_ == Drag::kPressed) drag_ = SystemMove(window) ? Drag::kNone : Drag::kOurs;
        // Elsewhere the caption moves the window itself, which the window manager allows.
        if (drag_ == Drag::kOurs)
          window->move(startPlace_ + static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - startPointer_);
        return true;
      case QEvent::MouseButtonRelease:
        if (drag_ == Drag::kNone) return false;
        drag_ = Drag::kNone;
        return true;
      default: return false;
    }
  }

 private:
  bool Press(QMouseEvent* mouse) {
    QWidget* window = host_->widget;
    const CaptionParts parts = PartsOf(*host_);
    const QPoint at = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !parts.bar.contains(at)) return false;
    if (parts.menuBox.contains(at)) {
      ShowControlMenu(&host_->self, window->mapToGlobal(QPoint(parts.menuBox.left(), parts.bar.bottom() + 2)));
    } else if (parts.minimise.contains(at)) {
      window->showMinimized();
    } else {
      drag_ = Drag::kPressed;
      startPlace_ = window->pos();
      startPointer_ = mouse->globalPosition().toPoint();
    }
    return true;
  }

  enum class Drag { kNone, kPressed, kOurs };
  DialogHost* host_;
  Drag drag_ = Drag::kNone;
  QPoint startPlace_;
  QPoint startPointer_;
};

}  // namespace

QMargins CaptionFrame(std::uint32_t style) {
  if ((style & WS_CAPTION) != WS_CAPTION) return {};
  // 18 pixels on a VGA screen, more where the System face is larger; a line above and below.
  const int bar = std::max(18, QFontMetrics(CaptionFont()).height() + 2);
  return {1, bar + 2, 1, 1};
}

void InstallCaption(DialogHost& host) {
  if (!host.frame.isNull()) new Caption(&host);
  if (!(host.self.style & WS_SYSMENU)) return;
  // Alt+F4 closes the window where no window manager keeps the key for itself.
  auto* close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), host.widget);
  QObject::connect(close, &QShortcut::activated, host.widget, &QWidget::close);
  auto* keys = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), host.widget);
  HWND self = &host.self;
  QObject::connect(keys, &QShortcut::activated, host.widget, [self] {
    const QPoint below = self->host->frame.isNull() ? QPoint(0, 0) : QPoint(1, self->host->frame.top());
    ShowControlMenu(self, self->widget->mapToGlobal(below));
  });
}

}  // namespace lumari
