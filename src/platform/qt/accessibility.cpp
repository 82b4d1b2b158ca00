// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of a dialog. Controls inside a group box belong to it; a field or a
// list is named by the text that labels it on the screen, as the accessibility layer of Windows
// names dialog controls; a static text with a mnemonic leads to the next control that takes the
// focus; radio buttons are radio buttons; whatever a reader does with a control is what a click
// or a key does; a dialog is read in the order it is drawn.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/qt/internal.h"

namespace lumari {

namespace {

// The template's rectangles, in dialog units, as they show.
struct Box {
  int left, top, right, bottom;
  explicit Box(const DialogItemTemplate& item)
      : left(item.x),
        top(item.y),
        right(item.x + item.cx),
        bottom(item.y + (item.className == "COMBOBOX" ? std::min(item.cy, kClosedListHeight) : item.cy)) {}
  bool Contains(const Box& other) const {
    return other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom;
  }
  bool SameLine(const Box& other) const { return other.top < bottom && top < other.bottom; }
  int SharedWidth(const Box& other) const { return std::min(right, other.right) - std::max(left, other.left); }
};

// A label may end a little inside what it names: templates were laid out by eye.
constexpr int kLabelOverlap = 3;
// A column heading stands at most this far above the fields it heads.
constexpr int kHeadingReach = 24;

unsigned Low(const DialogItemTemplate& item) { return item.style & 0x0F; }

bool IsGroupBox(const DialogItemTemplate& item) { return item.className == "BUTTON" && Low(item) == BS_GROUPBOX; }

bool IsNamedByLabel(const DialogItemTemplate& item) {
  return item.className == "EDIT" || item.className == "COMBOBOX" || item.className == "LISTBOX";
}

// A caption that names what stands beside or below it: a static text (not one that shows data,
// which has SS_NOPREFIX), a check box or a push button.
bool IsLabel(const DialogItemTemplate& item) {
  if (item.text.empty()) return false;
  if (item.className == "STATIC")
    return (Low(item) == SS_LEFT || Low(item) == SS_CENTER || Low(item) == SS_RIGHT) && !(item.style & SS_NOPREFIX);
  return item.className == "BUTTON" && (Low(item) <= BS_DEFPUSHBUTTON || Low(item) == BS_CHECKBOX);
}

QString WithoutMnemonic(QString shown) {
  shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  shown.remove(QLatin1Char('&'));
  shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return shown;
}

QString WithoutMnemonic(std::string_view text) { return WithoutMnemonic(ShownText(text)); }

// The group box that holds a control, if any: the smallest one around it.
std::optional<std::size_t> GroupOf(std::span<const DialogItemTemplate> items, std::size_t index) {
  std::optional<std::size_t> group;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (i != index && IsGroupBox(items[i]) && Box(items[i]).Contains(Box(items[index])) &&
        (!group || Box(items[*group]).Contains(Box(items[i]))))
      group = i;
  return group;
}

// The labels of a field or a list: the caption nearest to its left on its line, else the nearest
// above it in the same group; a centred column heading above it joins the first.
std::vector<std::size_t> LabelsOf(std::span<const DialogItemTemplate> items, std::size_t index) {
  const Box field(items[index]);
  const auto group = GroupOf(items, index);
  std::optional<std::size_t> left, above, heading;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!IsLabel(items[i]) || GroupOf(items, i) != group) continue;
    const Box label(items[i]);
    if (field.SameLine(label) && label.right <= field.left + kLabelOverlap) {
      if (!left || label.right > Box(items[*left]).right) left = i;
    } else if (label.bottom <= field.top + 1 && label.SharedWidth(field) > 0) {
      if (!above || label.bottom > Box(items[*above]).bottom) above = i;
      if (items[i].className == "STATIC" && Low(items[i]) == SS_CENTER &&
          label.SharedWidth(field) * 2 >= items[index].cx && field.top - label.bottom <= kHeadingReach &&
          (!heading || label.bottom > Box(items[*heading]).bottom))
        heading = i;
    }
  }
  std::vector<std::size_t> labels;
  if (left) {
    // A caption that goes on from the line above ("more" / "than") is read with its beginning.
    const auto continued = [&](std::size_t line) -> std::optional<std::size_t> {
      if (items[line].text.empty() || !std::islower(static_cast<unsigned char>(items[line].text.front()))) return {};
      std::optional<std::size_t> before;
      for (std::size_t i = 0; i < items.size(); ++i)
        if (i != line && IsLabel(items[i]) && GroupOf(items, i) == group &&
            Box(items[i]).bottom <= Box(items[line]).top + 1 && Box(items[i]).SharedWidth(Box(items[line])) > 0 &&
            (!before || Box(items[i]).bottom > Box(items[*before]).bottom))
          before = i;
      return before;
    };
    for (std::optional<std::size_t> line = left; line; line = continued(*line)) labels.insert(labels.begin(), *line);
  } else if (above) {
    labels.push_back(*above);
  }
  if (heading && (labels.empty() || labels.front() != *heading)) labels.push_back(*heading);
  if (labels.empty() && group) labels.push_back(*group);
  return labels;
}

