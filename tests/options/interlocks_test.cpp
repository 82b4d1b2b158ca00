// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/interlocks.h"

#include <gtest/gtest.h>

#include "../support/recording_form.h"
#include "options/controls.h"

namespace lumari {
namespace {

using testing_support::RecordingForm;

// Builds the log lines RecordingForm is expected to write when each id is disabled, in the given
// order; for example {801, 305} gives "disable 801" then "disable 305".
std::vector<std::string> Disables(std::initializer_list<int> ids) {
  std::vector<std::string> out;
  for (int id : ids) out.push_back("disable " + std::to_string(id));
  return out;
}

// Each switch is turned off through SetGroupEnabled, and the log must hold one disable line per
// member in group order, with no line for the switch itself; IDC_DISGRAPH expects an empty log.
TEST(SetGroupEnabled, ChangesTheMembersInTheirOrderAndNothingElse) {
  struct Case {
    int switchId;
    std::vector<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {IDC_AAACTIVE, Disables({801, 305, 502, 306, 307, 802})},
           {IDC_RPIACTIVE, Disables({311, 313, 312, 314, 803, 804, 805, 806})},
           {IDC_BSDISABLE, Disables({810, 811, 812, 813, 315})},
           {IDC_IMAGESIZE, Disables({309, 310, 807, 808, 809})},
           {IDC_DISGRAPH, {}},
       }) {
    std::vector<std::string> log;
    RecordingForm form(log);
    SetGroupEnabled(form, c.switchId, false);
    EXPECT_EQ(log, c.expected) << c.switchId;
  }
}

TEST(ToggleCheckBox, TogglesTheMarkBeforeItsGroupAndTwiceRestoresBoth) {
  struct Case {
    int box;
    bool groupEnabledWhenChecked;
  };
  // IDC_BSDISABLE expects the opposite of the other two boxes: checking it disables its group
  // instead of enabling it.
  for (const Case& c : {Case{IDC_AAACTIVE, true}, Case{IDC_RPIACTIVE, true}, Case{IDC_BSDISABLE, false}}) {
    std::vector<std::string> log;
    RecordingForm form(log);
    ToggleCheckBox(form, c.box);
    EXPECT_TRUE(form.inner.IsChecked(c.box));
    ASSERT_FALSE(log.empty());
    // The check of the box must be logged before any enable or disable of its members.
    EXPECT_EQ(log.front(), "check " + std::to_string(c.box));
    for (int member : GroupMembers(c.box)) EXPECT_EQ(form.inner.IsEnabled(member), c.groupEnabledWhenChecked);
    ToggleCheckBox(form, c.box);
    EXPECT_FALSE(form.inner.IsChecked(c.box));
    for (int member : GroupMembers(c.box)) EXPECT_EQ(form.inner.IsEnabled(member), !c.groupEnabledWhenChecked);
  }
}

TEST(ToggleCheckBox, BoxesWithoutAGroupOnlyToggle) {
  // These ids are expected to have no group, so the check is the only log line.
  for (int box : {502, 503, 504, 505, 506, 507, 510}) {
    std::vector<std::string> log;
    RecordingForm form(log);
    ToggleCheckBox(form, box);
    EXPECT_EQ(log, std::vector<std::string>{"check " + std::to_string(box)});
  }
}

TEST(UpdateCustomSizeGroup, FollowsTheSelectionOfCustom) {
  std::vector<std::string> log;
  RecordingForm form(log);
  FillList(form.inner, IDC_IMAGESIZE);
  // The list is filled but nothing is selected, and the width field must then stay disabled.
  UpdateCustomSizeGroup(form);  // no selection
  EXPECT_FALSE(form.inner.IsEnabled(IDC_WIDTH));
  form.inner.SelectListItem(IDC_IMAGESIZE, "Custom");
  UpdateCustomSizeGroup(form);
  for (int member : GroupMembers(IDC_IMAGESIZE)) EXPECT_TRUE(form.inner.IsEnabled(member));
  form.inner.SelectListItem(IDC_IMAGESIZE, "1024");
  UpdateCustomSizeGroup(form);
  for (int member : GroupMembers(IDC_IMAGESIZE)) EXPECT_FALSE(form.inner.IsEnabled(member));
}

}  // namespace
}  // namespace lumari
