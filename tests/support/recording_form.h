// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A MemoryForm that also writes every change into a shared log, to check the order of steps.
#include <string>
#include <vector>

#include "options/memory_form.h"

namespace lumari::testing_support {

// Forwards each OptionForm call to the public MemoryForm `inner`, and logs the setters, list
// selection and enabling into the caller's vector before forwarding. Reads and AddListItem leave
// no entry, so the log holds only the changes a step makes, in call order.
class RecordingForm final : public OptionForm {
 public:
  // The log is held by reference, so the vector must outlive this form.
  explicit RecordingForm(std::vector<std::string>& log) : log_(log) {}
  // Changes made directly through `inner` bypass the log.
  MemoryForm inner;

  std::string GetFieldText(int id) const override { return inner.GetFieldText(id); }
  void SetFieldText(int id, std::string_view text) override {
    // Entries carry only the kind of change and the id, never the text.
    log_.push_back("text " + std::to_string(id));
    inner.SetFieldText(id, text);
  }
  bool IsChecked(int id) const override { return inner.IsChecked(id); }
  void SetChecked(int id, bool checked) override {
    log_.push_back((checked ? "check " : "uncheck ") + std::to_string(id));
    inner.SetChecked(id, checked);
  }
  void AddListItem(int id, std::string_view text) override { inner.AddListItem(id, text); }
  std::int32_t GetListSelection(int id) const override { return inner.GetListSelection(id); }
  std::string GetListItemText(int id, std::int32_t index) const override { return inner.GetListItemText(id, index); }
  std::int32_t SelectListItem(int id, std::string_view text) override {
    // Logged before the lookup, so a selection of missing text still leaves an entry.
    log_.push_back("select " + std::to_string(id));
    return inner.SelectListItem(id, text);
  }
  void EnableControl(int id, bool enabled) override {
    log_.push_back((enabled ? "enable " : "disable ") + std::to_string(id));
    inner.EnableControl(id, enabled);
  }

 private:
  std::vector<std::string>& log_;
};

}  // namespace lumari::testing_support
