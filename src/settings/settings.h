// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// LUMARI.INI: every option of the main window from one run to the next.
#include <functional>
#include <string_view>
#include <system_error>

#include "options/option_form.h"
#include "platform/services.h"

namespace lumari {

inline constexpr std::string_view szIniFile = "LUMARI.INI";
inline constexpr std::string_view szCaption = "Lumari";

// Fills the fresh form from the settings file, applies the interlocks as each switch is read,
// fills and selects the lists, and runs `runAboutBox` on a first run.
void LoadSettings(OptionForm& form, ProfileFiles& profile, const std::function<void()>& runAboutBox);

// Writes every option: the 16 texts, the version, the 10 switches, and each list that has a
// selection (a list without one leaves its key as the file holds it).
void SaveSettings(const OptionForm& form, ProfileFiles& profile);

// One save of the settings file, or of an option set named by its path: every option into one
// batch, then one replacement of the file, all of the options or none; the file's other keys and
// sections stay. The reason when they did not land.
std::error_code SaveSettingsFile(const OptionForm& form, ProfileFiles& profile, std::string_view file = szIniFile);

// Puts an option set (a file of the settings file's form, named by its path) into a form that
// holds the user's values, as if they had been typed and clicked: every value, a missing key
// its first-run default, and every group brought into line with its switch. A list value that
// names no item leaves the list as it was.
void ApplyOptionSet(OptionForm& form, ProfileFiles& set, std::string_view file);

// Whether the file holds at least one of the options in its [Lumari] section: a file that holds
// none is no option set.
bool HoldsOptions(ProfileFiles& set, std::string_view file);

}  // namespace lumari
