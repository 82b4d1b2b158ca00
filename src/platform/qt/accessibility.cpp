// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of a dialog. Controls inside a group box belong to it; a field or a
// list is named by the text that labels it on the screen, as the accessibility layer of Windows
// names dialog controls; a static text with a mnemonic leads to the next control that takes the
// focus; radio buttons are radio buttons.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>

#include <QRadioButton>
#include <cctype>

#include <optional>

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

QString WithoutMnemonic(std::string_view text) {
  QString shown = ShownText(text);
  shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  shown.remove(QLatin1Char('&'));
  shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return shown;
}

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

// A radio button as a screen reader expects it: its role, its state, and a press.
class RadioButtonAccessible final : public QAccessibleWidget {
 public:
  explicit RadioButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::RadioButton) {}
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
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) button()->click();
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* RadioButtonFactory(const QString& key, QObject* object) {
  if (key == QLatin1String("QRadioButton") && object && object->isWidgetType())
    return new RadioButtonAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

void InstallAccessibleRoles() { QAccessible::installFactory(RadioButtonFactory); }

void GroupAndNameControls(DialogHost& host) {
  const std::span<const DialogItemTemplate> items = host.tmpl->items;
  const auto widgetAt = [&](std::size_t i) { return host.controls[i]->widget.data(); };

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
  // (A drop-down list shows its item as its name on this desktop; readers say its label from the
  // relation.)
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
