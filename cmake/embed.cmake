# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=Name -P embed.cmake
# Writes a C++ source whose function Name() returns the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstdint>\n#include <span>\n\nnamespace lumari {\nnamespace {\nconst std::uint8_t kBytes[] = {\n${bytes}\n};\n}  // namespace\n\nstd::span<const std::uint8_t> ${SYMBOL}() { return kBytes; }\n\n}  // namespace lumari\n")