// A check box or a radio button as a screen reader expects it: its role, its state, and an action
// that clicks it, so that the program hears of it as of a click of the mouse or a key.
class ButtonAccessible final : public QAccessibleWidget {
 public:
  ButtonAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    QString name = button()->text();
    return name.remove(QLatin1Char('&'));
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    return state;
  }
  QStringList actionNames() const override {
    return {role() == QAccessible::CheckBox ? toggleAction() : pressAction()};
  }
  void doAction(const QString& action) override {
    if (actionNames().contains(action) && button()->isEnabled()) button()->click();
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// An item of a list box or of a drop-down list's list. It shows only where its list shows it (a
// closed drop-down list shows none); it has the focus only while its list has; choosing it is what
// a click on it does.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ItemAccessible(QWidget* owner, int index) : owner_(owner), index_(index) {}
  bool isValid() const override { return owner_ && index_ < View()->model()->rowCount(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name && isValid() ? Index().data().toString() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!Shows()) return {};
    const QRect item = View()->visualRect(Index());
    return {View()->viewport()->mapToGlobal(item.topLeft()), item.size()};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.selectable = state.focusable = true;
    state.selected = index_ == Chosen();
    state.focused = View()->hasFocus() && View()->currentIndex().row() == index_;
    state.invisible = state.offscreen = !Shows();
    state.disabled = !owner_->isEnabled();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& action) override {
    if (action != pressAction() || !isValid() || !owner_->isEnabled()) return;
    if (QComboBox* combo = Combo()) {
      combo->hidePopup();
      combo->setCurrentIndex(index_);
      emit combo->activated(index_);  // as the list says of a pick by mouse or key
    } else {
      View()->setCurrentIndex(Index());
    }
  }
  const QWidget* owner() const { return owner_; }
  int index() const { return index_; }

 private:
  QComboBox* Combo() const { return qobject_cast<QComboBox*>(owner_); }
  QAbstractItemView* View() const { return Combo() ? Combo()->view() : static_cast<QAbstractItemView*>(owner_.data()); }
  QModelIndex Index() const { return View()->model()->index(index_, Combo() ? Combo()->modelColumn() : 0); }
  int Chosen() const { return Combo() ? Combo()->currentIndex() : View()->currentIndex().row(); }
  bool Shows() const {
    return isValid() && View()->isVisible() && View()->viewport()->rect().intersects(View()->visualRect(Index()));
  }

  QPointer<QWidget> owner_;
  int index_;
};

// A list box, or a drop-down list, named by its label as other toolkits' readers say it; a
// drop-down list says its item as its value and opens with a press.
class ListAccessible final : public QAccessibleWidget {
 public:
  ListAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
  ~ListAccessible() override {
    for (const QAccessible::Id id : items_)
      if (id) QAccessible::deleteAccessibleInterface(id);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value && Combo()) return Combo()->currentText();
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return Count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= Count()) return nullptr;
    if (items_.size() <= static_cast<std::size_t>(index)) items_.resize(static_cast<std::size_t>(index) + 1, 0);
    QAccessible::Id& id = items_[static_cast<std::size_t>(index)];
    if (!id) id = QAccessible::registerAccessibleInterface(new ItemAccessible(widget(), index));
    return QAccessible::accessibleInterface(id);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const ItemAccessible*>(child);
    return item && item->owner() == widget() ? item->index() : -1;
  }
  QStringList actionNames() const override {
    return Combo() ? QStringList{showMenuAction(), pressAction()} : QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    QComboBox* combo = Combo();
    if (!combo) return QAccessibleWidget::doAction(action);
    if (!actionNames().contains(action) || !combo->isEnabled()) return;
    if (combo->view()->isVisible())
      combo->hidePopup();
    else
      combo->showPopup();
  }

 private:
  QComboBox* Combo() const { return qobject_cast<QComboBox*>(widget()); }
  int Count() const {
    return Combo() ? Combo()->count() : static_cast<QAbstractItemView*>(widget())->model()->rowCount();
  }
  mutable std::vector<QAccessible::Id> items_;
};

// The property of a message box's window that holds the word for its icon, empty without one.
constexpr char kMessageKind[] = "lumariMessageKind";

