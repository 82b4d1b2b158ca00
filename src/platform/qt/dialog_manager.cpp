// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog manager: dialogs built from templates, their controls, and the messages between
// them and a dialog procedure.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QValidator>

#include <cstdio>

#include "base/text.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/internal.h"
#include "platform/qt/look.h"

namespace lumari {

namespace {

unsigned LowStyle(std::uint32_t style) { return style & 0x0F; }

void Notify(Window* control, unsigned code) {
  if (control->host && !control->host->ended)
    control->host->Send(WM_COMMAND, static_cast<WPARAM>(control->id & 0xFFFF), MAKELPARAM(0, code));
}

// A check box whose mark only the program sets: a click just sends the command. Like the
// radio buttons, it takes clicks anywhere in its rectangle.
class CommandCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {}
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class RadioButton final : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A field without horizontal scrolling: an edit that would make the text longer than the field
// shows is refused. Text that the program puts in may be longer; it stays whole.
class FixedWidthEdit final : public QLineEdit {
 public:
  explicit FixedWidthEdit(QWidget* parent) : QLineEdit(parent) {
    // The validator sees only what the user types; the program's texts arrive through setText.
    setValidator(new EdgeValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { length_ = text.size(); });
  }

  // The program's own texts may be longer than the field.
  void SetProgramText(const QString& text) {
    length_ = text.size();
    setText(text);
    setCursorPosition(0);
  }

  bool Fits(const QString& text) const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // Two pixels of margin each side inside the frame, and room for the caret.
    const int room = contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
    return fontMetrics().horizontalAdvance(text) <= room;
  }

 private:
  class EdgeValidator final : public QValidator {
   public:
    explicit EdgeValidator(FixedWidthEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int&) const override {
      if (input.size() <= edit_->length_ || edit_->Fits(input)) return Acceptable;
      // A refused character is not lost without a sign: the old system beeped.
      ++RefusalBeepCount();
      QApplication::beep();
      return Invalid;
    }

   private:
    FixedWidthEdit* edit_;
  };

  qsizetype length_ = 0;
};

// A drop-down list that reports what the user does with it, and never what the program does.
class CommandComboBox final : public QComboBox {
 public:
  CommandComboBox(QWidget* parent, Window* self) : QComboBox(parent), self_(self) {
    connect(this, &QComboBox::activated, this, [this] { Notify(self_, CBN_SELCHANGE); });
  }
  void showPopup() override {
    Notify(self_, CBN_DROPDOWN);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    Notify(self_, CBN_CLOSEUP);
  }

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QComboBox::focusInEvent(event);
    Notify(self_, CBN_SETFOCUS);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QComboBox::focusOutEvent(event);
    Notify(self_, CBN_KILLFOCUS);
  }

 private:
  Window* self_;
};

// A list box: each item keeps the bytes it was given and shows them; a click changes the
// selection, a double click picks. A folder list draws each item as a folder at its depth.
class CommandListBox final : public QListWidget {
 public:
  CommandListBox(QWidget* parent, Window* self, bool folders) : QListWidget(parent), self_(self) {
    connect(this, &QListWidget::currentRowChanged, this, [this] { Notify(self_, LBN_SELCHANGE); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { Notify(self_, LBN_DBLCLK); });
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    if (folders) setItemDelegate(new FolderDelegate(this));
  }

 private:
  class FolderDelegate final : public QStyledItemDelegate {
   public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // One step of depth is half a folder's width.
    static constexpr int kStep = 8;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      const LPARAM data = index.data(Qt::UserRole + 1).toLongLong();
      const QImage folder = FolderImage(data & kFolderOpen);
      const int x = option.rect.x() + 2 + static_cast<int>(data / 2) * kStep;
      const bool selected = option.state & QStyle::State_Selected;
      const QRect text(x + folder.width() + 3, option.rect.y(), option.rect.right() - x - folder.width() - 2,
                       option.rect.height());
      const int textWidth = std::min(text.width(), option.fontMetrics.horizontalAdvance(index.data().toString()) + 2);
      if (selected) painter->fillRect(text.x() - 1, text.y(), textWidth, text.height(), option.palette.highlight());
      painter->drawImage(x, option.rect.y() + (option.rect.height() - folder.height()) / 2, folder);
      painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
      painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
  };

  Window* self_;
};

Window* ControlOf(HWND hDlg, int id) {
  if (!hDlg || !hDlg->host) return nullptr;
  auto it = hDlg->host->byId.find(id);
  return it == hDlg->host->byId.end() ? nullptr : it->second;
}

unsigned ColourKind(const Window& control) {
  if (control.className == "EDIT") return CTLCOLOR_EDIT;
  if (control.className == "COMBOBOX" || control.className == "LISTBOX") return CTLCOLOR_LISTBOX;
  if (control.className == "BUTTON") return CTLCOLOR_BTN;
  return CTLCOLOR_STATIC;
}

void ApplyColour(QWidget* widget, const DialogHost::Colours& colours, bool fill) {
  if (!colours.background.isValid()) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colours.background);
  widget->setPalette(palette);
  widget->setAutoFillBackground(fill && !colours.transparent);
}

