// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An OptionForm without a window, for running the form's logic in tools and tests.
#include <map>
#include <string>
#include <vector>

#include "options/option_form.h"

namespace lumari {

class MemoryForm final : public OptionForm {
 public:
  // Every control of the catalogue, enabled, empty, unchecked, with empty lists.
  MemoryForm();

  std::string GetFieldText(int id) const override;
  void SetFieldText(int id, std::string_view text) override;
  bool IsChecked(int id) const override;
  void SetChecked(int id, bool checked) override;
  void AddListItem(int id, std::string_view text) override;
  std::int32_t GetListSelection(int id) const override;
  std::string GetListItemText(int id, std::int32_t index) const override;
  std::int32_t SelectListItem(int id, std::string_view text) override;
  void EnableControl(int id, bool enabled) override;

  // What a window would show, beyond what the form's users may read.
  bool IsEnabled(int id) const;
  const std::string& FullFieldText(int id) const;
  std::size_t ListItemCount(int id) const;

 private:
  struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
    std::vector<std::string> items;
    std::int32_t selection = -1;
  };
  // Unknown identifiers behave like a missing control: reads give nothing, writes do nothing.
  const Control* Find(int id) const;
  Control* Find(int id);

  std::map<int, Control> controls_;
};

}  // namespace lumari