// A dialog or a group box, read in the order it is drawn: line by line from the top, each line
// from the left. A message box is an alert, its name led by its kind.
class ReadingOrderAccessible final : public QAccessibleWidget {
 public:
  explicit ReadingOrderAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
  QAccessible::Role role() const override {
    if (Group()) return QAccessible::Grouping;
    return widget()->property(kMessageKind).isValid() ? QAccessible::AlertMessage : QAccessible::Dialog;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    if (const QGroupBox* group = Group()) return WithoutMnemonic(group->title());
    const QString messageKind = widget()->property(kMessageKind).toString();
    const QString name = QAccessibleWidget::text(kind);
    return messageKind.isEmpty() ? name : messageKind + QStringLiteral(": ") + name;
  }
  // A group box's caption labels what it holds.
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    auto relations = QAccessibleWidget::relations(match);
    if (Group() && (match & QAccessible::Labelled) && !Group()->title().isEmpty())
      for (QWidget* child : InReadingOrder())
        relations.append({QAccessible::queryAccessibleInterface(child), QAccessible::Labelled});
    return relations;
  }
  int childCount() const override { return static_cast<int>(InReadingOrder().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QWidget*> children = InReadingOrder();
    return index >= 0 && static_cast<std::size_t>(index) < children.size()
               ? QAccessible::queryAccessibleInterface(children[static_cast<std::size_t>(index)])
               : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QWidget*> children = InReadingOrder();
    const auto found = std::find(children.begin(), children.end(), child ? child->object() : nullptr);
    return found == children.end() ? -1 : static_cast<int>(found - children.begin());
  }

 private:
  const QGroupBox* Group() const { return qobject_cast<const QGroupBox*>(widget()); }
  std::vector<QWidget*> InReadingOrder() const {
    std::vector<QWidget*> children;
    for (QObject* object : widget()->children())
      if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow()) children.push_back(child);
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    // One line: what starts within half the height of its first control, or of itself, so that
    // a frame or a group box around others takes none of them into its line.
    for (auto line = children.begin(); line != children.end();) {
      const QWidget* first = *line;
      const auto end = std::find_if(line, children.end(), [first](const QWidget* w) {
        return w->y() - first->y() >= std::min(first->height(), w->height()) / 2;
      });
      std::stable_sort(line, end, [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
      line = end;
    }
    return children;
  }
};

QAccessibleInterface* AccessibleFactory(const QString& key, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (key == QLatin1String("QRadioButton")) return new ButtonAccessible(widget, QAccessible::RadioButton);
  if (key == QLatin1String("QCheckBox")) return new ButtonAccessible(widget, QAccessible::CheckBox);
  if (key == QLatin1String("QComboBox")) return new ListAccessible(widget, QAccessible::ComboBox);
  if (key == QLatin1String("QListWidget")) return new ListAccessible(widget, QAccessible::List);
  if ((key == QLatin1String("QDialog") && dynamic_cast<DialogWidget*>(widget)) || key == QLatin1String("QGroupBox"))
    return new ReadingOrderAccessible(widget);
  return nullptr;
}

// What a message box's icon says: the words Windows gave its four kinds.
QString MessageKind(std::string_view icon) {
  if (icon == kSystemIconHand) return QStringLiteral("Stop");
  if (icon == kSystemIconExclamation) return QStringLiteral("Exclamation");
  if (icon == kSystemIconAsterisk) return QStringLiteral("Information");
  if (icon == kSystemIconQuestion) return QStringLiteral("Question");
  return {};
}

}  // namespace

void InstallAccessibleRoles() { QAccessible::installFactory(AccessibleFactory); }

void GroupAndNameControls(DialogHost& host) {
  const std::span<const DialogItemTemplate> items = host.tmpl->items;
  const auto widgetAt = [&](std::size_t i) { return host.controls[i]->widget.data(); };

  // A message box says its kind, by its icon's name and its own.
  if (host.tmpl->name == kMessageBoxTemplate) {
    QString kind;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].className == "STATIC" && Low(items[i]) == SS_ICON) {
        kind = MessageKind(items[i].text);
        widgetAt(i)->setAccessibleName(kind);
      }
    host.widget->setProperty(kMessageKind, kind);
  }

  // A static text with a mnemonic leads to the next control that takes the focus.
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(widgetAt(i));
    if (!label || !IsLabel(items[i]) || items[i].text.find('&') == std::string_view::npos) continue;
    for (std::size_t next = i + 1; next < items.size(); ++next)
      if (items[next].style & WS_TABSTOP) {
        label->setBuddy(widgetAt(next));
        break;
      }
  }
  // Fields and lists take their labels' names; a static label is their label for the reader too.
  // (A drop-down list says its item as its value.)
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!IsNamedByLabel(items[i])) continue;
    QStringList names;
    for (std::size_t label : LabelsOf(items, i)) {
      names << WithoutMnemonic(items[label].text);
      if (auto* text = qobject_cast<QLabel*>(widgetAt(label)); text && !text->buddy()) text->setBuddy(widgetAt(i));
    }
    widgetAt(i)->setAccessibleName(names.join(QLatin1Char(' ')));
  }
  // What lies inside a group box belongs to it, for the reader; on the screen nothing moves.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto group = GroupOf(items, i);
    if (!group) continue;
    QWidget* widget = widgetAt(i);
    QWidget* box = widgetAt(*group);
    const QPoint place = widget->pos() - box->pos();
    const bool hidden = widget->isHidden();
    widget->setParent(box);
    widget->move(place);
    widget->setVisible(!hidden);
  }
}

}  // namespace lumari
