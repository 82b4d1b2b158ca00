// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Check boxes toggle only through here, and four groups follow their switches.
#include <span>

#include "options/option_form.h"

namespace lumari {

// The members of the group governed by switch 501, 508, 509 or 604, in the order they change.
std::span<const int> GroupMembers(int switchId);

// Enables (non-zero) or disables every member of the switch's group, in order.
void SetGroupEnabled(OptionForm& form, int switchId, bool enable);

// Whether the group of switch 501, 508 or 509 is enabled while the switch is `checked`: 509
// "Disable" greys its group when checked, the others when clear. True for other identifiers.
bool GroupEnabledWhen(int switchId, bool checked);

// Flips check box 501-510, then brings its group, if it has one, into line.
void ToggleCheckBox(OptionForm& form, int checkBoxId);

// The custom-size fields are enabled exactly while list 604 shows "Custom".
void UpdateCustomSizeGroup(OptionForm& form);

}  // namespace lumari