QWidget* CreateControl(DialogHost& host, Window& control, const DialogItemTemplate& item, QButtonGroup*& radioGroup) {
  QWidget* parent = host.widget;
  const QString text = ShownText(item.text);
  const unsigned low = LowStyle(item.style);
  if (item.style & WS_GROUP) radioGroup = nullptr;

  if (item.className == "BUTTON") {
    switch (low) {
      case BS_GROUPBOX: return new QGroupBox(text, parent);
      case BS_CHECKBOX: {
        auto* box = new CommandCheckBox(text, parent);
        QObject::connect(box, &QAbstractButton::clicked, box, [&control] { Notify(&control, BN_CLICKED); });
        return box;
      }
      case BS_AUTORADIOBUTTON: {
        auto* radio = new RadioButton(text, parent);
        if (!radioGroup) {
          radioGroup = new QButtonGroup(parent);
          radioGroup->setExclusive(true);
        }
        radio->setAutoExclusive(false);
        radioGroup->addButton(radio);
        QObject::connect(radio, &QAbstractButton::clicked, radio, [&control] { Notify(&control, BN_CLICKED); });
        return radio;
      }
      default: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault(low == BS_DEFPUSHBUTTON);
        QObject::connect(button, &QAbstractButton::clicked, button, [&control] { Notify(&control, BN_CLICKED); });
        return button;
      }
    }
  }
  if (item.className == "EDIT") {
    QLineEdit* edit =
        (item.style & ES_AUTOHSCROLL) ? new QLineEdit(parent) : static_cast<QLineEdit*>(new FixedWidthEdit(parent));
    QObject::connect(edit, &QLineEdit::textEdited, edit, [&control] { Notify(&control, EN_CHANGE); });
    return edit;
  }
  if (item.className == "LISTBOX") {
    auto* list = new CommandListBox(parent, &control, item.style & LBS_FOLDERS);
    list->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
  }
  if (item.className == "COMBOBOX") {
    auto* combo = new CommandComboBox(parent, &control);
    combo->setMaxVisibleItems(std::max(3, (item.cy - 12) / 8));
    return combo;
  }
  if (item.className != "STATIC") return nullptr;
  if (low == SS_ICON) {
    auto* label = new QLabel(parent);
    if (HICON icon = LoadIcon(host.hInst, item.text)) {
      // On a screen of more pixels every pixel of the icon grows whole, as the icon was drawn.
      const qreal ratio = parent->devicePixelRatioF();
      QPixmap pixmap = QPixmap::fromImage(
          icon->image.scaled(icon->image.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation));
      pixmap.setDevicePixelRatio(ratio);
      label->setPixmap(pixmap);
      DestroyIcon(icon);
    }
    return label;
  }
  if (low == SS_BLACKFRAME) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    frame->setPalette(palette);
    return frame;
  }
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  const Qt::Alignment horizontal = low == SS_CENTER  ? Qt::AlignHCenter
                                   : low == SS_RIGHT ? Qt::AlignRight
                                                     : Qt::AlignLeft;
  label->setAlignment(horizontal | Qt::AlignTop);
  return label;
}

