// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main dialog's option controls, addressed by identifier.
#include <cstdint>
#include <string>
#include <string_view>

namespace lumari {

class OptionForm {
 public:
  virtual ~OptionForm() = default;

  // The field's text cut to 79 bytes; empty means not set.
  virtual std::string GetFieldText(int id) const = 0;
  virtual void SetFieldText(int id, std::string_view text) = 0;
  virtual bool IsChecked(int id) const = 0;
  virtual void SetChecked(int id, bool checked) = 0;
  // Appends; the item's index is the number of items added before it.
  virtual void AddListItem(int id, std::string_view text) = 0;
  // Zero-based index of the selected item, -1 when none.
  virtual std::int32_t GetListSelection(int id) const = 0;
  virtual std::string GetListItemText(int id, std::int32_t index) const = 0;
  // Selects the first item that begins with `text` (case-blind) and returns its index;
  // -1 with the selection unchanged when no item does.
  virtual std::int32_t SelectListItem(int id, std::string_view text) = 0;
  // Never changes the control's value.
  virtual void EnableControl(int id, bool enabled) = 0;
};

// Adds the fixed items of list `listId` in their order.
void FillList(OptionForm& form, int listId);

}  // namespace lumari
