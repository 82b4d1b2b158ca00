// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "options/option_form.h"

namespace lumari {

// The POV-Ray command line that "&Render!" starts, read from the form; changes nothing.
std::string ComposeCommandLine(const OptionForm& form);

}  // namespace lumari
