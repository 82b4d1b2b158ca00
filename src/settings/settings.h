// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// LUMARI.INI: every option of the main window from one run to the next.
#include <functional>
#include <string_view>

#include "options/option_form.h"
#include "platform/services.h"

namespace lumari {

inline constexpr std::string_view szIniFile = "LUMARI.INI";
inline constexpr std::string_view szCaption = "Lumari";

// Fills the fresh form from the settings file, applies the interlocks as each switch is read,
// fills and selects the lists, and runs `runAboutBox` on a first run.
void LoadSettings(OptionForm& form, ProfileFiles& profile, const std::function<void()>& runAboutBox);

// Writes every option; false when the file could not take every key.
bool SaveSettings(const OptionForm& form, ProfileFiles& profile);

}  // namespace lumari
