// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/memory_form.h"

#include "base/text.h"
#include "options/controls.h"

namespace lumari {

// Only identifiers from the catalogue get an entry. Nothing adds one later, so Find returns null
// for every other identifier.
MemoryForm::MemoryForm() {
  for (int id : OptionControlIds()) controls_[id] = Control{};
}

// The const overload serves the reads and the mutable one serves the writes; both look up the same
// map.
const MemoryForm::Control* MemoryForm::Find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

MemoryForm::Control* MemoryForm::Find(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

std::string MemoryForm::GetFieldText(int id) const {
  const Control* c = Find(id);
  // The stored text stays whole and is cut only on the way out; FullFieldText returns it uncut.
  return c ? std::string(CutText(c->text)) : std::string();
}

void MemoryForm::SetFieldText(int id, std::string_view text) {
  if (Control* c = Find(id)) c->text = text;
}

bool MemoryForm::IsChecked(int id) const {
  const Control* c = Find(id);
  return c && c->checked;
}

void MemoryForm::SetChecked(int id, bool checked) {
  if (Control* c = Find(id)) c->checked = checked;
}

void MemoryForm::AddListItem(int id, std::string_view text) {
  // Nothing is deduplicated: adding an item twice gives two entries, and each index is the count
  // of items added before it.
  if (Control* c = Find(id)) c->items.emplace_back(text);
}

std::int32_t MemoryForm::GetListSelection(int id) const {
  const Control* c = Find(id);
  // -1 both for an unknown control and for a list with nothing selected.
  return c ? c->selection : -1;
}

std::string MemoryForm::GetListItemText(int id, std::int32_t index) const {
  const Control* c = Find(id);
  // A negative or past-the-end index gives an empty string, the same as an unknown control.
  if (!c || index < 0 || static_cast<std::size_t>(index) >= c->items.size()) return {};
  return c->items[static_cast<std::size_t>(index)];
}

std::int32_t MemoryForm::SelectListItem(int id, std::string_view text) {
  Control* c = Find(id);
  if (!c) return -1;
  const int index = FindItemByPrefix(c->items, text);
  // A negative result leaves the earlier selection in place.
  if (index >= 0) c->selection = index;
  return index;
}

void MemoryForm::EnableControl(int id, bool enabled) {
  if (Control* c = Find(id)) c->enabled = enabled;
}

bool MemoryForm::IsEnabled(int id) const {
  const Control* c = Find(id);
  // An unknown identifier reads as disabled, even though catalogue controls start enabled.
  return c && c->enabled;
}

const std::string& MemoryForm::FullFieldText(int id) const {
  // A static empty string keeps the returned reference valid for unknown identifiers.
  static const std::string kNone;
  const Control* c = Find(id);
  return c ? c->text : kNone;
}

std::size_t MemoryForm::ListItemCount(int id) const {
  const Control* c = Find(id);
  return c ? c->items.size() : 0;
}

}  // namespace lumari
