// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/interlocks.h"

#include "options/controls.h"

namespace lumari {

namespace {
constexpr int kAntiAliasGroup[] = {IDC_LBL_TOLERANCE, IDC_AATOLERANCE, IDC_AAUSEJITTER,
                                   IDC_AAJITTER,      IDC_AANBYN,      IDC_LBL_NBYN};
constexpr int kPartialGroup[] = {IDC_ROWSTART, IDC_ROWEND,    IDC_COLSTART,  IDC_COLEND,
                                 IDC_LBL_ROW,  IDC_LBL_COLUMN, IDC_LBL_START, IDC_LBL_END};
constexpr int kSlabsGroup[] = {IDC_LBL_SLABS1, IDC_LBL_SLABS2, IDC_LBL_SLABS3, IDC_LBL_SLABS4, IDC_BOUNDSLABS};
constexpr int kCustomSizeGroup[] = {IDC_WIDTH, IDC_HEIGHT, IDC_LBL_WIDTH, IDC_LBL_HEIGHT, IDC_LBL_CUSTOM};
}  // namespace

std::span<const int> GroupMembers(int switchId) {
  switch (switchId) {
    case IDC_AAACTIVE: return kAntiAliasGroup;
    case IDC_RPIACTIVE: return kPartialGroup;
    case IDC_BSDISABLE: return kSlabsGroup;
    case IDC_IMAGESIZE: return kCustomSizeGroup;
    default: return {};
  }
}

void SetGroupEnabled(OptionForm& form, int switchId, bool enable) {
  for (int id : GroupMembers(switchId)) form.EnableControl(id, enable);
}

void ToggleCheckBox(OptionForm& form, int checkBoxId) {
  const bool checked = !form.IsChecked(checkBoxId);
  form.SetChecked(checkBoxId, checked);
  switch (checkBoxId) {
    case IDC_AAACTIVE:
    case IDC_RPIACTIVE: SetGroupEnabled(form, checkBoxId, checked); break;
    case IDC_BSDISABLE: SetGroupEnabled(form, checkBoxId, !checked); break;
    default: break;
  }
}

void UpdateCustomSizeGroup(OptionForm& form) {
  SetGroupEnabled(form, IDC_IMAGESIZE, form.GetListSelection(IDC_IMAGESIZE) == kImageSizeCustom);
}

}  // namespace lumari
