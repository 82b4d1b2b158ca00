// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the profile reader and writer. Input: file text, a 0x01 byte, then a value to store.
// Beyond not crashing: the stored value reads back, no other key changes, a save's keys set in
// one pass give the text of setting them one by one, and the index reads what a scan reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumari;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\x01');
  const std::string file = input.substr(0, split);
  const std::string value = split == std::string::npos ? "" : input.substr(split + 1);

  const auto otherBefore = FindProfileValue(file, "Lumari", "OUTFILE");
  const std::string updated = SetProfileValue(file, "Lumari", "INFILE", value);

  const std::string expected = value.substr(0, value.find_first_of(std::string("\r\n\0", 3)));
  if (FindProfileValue(updated, "lumari", "infile") != expected) std::abort();
  if (FindProfileValue(updated, "Lumari", "OUTFILE") != otherBefore) std::abort();
  if (SetProfileValue(updated, "Lumari", "INFILE", value) != updated) std::abort();
  (void)ProfileInt(value);

  const std::vector<std::pair<std::string, std::string>> save = {{"INFILE", value}, {"NEW", "n"}, {"infile", file}};
  std::string oneByOne = file;
  for (const auto& [key, text] : save) oneByOne = SetProfileValue(oneByOne, "Lumari", key, text);
  if (SetProfileValues(file, "Lumari", save) != oneByOne) std::abort();
  if (ProfileSection(file, "LUMARI").Find("outfile") != otherBefore) std::abort();
  return 0;
}
