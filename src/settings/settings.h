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

// One save of the settings file: every option into one batch, then one replacement of the file,
// all of the options or none. The reason when they did not land.
std::error_code SaveSettingsFile(const OptionForm& form, ProfileFiles& profile);

}  // namespace lumari