// Builds the template's controls; false, having said which control, when one cannot be built.
bool BuildControls(DialogHost& host, const DialogUnits& units) {
  QButtonGroup* radioGroup = nullptr;
  std::vector<QWidget*> frames;
  for (const DialogItemTemplate& item : host.tmpl->items) {
    auto control = std::make_unique<Window>();
    control->id = item.id;
    control->style = item.style;
    control->className = item.className;
    control->host = &host;
    QWidget* widget = CreateControl(host, *control, item, radioGroup);
    if (!widget) {
      std::fprintf(stderr, "The dialog \"%.*s\" cannot be built: its control %d has the unknown class \"%.*s\".\n",
                   static_cast<int>(host.tmpl->name.size()), host.tmpl->name.data(), item.id,
                   static_cast<int>(item.className.size()), item.className.data());
      return false;
    }
    control->widget = widget;
    int height = units.Y(item.cy);
    // The stored height of a drop-down list includes its list; closed, it is one line high.
    if (item.className == "COMBOBOX") height = std::min(height, widget->sizeHint().height());
    widget->setGeometry(units.X(item.x), units.Y(item.y), units.X(item.cx), height);
    if (!(item.style & WS_TABSTOP) && widget->focusPolicy() != Qt::NoFocus) widget->setFocusPolicy(Qt::ClickFocus);
    if (!(item.style & WS_VISIBLE)) widget->hide();
    // A group box holds what lies inside it (GroupAndNameControls); a frame only lies behind.
    if (item.className == "STATIC" && LowStyle(item.style) == SS_BLACKFRAME) frames.push_back(widget);

    const unsigned kind = ColourKind(*control);
    const bool pushButton = item.className == "BUTTON" && LowStyle(item.style) <= BS_DEFPUSHBUTTON;
    if (!pushButton) ApplyColour(widget, host.ControlColour(kind), kind != CTLCOLOR_EDIT && kind != CTLCOLOR_LISTBOX);

    if (item.id != -1) host.byId.emplace(item.id, control.get());
    host.controls.push_back(std::move(control));
  }
  // A frame owns nothing: it is drawn behind the controls inside it.
  for (QWidget* frame : frames) frame->lower();
  GroupAndNameControls(host);
  return true;
}

// A window's frame: the window manager's once it has framed the window; before, a frame of
// Windows 3.1 on a VGA screen, a line around and a caption above.
constexpr int kFrameBorder = 1;
constexpr int kCaptionHeight = 19;
QMargins FrameOf(const Window& window) {
  const QWidget* widget = window.widget;
  if (!widget->isWindow()) return {};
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

int& RefusalBeepCount() {
  static int beeps = 0;
  return beeps;
}

int RefusalBeeps() { return RefusalBeepCount(); }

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
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (tmpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tmpl.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  auto widget = std::make_unique<DialogWidget>(&host, WidgetOf(owner), flags);
  host.widget = widget.get();
  host.self.widget = widget.get();
  widget->setWindowTitle(ShownText(tmpl.caption));
  widget->setFont(DialogFont(tmpl.faceName, tmpl.pointSize));
  if (hInst && !hInst->icons.empty()) {
    if (HICON icon = LoadIcon(hInst, hInst->icons.front().name)) {
      widget->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
      DestroyIcon(icon);
    }
  }

  const DialogUnits units = UnitsOf(widget->font());
  widget->setFixedSize(units.X(tmpl.cx), units.Y(tmpl.cy));
  if (tmpl.x != CW_USEDEFAULT16) {
    const QPoint origin = owner && WidgetOf(owner) ? WidgetOf(owner)->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    widget->move(origin + QPoint(units.X(tmpl.x), units.Y(tmpl.y)));
  }
  ApplyColour(widget.get(), host.ControlColour(CTLCOLOR_DLG), true);
  if (!BuildControls(host, units)) return -1;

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
  host->widget->hide();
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

HWND GetDlgItem(HWND hDlg, int id) { return ControlOf(hDlg, id); }

std::string GetDlgItemText(HWND hDlg, int id, std::size_t size) {
  const Window* control = ControlOf(hDlg, id);
  if (!control || !control->widget || size == 0) return {};
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(control->widget))
    text = edit->text();
  else if (auto* button = qobject_cast<QAbstractButton*>(control->widget))
    text = button->text();
  else if (auto* label = qobject_cast<QLabel*>(control->widget))
    text = label->text();
  else if (auto* group = qobject_cast<QGroupBox*>(control->widget))
    text = group->title();
  else if (auto* combo = qobject_cast<QComboBox*>(control->widget))
    text = combo->currentText();
  return std::string(CutText(control->text.Get(text), size - 1));
}

bool SetDlgItemText(HWND hDlg, int id, std::string_view text) {
  Window* control = ControlOf(hDlg, id);
  if (!control || !control->widget) return false;
  const QString value = control->text.Set(text);
  if (auto* fixed = dynamic_cast<FixedWidthEdit*>(control->widget.data())) {
    fixed->SetProgramText(value);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control->widget)) {
    edit->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control->widget)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(control->widget)) {
    label->setText(value);
  } else {
    return false;
  }
  return true;
}

