// SPDX-License-Identifier: GPL-3.0-or-later
#include "launch/launch.h"

#include <gtest/gtest.h>

#include "../support/fakes.h"

namespace lumari {
namespace {

using testing_support::FakeMessageBoxes;
using testing_support::FakeProgramStarter;

// TearDown resets the global bShowComLine to 0 because several tests turn preview on, and it would
// otherwise carry into later tests. The two fakes record what the launcher does: `boxes` keeps
// each message box shown and gives back `answer`, and `starter` keeps each line it was asked to
// start and returns `result`.
class LaunchRenderTest : public testing::Test {
 protected:
  void TearDown() override { bShowComLine = 0; }
  FakeMessageBoxes boxes;
  FakeProgramStarter starter;
};

// Builds a line of exactly n bytes that begins with "POV.PIF". n must be at least 7. For example,
// LineOfLength(133) is "POV.PIF" followed by 126 'x'.
std::string LineOfLength(std::size_t n) { return "POV.PIF" + std::string(n - 7, 'x'); }

// 133 bytes is the longest line that still starts. It reaches the starter byte for byte, with
// SW_SHOW, and no box appears.
TEST_F(LaunchRenderTest, StartsALineOf133SilentlyWithShowCommand5) {
  LaunchRender(boxes, starter, LineOfLength(133));
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0], LineOfLength(133));
  EXPECT_EQ(starter.lastShow, SW_SHOW);
  EXPECT_TRUE(boxes.shown.empty());
}

// One byte over the limit is refused before any preview, so both values of bShowComLine give only
// the refusal box and start nothing. Clearing `boxes.shown` makes each pass count its own box.
TEST_F(LaunchRenderTest, RefusesALineOf134EvenUnderPreview) {
  for (int preview : {0, 1}) {
    bShowComLine = preview;
    boxes.shown.clear();
    LaunchRender(boxes, starter, LineOfLength(134));
    EXPECT_TRUE(starter.started.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "The command line has exceeded the maximum allowed length.  Place some options in a POVRAY.DEF file.");
    EXPECT_EQ(boxes.shown[0].caption, "Opps!");
    EXPECT_EQ(boxes.shown[0].style, 0x40u);
  }
}

// The preview shows the line as its text and puts the length in its caption. With `answer` left at
// the fake's default, the line is then started.
TEST_F(LaunchRenderTest, PreviewShowsTheLineAndItsLengthThenStartsOnOk) {
  bShowComLine = 1;
  const std::string line = LineOfLength(58);
  LaunchRender(boxes, starter, line);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, line);
  EXPECT_EQ(boxes.shown[0].caption, "LUMARI POV-Ray Command Line - Length = 58");
  EXPECT_EQ(boxes.shown[0].style, 0x41u);
  EXPECT_EQ(starter.started.size(), 1u);
}

// Cancelling the preview leaves that one box as the only box shown.
TEST_F(LaunchRenderTest, PreviewCancelStartsNothingAndSaysNothingMore) {
  bShowComLine = 1;
  boxes.answer = IDCANCEL;
  LaunchRender(boxes, starter, LineOfLength(58));
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(starter.started.empty());
}

// Each result below 32 counts as a failure and gives one "Error" box with the code in decimal. The
// loop includes 0 and 31, the two ends of that range.
TEST_F(LaunchRenderTest, FailedStartShowsItsCode) {
  for (unsigned code : {0u, 2u, 11u, 31u}) {
    boxes.shown.clear();
    starter.result = code;
    LaunchRender(boxes, starter, "POV.PIF -P");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "WinExec failed; error code = " + std::to_string(code));
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_EQ(boxes.shown[0].style, 0x10u);
  }
}

// Together with the test above, this puts the boundary at 32: 32 and every larger value tried
// raise no box at all.
TEST_F(LaunchRenderTest, ThirtyTwoAndAboveIsSuccess) {
  for (unsigned code : {32u, 0xFFFFu}) {
    starter.result = code;
    LaunchRender(boxes, starter, "POV.PIF -P");
  }
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace lumari
