// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "base/text.h"
#include "options/controls.h"
#include "options/memory_form.h"

namespace lumari {
namespace {

// The four lists hold their items, but nothing is selected and every field is empty.
MemoryForm FilledForm() {
  MemoryForm form;
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE}) FillList(form, list);
  return form;
}

// The limit counts bytes, not characters. When the 79-byte cut lands inside a multibyte UTF-8
// character, the cut moves back to that character's first byte.
TEST(CutText, KeepsAtMost79BytesAndNeverSplitsACharacter) {
  EXPECT_EQ(CutText(std::string(85, 'a')), std::string(79, 'a'));
  EXPECT_EQ(CutText(""), "");
  EXPECT_EQ(CutText(std::string(79, 'b')), std::string(79, 'b'));
  // 78 ASCII bytes and a two-byte "é": the é would straddle the cut, so it goes.
  const std::string straddling = std::string(78, 'x') + "\xC3\xA9";
  EXPECT_EQ(CutText(straddling), std::string(78, 'x'));
  // A four-byte character ending exactly at byte 79 stays.
  const std::string fits = std::string(75, 'x') + "\xF0\x9F\x8E\xA8" + "tail";
  EXPECT_EQ(CutText(fits), std::string(75, 'x') + "\xF0\x9F\x8E\xA8");
}

// GetFieldText returns the cut text, which is what the line is built from, while FullFieldText
// returns everything that was stored. A field never set reads as empty.
TEST(MemoryForm, FieldReadsAreCutButTheFieldKeepsItsWholeText) {
  MemoryForm form;
  form.SetFieldText(IDC_INFILE, std::string(85, 'p'));
  EXPECT_EQ(form.GetFieldText(IDC_INFILE).size(), 79u);
  EXPECT_EQ(form.FullFieldText(IDC_INFILE).size(), 85u);
  EXPECT_TRUE(form.GetFieldText(IDC_OUTFILE).empty());
}

// Disabling a control changes only its enabled state. The text, the check and the selection (index
// 5 for "Custom") are all read back unchanged.
TEST(MemoryForm, DisablingNeverTouchesValues) {
  MemoryForm form = FilledForm();
  form.SetFieldText(IDC_AATOLERANCE, "0.2");
  form.SetChecked(IDC_AAUSEJITTER, true);
  form.SelectListItem(IDC_IMAGESIZE, "Custom");
  for (int id : {IDC_AATOLERANCE, IDC_AAUSEJITTER, IDC_IMAGESIZE}) form.EnableControl(id, false);
  EXPECT_FALSE(form.IsEnabled(IDC_AATOLERANCE));
  EXPECT_EQ(form.GetFieldText(IDC_AATOLERANCE), "0.2");
  EXPECT_TRUE(form.IsChecked(IDC_AAUSEJITTER));
  EXPECT_EQ(form.GetListSelection(IDC_IMAGESIZE), 5);
}

// The lists hold 6, 4, 10 and 19 items. Quality items are bare digits except the last, which
// carries a label. Every list reads -1 until something is selected.
TEST(MemoryForm, ListsFillInOrderAndStartWithoutSelection) {
  MemoryForm form = FilledForm();
  EXPECT_EQ(form.ListItemCount(IDC_IMAGESIZE), 6u);
  EXPECT_EQ(form.ListItemCount(IDC_OUTFORMAT), 4u);
  EXPECT_EQ(form.ListItemCount(IDC_QUALITY), 10u);
  EXPECT_EQ(form.ListItemCount(IDC_DISTYPE), 19u);
  EXPECT_EQ(form.GetListItemText(IDC_QUALITY, 1), "1");
  EXPECT_EQ(form.GetListItemText(IDC_QUALITY, 8), "8");
  EXPECT_EQ(form.GetListItemText(IDC_QUALITY, 9), "9 highest quality");
  EXPECT_EQ(form.GetListItemText(IDC_DISTYPE, 5), "AT&T VDC600 SVGA 640x400");
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE})
    EXPECT_EQ(form.GetListSelection(list), -1) << list;
}

struct SelectCase {
  int list;
  const char* text;
  int expected;
  friend void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.list << " \"" << c.text << '"'; }
};

class SelectListItemTest : public testing::TestWithParam<SelectCase> {};

// The match is on a prefix and ignores case, and the first match wins. "1" picks index 0 even
// though later items hold a 1. "SVGA" returns -1 because no item begins with it, and an empty text
// matches index 0.
TEST_P(SelectListItemTest, SelectsTheFirstItemThatBeginsWithTheTextWithoutCase) {
  MemoryForm form = FilledForm();
  const SelectCase& c = GetParam();
  EXPECT_EQ(form.SelectListItem(c.list, c.text), c.expected);
  EXPECT_EQ(form.GetListSelection(c.list), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lists, SelectListItemTest,
                         testing::Values(SelectCase{IDC_IMAGESIZE, "640x480", 2}, SelectCase{IDC_IMAGESIZE, "1", 0},
                                         SelectCase{IDC_IMAGESIZE, "custom", 5}, SelectCase{IDC_OUTFORMAT, "targa", 0},
                                         SelectCase{IDC_DISTYPE, "Video 7", 7}, SelectCase{IDC_DISTYPE, "ATI", 13},
                                         SelectCase{IDC_DISTYPE, "SVGA", -1}, SelectCase{IDC_QUALITY, "9", 9},
                                         SelectCase{IDC_DISTYPE, "", 0}));

// A selection that fails returns -1 and keeps the earlier choice: "800" still leaves index 3
// selected.
TEST(MemoryForm, NoMatchLeavesTheSelectionAlone) {
  MemoryForm form = FilledForm();
  form.SelectListItem(IDC_IMAGESIZE, "800");
  EXPECT_EQ(form.SelectListItem(IDC_IMAGESIZE, "2000x1000"), -1);
  EXPECT_EQ(form.GetListSelection(IDC_IMAGESIZE), 3);
}

// Since the first prefix match wins, this holds only when no item, ignoring case, begins with the
// whole text of an earlier item in the same list.
TEST(MemoryForm, EveryStoredItemTextSelectsItsOwnIndex) {
  MemoryForm form = FilledForm();
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE}) {
    const auto items = ListItems(list);
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(form.SelectListItem(list, items[i]), static_cast<int>(i)) << items[i];
  }
}

}  // namespace
}  // namespace lumari
