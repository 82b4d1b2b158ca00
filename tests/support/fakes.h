// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording fakes of the outside-world services.
#include <string>
#include <vector>

#include "platform/services.h"

namespace lumari::testing_support {

// One call to the fake message box, kept as it was passed: the text, the caption and the style
// flags.
struct ShownBox {
  std::string text;
  std::string caption;
  unsigned style;
};

class FakeMessageBoxes final : public MessageBoxes {
 public:
  // What every MessageBox call returns: IDOK unless a test sets another answer.
  int answer = IDOK;
  std::vector<ShownBox> shown;
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    shown.push_back({std::string(text), std::string(caption), style});
    return answer;
  }
};

class FakeProgramStarter final : public ProgramStarter {
 public:
  // What each WinExec call returns. WinExec returns a value above 31 when a start works, and 33 is
  // above 31.
  unsigned result = 33;
  std::vector<std::string> started;
  unsigned WinExec(std::string_view commandLine, int showCommand) override {
    started.emplace_back(commandLine);
    lastShow = showCommand;
    return result;
  }
  // The show command of the latest WinExec call, or -1 before the first.
  int lastShow = -1;
};

}  // namespace lumari::testing_support