namespace {

LRESULT ListBoxMessage(QListWidget* list, unsigned message, WPARAM wParam, LPARAM lParam) {
  const QSignalBlocker quiet(list);  // the program's own changes are not notifications
  const int index = static_cast<int>(wParam);
  QListWidgetItem* item = index >= 0 && index < list->count() ? list->item(index) : nullptr;
  switch (message) {
    case LB_ADDSTRING: {
      const std::string_view bytes = reinterpret_cast<const char*>(lParam);
      auto* added = new QListWidgetItem(ShownText(bytes), list);
      added->setData(Qt::UserRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
      return list->count() - 1;
    }
    case LB_RESETCONTENT: list->clear(); return 0;
    case LB_GETCOUNT: return list->count();
    case LB_GETCURSEL: return list->currentRow();
    case LB_SETCURSEL:
      list->setCurrentRow(item ? index : -1);
      if (item) list->scrollToItem(item);
      return item ? index : LB_ERR;
    case LB_GETTEXT: {
      if (!item) return LB_ERR;
      const QByteArray bytes = item->data(Qt::UserRole).toByteArray();
      *reinterpret_cast<std::string*>(lParam) = bytes.toStdString();
      return bytes.size();
    }
    case LB_SETITEMDATA:
      if (!item) return LB_ERR;
      item->setData(Qt::UserRole + 1, static_cast<qlonglong>(lParam));
      return 0;
    case LB_GETITEMDATA: return item ? static_cast<LRESULT>(item->data(Qt::UserRole + 1).toLongLong()) : LB_ERR;
    default: return LB_ERR;
  }
}

}  // namespace

LRESULT SendDlgItemMessage(HWND hDlg, int id, unsigned message, WPARAM wParam, LPARAM lParam) {
  Window* control = ControlOf(hDlg, id);
  if (!control || !control->widget) return 0;
  QWidget* widget = control->widget;
  if (auto* list = qobject_cast<QListWidget*>(widget)) return ListBoxMessage(list, message, wParam, lParam);
  switch (message) {
    case BM_GETCHECK:
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->isChecked() ? 1 : 0;
      return 0;
    case BM_SETCHECK:
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setCheckable(true);
        button->setChecked(wParam != 0);
      }
      return 0;
    default: break;
  }
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (!combo) return CB_ERR;
  const QSignalBlocker quiet(combo);  // the program's own changes are not notifications
  switch (message) {
    case CB_ADDSTRING: {
      const int selected = combo->currentIndex();
      combo->addItem(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
      combo->setCurrentIndex(selected);
      return combo->count() - 1;
    }
    case CB_GETCURSEL: return combo->currentIndex();
    case CB_GETLBTEXT: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= combo->count()) return CB_ERR;
      *reinterpret_cast<std::string*>(lParam) = combo->itemText(index).toStdString();
      return static_cast<LRESULT>(reinterpret_cast<std::string*>(lParam)->size());
    }
    case CB_SELECTSTRING: {
      std::vector<std::string> items;
      for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
      const int index = FindItemByPrefix(items, reinterpret_cast<const char*>(lParam));
      if (index >= 0) combo->setCurrentIndex(index);
      return index;
    }
    default: return CB_ERR;
  }
}

bool EnableWindow(HWND hWnd, bool enable) {
  if (!hWnd || !hWnd->widget) return false;
  const bool wasDisabled = !hWnd->widget->isEnabled();
  hWnd->widget->setEnabled(enable);
  return wasDisabled;
}

bool IsWindowEnabled(HWND hWnd) { return hWnd && hWnd->widget && hWnd->widget->isEnabled(); }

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
  *rect = {0, 0, static_cast<std::int16_t>(hWnd->widget->width()), static_cast<std::int16_t>(hWnd->widget->height())};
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
  if (rect)
    widget->update(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
  else
    widget->update();
  return true;
}

}  // namespace lumari
