// SPDX-License-Identifier: GPL-3.0-or-later
#include "launch/launch.h"

#include <cstdint>
#include <string>

namespace lumari {

// Zero until "/C" sets it, so lines start without asking.
int bShowComLine = 0;

void LaunchRender(MessageBoxes& boxes, ProgramStarter& starter, std::string_view szcomline) {
  const std::size_t length = szcomline.size();
  // The limit is inclusive: 133 bytes are started and 134 are refused.
  if (length > kMaxCommandLine) {
    boxes.MessageBox(
        "The command line has exceeded the maximum allowed length.  Place some options in a POVRAY.DEF file.", "Opps!",
        MB_OK | MB_ICONASTERISK);
    return;
  }
  if (bShowComLine) {
    const std::string szMsg = "LUMARI POV-Ray Command Line - Length = " + std::to_string(length);
    const int iReturn = boxes.MessageBox(szcomline, szMsg, MB_OKCANCEL | MB_ICONASTERISK);
    // Cancel starts nothing and shows no further message.
    if (iReturn == IDCANCEL) return;
  }
  // WinExec returns a value of 32 or more on success. Smaller values are error codes, reported
  // here.
  const auto wReturn = static_cast<std::uint16_t>(starter.WinExec(szcomline, SW_SHOW));
  if (wReturn < 32) {
    const std::string szMsg = "WinExec failed; error code = " + std::to_string(wReturn);
    boxes.MessageBox(szMsg, "Error", MB_OK | MB_ICONHAND);
  }
}

}  // namespace lumari
