// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The art made by tools/art/make_art.py: packed device-independent bitmaps.
#include <cstdint>
#include <span>

namespace lumari {

std::span<const std::uint8_t> LumariBitmapBytes();  // 365 x 89, 8 bits, 256 colours
std::span<const std::uint8_t> LumariIconBytes();    // 32 x 32, 4 bits, 16 colours

}  // namespace lumari
