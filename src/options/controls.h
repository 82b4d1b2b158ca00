// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The option controls of the main dialog and the items of its lists.
#include <span>
#include <string_view>

#include "base/resource.h"

namespace lumari {

// Indices into the lists' items that the composer and the interlocks name.
inline constexpr int kImageSizeCustom = 5;
inline constexpr int kOutputFormatDump = 1;
inline constexpr int kOutputFormatRaw = 2;
inline constexpr int kOutputFormatNone = 3;
inline constexpr int kQualityHighest = 9;  // POV-Ray's own default: it adds no switch

// Every control of the form: the fields, the radio pair, the check boxes, the lists, and the
// labels and frames that follow their options.
std::span<const int> OptionControlIds();

// The fixed items of a drop-down list, in the order of adding; empty for any other identifier.
std::span<const std::string_view> ListItems(int listId);

}  // namespace lumari
