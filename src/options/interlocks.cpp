// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/interlocks.h"

#include "options/controls.h"

namespace lumari {

namespace {
// Members change in this order as SetGroupEnabled walks the span, labels included, so a label
// greys together with its field.
constexpr int kAntiAliasGroup[] = {IDC_LBL_TOLERANCE, IDC_AATOLERANCE, IDC_AAUSEJITTER,
                                   IDC_AAJITTER,      IDC_AANBYN,      IDC_LBL_NBYN};
constexpr int kPartialGroup[] = {IDC_ROWSTART, IDC_ROWEND,     IDC_COLSTART,  IDC_COLEND,
                                 IDC_LBL_ROW,  IDC_LBL_COLUMN, IDC_LBL_START, IDC_LBL_END};
constexpr int kSlabsGroup[] = {IDC_LBL_SLABS1, IDC_LBL_SLABS2, IDC_LBL_SLABS3, IDC_LBL_SLABS4, IDC_BOUNDSLABS};
constexpr int kCustomSizeGroup[] = {IDC_WIDTH, IDC_HEIGHT, IDC_LBL_WIDTH, IDC_LBL_HEIGHT, IDC_LBL_CUSTOM};

// One switch and the controls that follow it; kGroups holds one of these per switch.
struct Group {
  int switchId;
  std::span<const int> members;
  bool enabledWhenChecked;  // 509 "Disable" greys its group when checked
};

constexpr Group kGroups[] = {
    {IDC_AAACTIVE, kAntiAliasGroup, true},
    {IDC_RPIACTIVE, kPartialGroup, true},
    {IDC_BSDISABLE, kSlabsGroup, false},
    {IDC_IMAGESIZE, kCustomSizeGroup, true},
};

// The first entry of kGroups whose switch matches; the pointer is into the static table, and
// nullptr for any switch without a group.
const Group* GroupOf(int switchId) {
  for (const Group& group : kGroups)
    if (group.switchId == switchId) return &group;
  return nullptr;
}
}  // namespace

std::span<const int> GroupMembers(int switchId) {
  const Group* group = GroupOf(switchId);
  // An identifier without a group gives an empty span, so SetGroupEnabled then touches no control.
  return group ? group->members : std::span<const int>();
}

void SetGroupEnabled(OptionForm& form, int switchId, bool enable) {
  for (int id : GroupMembers(switchId)) form.EnableControl(id, enable);
}

bool GroupEnabledWhen(int switchId, bool checked) {
  const Group* group = GroupOf(switchId);
  // For IDC_BSDISABLE, with enabledWhenChecked false: checked true gives true == false, so the
  // group greys; cleared gives false == false, so it is enabled. An unknown switch always gives
  // true.
  return !group || checked == group->enabledWhenChecked;
}

void ToggleCheckBox(OptionForm& form, int checkBoxId) {
  // The new state is the negation of what the form shows now, read before it is written.
  const bool checked = !form.IsChecked(checkBoxId);
  form.SetChecked(checkBoxId, checked);
  // Only switches listed in kGroups move a group; any other check box just flips.
  if (GroupOf(checkBoxId)) SetGroupEnabled(form, checkBoxId, GroupEnabledWhen(checkBoxId, checked));
}

void UpdateCustomSizeGroup(OptionForm& form) {
  // Only selection 5 (kImageSizeCustom) enables the fields; any other item, and -1 for no
  // selection, disables them.
  SetGroupEnabled(form, IDC_IMAGESIZE, form.GetListSelection(IDC_IMAGESIZE) == kImageSizeCustom);
}

}  // namespace lumari
