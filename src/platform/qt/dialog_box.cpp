// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog box: a window built from a template, its modal loop, the keys it handles for its
// controls, its place on the screen, and the messages between it and a dialog procedure.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/qt/dialog_units.h"
#include "platform/qt/internal.h"
#include "platform/qt/look.h"

namespace lumari {

namespace {

// A window's frame outside its widget: the window manager's once it has framed the window; before,
// a frame of Windows 3.1 on a VGA screen, a line around and a caption above. A caption we draw
// ourselves lies inside the widget.
constexpr int kFrameBorder = 1;
constexpr int kCaptionHeight = 19;
QMargins FrameOf(const Window& window) {
  const QWidget* widget = window.widget;
  if (!widget->isWindow() || (window.host && !window.host->frame.isNull())) return {};
  const QRect frame = widget->frameGeometry();
  const QRect client = widget->geometry();
  if (frame != client)
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
  const int caption = (window.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  return {kFrameBorder, kFrameBorder + caption, kFrameBorder, kFrameBorder};
}

// The first control that is shown, enabled and a tab stop: where the focus starts.
QWidget* FirstTabStop(const DialogHost& host) {
  for (const auto& control : host.controls)
    if ((control->style & WS_TABSTOP) && (control->style & WS_VISIBLE) && control->widget &&
        control->widget->isEnabled())
      return control->widget;
  return nullptr;
}

}  // namespace

std::vector<HWND> OpenDialogWindows() {
  std::vector<HWND> windows;
  for (DialogHost* host : OpenDialogs()) windows.push_back(&host->self);
  return windows;
}

bool DialogEnded(HWND hDlg) { return !hDlg || !hDlg->host || hDlg->host->ended; }

std::vector<HWND> DialogControls(HWND hDlg) {
  std::vector<HWND> controls;
  if (hDlg && hDlg->host)
    for (const auto& control : hDlg->host->controls) controls.push_back(control.get());
  return controls;
}

int ControlId(HWND control) { return control ? control->id : 0; }
std::string_view ControlClass(HWND control) { return control ? control->className : std::string_view(); }
std::uint32_t ControlStyle(HWND control) { return control ? control->style : 0; }

std::vector<DialogHost*>& OpenDialogs() {
  static std::vector<DialogHost*> dialogs;
  return dialogs;
}

QWidget* WidgetOf(HWND hWnd) { return hWnd ? hWnd->widget.data() : nullptr; }

QRect ClientArea(HWND hDlg) {
  if (!hDlg || !hDlg->widget || !hDlg->host) return {};
  return hDlg->widget->rect().marginsRemoved(hDlg->host->frame);
}

DialogHost::Colours DialogHost::ControlColour(unsigned kind) {
  DeviceContext dc;
  dc.window = &self;
  const LRESULT brush = Send(WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc), MAKELPARAM(0, kind));
  if (brush) return {reinterpret_cast<HBRUSH>(brush)->colour, dc.bkMode == TRANSPARENT};
  // Without a brush of the procedure's, a dialog and its texts and buttons take the window
  // colour, white, as in Windows 3.1; fields, lists and push buttons keep their own.
  const bool windowColoured = kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC || kind == CTLCOLOR_BTN;
  return {windowColoured ? QColor(Qt::white) : QColor(), false};
}

DialogWidget::DialogWidget(DialogHost* host, QWidget* owner, Qt::WindowFlags flags)
    : QDialog(owner, flags), host_(host) {}

DialogWidget::~DialogWidget() {
  // Hidden first, while its host still knows it: hiding sends the caption its last events.
  hide();
  // A dialog whose owner goes goes with it, and its loop ends: nothing waits for a window that
  // no longer exists.
  host_->widget = nullptr;
  host_->ended = true;
  if (host_->loop) host_->loop->quit();
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: host_->Send(WM_COMMAND, IDCANCEL, MAKELPARAM(0, BN_CLICKED)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
        return;
      }
      // Enter stands for the default push button, or for IDOK where there is none.
      WPARAM id = IDOK;
      for (const auto& control : host_->controls)
        if (control->className == "BUTTON" && LowStyle(control->style) == BS_DEFPUSHBUTTON) id = control->id & 0xFFFF;
      host_->Send(WM_COMMAND, id, MAKELPARAM(0, BN_CLICKED));
      return;
    }
    default: QDialog::keyPressEvent(event);
  }
}

