// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialog_form.h"

#include "base/text.h"

namespace lumari {

std::string DialogForm::GetFieldText(int id) const { return GetDlgItemText(hDlg_, id, kTextBufferSize); }

void DialogForm::SetFieldText(int id, std::string_view text) { SetDlgItemText(hDlg_, id, text); }

// Any nonzero check state counts as checked, so an indeterminate box also reads as true.
bool DialogForm::IsChecked(int id) const { return SendDlgItemMessage(hDlg_, id, BM_GETCHECK, 0, 0) != 0; }

void DialogForm::SetChecked(int id, bool checked) { SendDlgItemMessage(hDlg_, id, BM_SETCHECK, checked ? 1 : 0, 0); }

void DialogForm::AddListItem(int id, std::string_view text) {
  // A string_view need not end in NUL, so the text is copied into a string whose c_str the control
  // can read.
  const std::string item(text);
  SendDlgItemMessage(hDlg_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

std::int32_t DialogForm::GetListSelection(int id) const {
  // The result is CB_GETCURSEL's, which is CB_ERR (-1) when nothing is selected.
  return static_cast<std::int32_t>(SendDlgItemMessage(hDlg_, id, CB_GETCURSEL, 0, 0));
}

std::string DialogForm::GetListItemText(int id, std::int32_t index) const {
  std::string szBuf;
  SendDlgItemMessage(hDlg_, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&szBuf));
  return szBuf;
}

std::int32_t DialogForm::SelectListItem(int id, std::string_view text) {
  const std::string prefix(text);
  // A start index of -1 searches the whole list from its top. The result is the index of the item
  // now selected, or CB_ERR when no item begins with the text.
  return static_cast<std::int32_t>(SendDlgItemMessage(hDlg_, id, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(prefix.c_str())));
}

void DialogForm::EnableControl(int id, bool enabled) { EnableWindow(GetDlgItem(hDlg_, id), enabled); }

}  // namespace lumari
