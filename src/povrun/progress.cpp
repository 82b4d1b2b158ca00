// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/progress.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace lumari::povrun {

namespace {

// The number that follows `label` in `line`, skipping blanks; nullopt when there is none.
std::optional<long> NumberAfter(std::string_view line, std::string_view label) {
  // Only the first occurrence of the label counts, so callers pick labels that come before any
  // look-alike.
  const auto at = line.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + label.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  long value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end == rest.data()) return std::nullopt;
  return value;
}

}  // namespace

namespace {
// Caps the count at the total, so a continued run whose pixels before and done add up to more than
// the total still reads as complete. For example, 200000 before and 150000 done of 307200 gives
// 307200.
long long AllDone(const Progress& p) { return std::min<long long>(p.pixelsTotal, p.pixelsBefore + p.pixelsDone); }
}  // namespace

int Progress::RowsDone() const {
  if (pixelsTotal <= 0) return 0;
  // Computed in long long so rows times pixels cannot overflow: 480 rows with 138240 of 307200
  // pixels gives 216.
  return static_cast<int>(static_cast<long long>(rows) * AllDone(*this) / pixelsTotal);
}

// Truncates: 138240 of 307200 pixels is 45.
int Progress::Percent() const { return pixelsTotal <= 0 ? 0 : static_cast<int>(100LL * AllDone(*this) / pixelsTotal); }

bool ReadProgress(std::string_view line, Progress& progress) {
  // "  Image resolution.....640 by 480 (rows 1 to 480, columns 1 to 640)."
  if (line.find("Image resolution") != std::string_view::npos) {
    // In "(rows 1 to 480, columns 1 to 640)" the first " to " follows the first row, so 1 and 480
    // give 480 rows; the line still returns false and is passed on as ordinary output.
    const auto first = NumberAfter(line, "(rows"), last = NumberAfter(line, " to ");
    if (first && last && *last >= *first) progress.rows = static_cast<int>(*last - *first + 1);
    return false;
  }
  // "Rendered 1024 of 307200 pixels (0%)"
  if (!line.starts_with("Rendered ")) return false;
  const auto done = NumberAfter(line, "Rendered"), total = NumberAfter(line, " of ");
  // Rejecting a zero total keeps Percent and RowsDone from dividing by zero.
  if (!done || !total || *total <= 0 || line.find(" pixels") == std::string_view::npos) return false;
  progress.pixelsDone = *done;
  progress.pixelsTotal = *total;
  return true;
}

std::string Duration(double seconds) {
  // Rounds to the nearest second: 75.4 gives "1:15", and 3725 gives "1:02:05".
  const long whole = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string ProgressText(const Progress& progress, double secondsSoFar) {
  std::string text = std::to_string(progress.Percent()) + "% of the rows";
  if (progress.rows > 0)
    text += " (" + std::to_string(progress.RowsDone()) + " of " + std::to_string(progress.rows) + ")";
  text += ", " + Duration(secondsSoFar) + " so far";
  const long long left = progress.pixelsTotal - AllDone(progress);
  // The estimate divides by pixels done in this run only, so it is skipped until that is positive;
  // 12 s for 138240 pixels with 168960 left gives about 14.7 s, shown as "0:15".
  if (progress.pixelsDone > 0 && left > 0) {
    // At the pace of this run.
    const double seconds = secondsSoFar * static_cast<double>(left) / static_cast<double>(progress.pixelsDone);
    text += ", about " + Duration(seconds) + " left";
  }
  return text;
}

}  // namespace lumari::povrun
