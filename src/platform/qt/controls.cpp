// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of dialogs: buttons, fields, lists and texts built from a template's items, and
// the messages that read and set them.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QValidator>

#include <cstdio>

#include "base/text.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/internal.h"
#include "platform/qt/look.h"

namespace lumari {

namespace {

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

// A push button with the focus is the dialog's default while it has it, drawn so, and Enter
// presses it; when the focus leaves it the template's default button, if any, is again.
class PushButton final : public QPushButton {
 public:
  PushButton(const QString& text, QWidget* parent, Window* self) : QPushButton(text, parent), self_(self) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QPushButton::focusInEvent(event);
    ShowDefault(this);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QPushButton::focusOutEvent(event);
    // The window's own focus stays where it is while another window is active.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) ShowDefault(nullptr);
  }

 private:
  void ShowDefault(const QPushButton* focused) const {
    if (!self_->host) return;
    for (const auto& control : self_->host->controls)
      if (auto* button = qobject_cast<QPushButton*>(control->widget); button && control->className == "BUTTON")
        button->setDefault(focused ? button == focused : LowStyle(control->style) == BS_DEFPUSHBUTTON);
  }

  Window* self_;
};

// Where an edit put its text: the length of what stayed before it and after it.
struct Insert {
  qsizetype head;
  qsizetype tail;
};
Insert InsertOf(const QString& before, const QString& after) {
  qsizetype head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  qsizetype tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  return {head, tail};
}

// A single-line field holds no line break: of a text pasted in, the first line goes in, and what
// stood after the caret stays.
void KeepFirstLineOfInsert(const QString& before, QString& after, int& cursor) {
  static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
  if (!after.contains(lineBreak)) return;
  const auto [head, tail] = InsertOf(before, after);
  QString inserted = after.mid(head, after.size() - head - tail);
  const qsizetype end = inserted.indexOf(lineBreak);
  if (end < 0) return;  // the break came with the program's own text
  inserted.truncate(end);
  after = after.left(head) + inserted + after.right(tail);
  cursor = static_cast<int>(head + inserted.size());
}

// A field without horizontal scrolling: of an edit that would make the text longer than the field
// shows, only what fits goes in. Text that the program puts in may be longer; it stays whole.
class FixedWidthEdit final : public QLineEdit {
 public:
  explicit FixedWidthEdit(QWidget* parent) : QLineEdit(parent) {
    // The validator sees only what the user types; the program's texts arrive through setText.
    setValidator(new EdgeValidator(this));
    // Qt keeps a text that the validator refuses when it comes in through setText, as a screen
    // reader's does: it is refused as a typed one is.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (!hasAcceptableInput()) return setText(before_);
      before_ = text;
    });
  }

  // The program's own texts may be longer than the field.
  void SetProgramText(const QString& text) {
    before_ = text;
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
    State validate(QString& input, int& cursor) const override {
      KeepFirstLineOfInsert(edit_->before_, input, cursor);
      if (input.size() <= edit_->before_.size() || edit_->Fits(input)) return Acceptable;
      // As much of an insert as fits goes in, as in Windows; a refused character is not lost
      // without a sign: the field beeps, as a full field always has.
      ++RefusalBeepCount();
      QApplication::beep();
      const Insert at = InsertOf(edit_->before_, input);
      QString inserted = input.mid(at.head, input.size() - at.head - at.tail);
      const auto with = [&] { return input.left(at.head) + inserted + input.right(at.tail); };
      while (!inserted.isEmpty() && !edit_->Fits(with())) inserted.chop(inserted.back().isLowSurrogate() ? 2 : 1);
      if (inserted.isEmpty()) return Invalid;
      input = with();
      cursor = static_cast<int>(at.head + inserted.size());
      return Acceptable;
    }

   private:
    FixedWidthEdit* edit_;
  };

  QString before_;  // the text before the edit that is being checked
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