void DialogWidget::closeEvent(QCloseEvent* event) {
  // The window stays until its procedure ends it: Close is a system command, and its default
  // handling is the cancel command.
  event->ignore();
  if (host_->ended) return;
  host_->Send(WM_SYSCOMMAND, SC_CLOSE, 0);
  if (!host_->ended) host_->Send(WM_COMMAND, IDCANCEL, MAKELPARAM(0, BN_CLICKED));
}

bool DialogWidget::focusNextPrevChild(bool next) {
  // Tab walks the tab stops in template order, every radio button included, skipping what is
  // disabled or hidden.
  const auto& controls = host_->controls;
  const int count = static_cast<int>(controls.size());
  int current = -1;
  for (int i = 0; i < count; ++i)
    if (controls[static_cast<std::size_t>(i)]->widget == focusWidget()) current = i;
  for (int step = 1; step <= count; ++step) {
    const int index = ((current + (next ? step : -step)) % count + count) % count;
    const Window& candidate = *controls[static_cast<std::size_t>(index)];
    if ((candidate.style & WS_TABSTOP) && candidate.widget && candidate.widget->isEnabled() &&
        candidate.widget->isVisible()) {
      candidate.widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

void DialogWidget::showEvent(QShowEvent* event) {
  // A window at the default position is placed by the window manager, where it places new
  // windows: QDialog would centre it, and give the window manager that place as the program's.
  if (host_->tmpl && host_->tmpl->x == CW_USEDEFAULT16)
    QWidget::showEvent(event);
  else
    QDialog::showEvent(event);
}

void DialogWidget::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  host_->painting = true;
  host_->Send(WM_PAINT, 0, 0);
  host_->painting = false;
}

LRESULT DialogBox(HINSTANCE hInst, std::string_view templateName, HWND owner, DLGPROC proc) {
  for (const DialogTemplate& candidate : hInst->dialogs)
    if (candidate.name == templateName) return RunDialog(candidate, hInst, owner, proc);
  return -1;
}

LRESULT RunDialog(const DialogTemplate& tmpl, HINSTANCE hInst, HWND owner, DLGPROC proc) {
  DialogHost host;
  host.proc = proc;
  host.hInst = hInst;
  host.tmpl = &tmpl;
  host.self.id = 0;
  host.self.style = tmpl.style;
  host.self.host = &host;

  Qt::WindowFlags flags = (tmpl.style & WS_POPUP) && owner ? Qt::Dialog : Qt::Window;
  // A window with a caption draws it itself: the window manager adds no title bar of its own. (Qt
  // drops the frameless hint of a customised window with buttons.)
  host.frame = CaptionFrame(tmpl.style);
  if (host.frame.isNull()) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  if (tmpl.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  // Its owner may take the window along when it goes (DialogWidget's destructor).
  struct Made {
    QPointer<DialogWidget> widget;
    ~Made() { delete widget.data(); }
  } made{new DialogWidget(&host, WidgetOf(owner), flags)};
  DialogWidget* widget = made.widget;
  host.widget = widget;
  host.self.widget = widget;
  widget->setWindowTitle(ShownText(tmpl.caption));
  widget->setFont(DialogFont(tmpl.faceName, tmpl.pointSize));
  if (hInst && !hInst->icons.empty()) {
    if (HICON icon = LoadIcon(hInst, hInst->icons.front().name)) {
      widget->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
      DestroyIcon(icon);
    }
  }

  const DialogUnits units = UnitsOf(widget->font());
  widget->setFixedSize(QSize(units.X(tmpl.cx), units.Y(tmpl.cy)).grownBy(host.frame));
  if (tmpl.x != CW_USEDEFAULT16) {
    // From the owner's client area, below its caption.
    const QPoint client =
        owner && owner->host ? QPoint(owner->host->frame.left(), owner->host->frame.top()) : QPoint(0, 0);
    const QPoint origin = owner && WidgetOf(owner) ? WidgetOf(owner)->mapToGlobal(client) : QPoint(0, 0);
    widget->move(origin + QPoint(units.X(tmpl.x), units.Y(tmpl.y)));
  }
  ApplyColour(widget, host.ControlColour(CTLCOLOR_DLG), true);
  if (!BuildControls(host, units)) return -1;
  InstallCaption(host);

  OpenDialogs().push_back(&host);
  host.Send(WM_INITDIALOG, 0, 0);
  if (!host.ended) {
    // Whatever WM_INITDIALOG answers, a dialog activated without a focused control gives the focus
    // to its first tab stop; a control that the procedure focused keeps it.
    if (QWidget* focus = widget->focusWidget(); !focus || !focus->isEnabled())
      if (QWidget* first = FirstTabStop(host)) first->setFocus(Qt::OtherFocusReason);
    // An owned dialog blocks its owner only; the main window blocks nothing, so the help window
    // stays usable beside it.
    widget->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    QEventLoop loop;
    host.loop = &loop;
    widget->show();
    loop.exec();
    host.loop = nullptr;
  }
  std::erase(OpenDialogs(), &host);
  return host.result;
}

bool EndDialog(HWND hDlg, LRESULT result) {
  if (!hDlg || !hDlg->host || &hDlg->host->self != hDlg) return false;
  DialogHost* host = hDlg->host;
  host->result = result;
  host->ended = true;
  // The loop ends once the current message has been handled.
  if (host->widget) host->widget->hide();
  if (host->loop) host->loop->quit();
  return true;
}

bool PostMessage(HWND hWnd, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!hWnd || !hWnd->host || !hWnd->widget) return false;
  DialogHost* host = hWnd->host;
  QTimer::singleShot(0, host->widget, [host, message, wParam, lParam] {
    if (!host->ended) host->Send(message, wParam, lParam);
  });
  return true;
}

bool IsIconic(HWND hWnd) { return hWnd && hWnd->widget && hWnd->widget->isMinimized(); }

bool GetWindowRect(HWND hWnd, Rect* rect) {
  QWidget* widget = WidgetOf(hWnd);
  if (!widget) return false;
  const QMargins frame = FrameOf(*hWnd);
  // A window's position is that of its frame; a control's is its place on the screen.
  const QPoint origin = widget->isWindow() ? widget->pos() : widget->mapToGlobal(QPoint(0, 0));
  const QSize size = widget->size().grownBy(frame);
  *rect = {static_cast<std::int16_t>(origin.x()), static_cast<std::int16_t>(origin.y()),
           static_cast<std::int16_t>(origin.x() + size.width()), static_cast<std::int16_t>(origin.y() + size.height())};
  return true;
}

bool GetClientRect(HWND hWnd, Rect* rect) {
  if (!hWnd || !hWnd->widget) return false;
  const QSize client =
      hWnd->host && &hWnd->host->self == hWnd ? hWnd->widget->size().shrunkBy(hWnd->host->frame) : hWnd->widget->size();
  *rect = {0, 0, static_cast<std::int16_t>(client.width()), static_cast<std::int16_t>(client.height())};
  return true;
}

void OffsetRect(Rect* rect, int dx, int dy) {
  rect->left = static_cast<std::int16_t>(rect->left + dx);
  rect->right = static_cast<std::int16_t>(rect->right + dx);
  rect->top = static_cast<std::int16_t>(rect->top + dy);
  rect->bottom = static_cast<std::int16_t>(rect->bottom + dy);
}

int GetSystemMetrics(int index) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  switch (index) {
    case SM_CXSCREEN: return screen->geometry().width();
    case SM_CYSCREEN: return screen->geometry().height();
    default: return 0;
  }
}

bool MoveWindow(HWND hWnd, int x, int y, int width, int height, bool repaint) {
  QWidget* widget = WidgetOf(hWnd);
  if (!widget) return false;
  // A window moves by its frame; the frame keeps its size and the client area takes the rest.
  widget->move(x, y);
  const QMargins frame = FrameOf(*hWnd);
  const QSize client(width - frame.left() - frame.right(), height - frame.top() - frame.bottom());
  if (client != widget->size()) widget->resize(client);
  if (repaint) widget->update();
  return true;
}

bool InvalidateRect(HWND hWnd, const Rect* rect, bool /*erase*/) {
  QWidget* widget = WidgetOf(hWnd);
  if (!widget) return false;
  const QPoint client = hWnd->host && &hWnd->host->self == hWnd
                            ? QPoint(hWnd->host->frame.left(), hWnd->host->frame.top())
                            : QPoint(0, 0);
  if (rect)
    widget->update(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)).translated(client));
  else
    widget->update();
  return true;
}

}  // namespace lumari
