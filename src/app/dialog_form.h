// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The option form over the main dialog's real controls.
#include "options/option_form.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace lumari {

// Each call goes straight to the dialog's control with that id; the form keeps no value of its own
// between calls.
class DialogForm final : public OptionForm {
 public:
  explicit DialogForm(HWND hDlg) : hDlg_(hDlg) {}
  std::string GetFieldText(int id) const override;
  void SetFieldText(int id, std::string_view text) override;
  bool IsChecked(int id) const override;
  void SetChecked(int id, bool checked) override;
  void AddListItem(int id, std::string_view text) override;
  std::int32_t GetListSelection(int id) const override;
  std::string GetListItemText(int id, std::int32_t index) const override;
  std::int32_t SelectListItem(int id, std::string_view text) override;
  void EnableControl(int id, bool enabled) override;

 private:
  // The form never destroys the dialog and must not be used after the dialog has ended.
  HWND hDlg_;
};

// Message boxes owned by one window.
class OwnedMessageBoxes final : public MessageBoxes {
 public:
  explicit OwnedMessageBoxes(HWND owner) : owner_(owner) {}
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    // The call is qualified because the member named MessageBox hides the free function inside the
    // class; every box it shows is owned by owner_.
    return lumari::MessageBox(owner_, text, caption, style);
  }

 private:
  HWND owner_;
};

}  // namespace lumari