// A path too long for its line: its first folder, "...", and as many of its last names as fit;
// a last name that does not fit alone is cut at its end, with "..." again.
QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width) {
  const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
  if (fits(path)) return path;
  const QString dots = QStringLiteral("...");
  const QStringList names = path.split(QLatin1Char('/'));
  const qsizetype firstNames = names.size() > 1 && names.front().isEmpty() ? 2 : 1;
  const QString first = names.mid(0, firstNames).join(QLatin1Char('/'));
  for (qsizetype kept = names.size() - firstNames - 1; kept >= 1; --kept) {
    const QString shown =
        first + QLatin1Char('/') + dots + QLatin1Char('/') + names.mid(names.size() - kept).join(QLatin1Char('/'));
    if (fits(shown)) return shown;
  }
  QString last = dots + QLatin1Char('/') + names.back();
  while (last.size() > dots.size() && !fits(last + dots)) last.chop(last.back().isLowSurrogate() ? 2 : 1);
  return last + dots;
}

// A static text that shows a path: the whole path is its text, its line shows what fits.
class PathLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  QString Drawn() const { return ElidedPath(text(), fontMetrics(), contentsRect().width()); }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), Drawn(),
                          foregroundRole());
  }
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

}  // namespace

void ApplyColour(QWidget* widget, const DialogHost::Colours& colours, bool fill) {
  if (!colours.background.isValid()) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colours.background);
  widget->setPalette(palette);
  widget->setAutoFillBackground(fill && !colours.transparent);
}

namespace {

// One black line around the frame, as Windows 3.1 drew fields and lists.
void DrawBlackLine(QFrame* frame) {
  frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  frame->setPalette(palette);
}

QWidget* CreateButton(Window& control, const QString& text, unsigned low, QWidget* parent, QButtonGroup*& radioGroup) {
  const auto notify = [&control] { Notify(&control, BN_CLICKED); };
  switch (low) {
    case BS_GROUPBOX: return new QGroupBox(text, parent);
    case BS_CHECKBOX: {
      auto* box = new CommandCheckBox(text, parent);
      QObject::connect(box, &QAbstractButton::clicked, box, notify);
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
      QObject::connect(radio, &QAbstractButton::clicked, radio, notify);
      return radio;
    }
    default: {
      auto* button = new PushButton(text, parent, &control);
      button->setAutoDefault(false);
      button->setDefault(low == BS_DEFPUSHBUTTON);
      QObject::connect(button, &QAbstractButton::clicked, button, notify);
      return button;
    }
  }
}

QWidget* CreateStatic(DialogHost& host, const DialogItemTemplate& item, const QString& text, unsigned low,
                      QWidget* parent) {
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
    DrawBlackLine(frame);
    return frame;
  }
  const bool path = item.style & SS_PATHELLIPSIS;
  auto* label = path ? new PathLabel(text, parent) : new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(!path);
  const Qt::Alignment horizontal = low == SS_CENTER  ? Qt::AlignHCenter
                                   : low == SS_RIGHT ? Qt::AlignRight
                                                     : Qt::AlignLeft;
  label->setAlignment(horizontal | Qt::AlignTop);
  return label;
}

QWidget* CreateControl(DialogHost& host, Window& control, const DialogItemTemplate& item, QButtonGroup*& radioGroup) {
  QWidget* parent = host.widget;
  const QString text = ShownText(item.text);
  const unsigned low = LowStyle(item.style);
  if (item.style & WS_GROUP) radioGroup = nullptr;

  if (item.className == "BUTTON") return CreateButton(control, text, low, parent, radioGroup);
  if (item.className == "STATIC") return CreateStatic(host, item, text, low, parent);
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
    DrawBlackLine(list);
    return list;
  }
  if (item.className == "COMBOBOX") {
    auto* combo = new CommandComboBox(parent, &control);
    // The height below the closed box, in items of a line each; never fewer than a few.
    combo->setMaxVisibleItems(std::max(kFewestListItems, (item.cy - kClosedListHeight) / kListItemHeight));
    return combo;
  }
  return nullptr;  // a class this dialog manager does not know: the dialog fails, naming it
}

}  // namespace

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
    widget->setGeometry(host.frame.left() + units.X(item.x), host.frame.top() + units.Y(item.y), units.X(item.cx),
                        height);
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

int& RefusalBeepCount() {
  static int beeps = 0;
  return beeps;
}

int RefusalBeeps() { return RefusalBeepCount(); }

QString DrawnText(HWND control) {
  QWidget* widget = WidgetOf(control);
  if (const auto* path = dynamic_cast<const PathLabel*>(widget)) return path->Drawn();
  const auto* label = qobject_cast<const QLabel*>(widget);
  return label ? label->text() : QString();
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

}  // namespace lumari
