// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "options/compose.h"
#include "options/controls.h"
#include "options/memory_form.h"

namespace lumari {
namespace {

// Describes the state of a form to build: the text of each field by control id, the check boxes
// that are ticked, and the selected index of each list.
struct FormState {
  std::map<int, std::string> texts;
  std::vector<int> checked;
  std::map<int, int> selections;  // list -> index
};

// The four lists are filled first because selection goes by item text, and an item can only be
// selected once it is in the list. Each index is turned back into its item text through ListItems,
// so it must lie within that list's items.
MemoryForm MakeForm(const FormState& state) {
  MemoryForm form;
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE}) FillList(form, list);
  for (const auto& [id, text] : state.texts) form.SetFieldText(id, text);
  for (int id : state.checked) form.SetChecked(id, true);
  for (const auto& [list, index] : state.selections)
    form.SelectListItem(list, ListItems(list)[static_cast<std::size_t>(index)]);
  return form;
}

// The defaults of a fresh settings file with a scene chosen.
FormState FreshDefaults() {
  // The texts here (1000, 0.3, 1.0, 3, 25) are the values that drop out of the line. The expected
  // line shows that size index 2 gives "+W640 +H480", while quality 9 and display 0 add nothing.
  return {{{IDC_INFILE, "C:\\SCENES\\CHESS.POV"},
           {IDC_SYMTABSIZE, "1000"},
           {IDC_AATOLERANCE, "0.3"},
           {IDC_AAJITTER, "1.0"},
           {IDC_AANBYN, "3"},
           {IDC_BOUNDSLABS, "25"}},
          {IDC_VERSION20, IDC_AAUSEJITTER, IDC_ALLOWABORT},
          {{IDC_IMAGESIZE, 2}, {IDC_OUTFORMAT, 0}, {IDC_QUALITY, 9}, {IDC_DISTYPE, 0}}};
}

// Each value differs from the defaults, so each one appears: size index 3 gives "+W800 +H600",
// display index 4 with IDC_DISGRAPH gives "+d4", the buffer gives "+B64", and depth 4 gives "+R4".
FormState MoreOptions() {
  FormState s = FreshDefaults();
  s.texts[IDC_OUTFILE] = "C:\\IMAGES\\CHESS.TGA";
  s.texts[IDC_LIBPATH] = "C:\\POVRAY\\INCLUDE";
  s.texts[IDC_AATOLERANCE] = "0.2";
  s.texts[IDC_AANBYN] = "4";
  s.texts[IDC_OUTBUFFER] = "64";
  s.checked = {IDC_VERSION20, IDC_AAACTIVE, IDC_AAUSEJITTER, IDC_PAUSE, IDC_ALLOWABORT, IDC_VERBOSE, IDC_DISGRAPH};
  s.selections = {{IDC_IMAGESIZE, 3}, {IDC_OUTFORMAT, 0}, {IDC_QUALITY, 7}, {IDC_DISTYPE, 4}};
  return s;
}

// Custom size (index 5) with only a width gives "+W320" and no "+H". Output format index 3 gives
// "-F", the slab check box gives "-MB" in place of a count, and the non-default symbol table size
// becomes "+MS2000".
FormState VersionOnePartial() {
  FormState s = FreshDefaults();
  s.texts[IDC_SYMTABSIZE] = "2000";
  s.texts[IDC_WIDTH] = "320";
  s.texts[IDC_ROWSTART] = "1";
  s.texts[IDC_ROWEND] = "100";
  s.texts[IDC_COLEND] = "200";
  s.texts[IDC_CLOCK] = "0.5";
  s.checked = {IDC_VERSION10, IDC_CONTINUE, IDC_RPIACTIVE, IDC_BSDISABLE, IDC_ANIMATE};
  s.selections = {{IDC_IMAGESIZE, 5}, {IDC_OUTFORMAT, 3}, {IDC_QUALITY, 0}, {IDC_DISTYPE, 0}};
  return s;
}

// IDC_VERSION20 is always ticked so that the version adds nothing and only the named fields show.
// The "Nothing" case below gives the bare "POV.PIF -P -C -X -V".
FormState Bare(std::map<int, std::string> texts, std::vector<int> checked, std::map<int, int> selections = {}) {
  checked.push_back(IDC_VERSION20);
  return {std::move(texts), std::move(checked), std::move(selections)};
}

// PrintTo makes a failing case print its name rather than the raw bytes of the struct.
struct ComposeCase {
  const char* name;
  FormState state;
  std::string expected;
  friend void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }
};

class ComposeTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, GivesTheLine) {
  const MemoryForm form = MakeForm(GetParam().state);
  EXPECT_EQ(ComposeCommandLine(form), GetParam().expected);
}

// 79 bytes is the most that a field read keeps (see ReadsOnlyTheFirst79BytesOfAField), so this
// text fills a field exactly.
const std::string kAll79 = std::string(79, 'z');

// The lambda turns each case's name into its test name, so names must be unique and valid as
// identifiers. In DefaultTextsCompareExactly, "1000 " differs from "1000" only by its trailing
// blank and is passed on as it is, which gives the double space. "025" and "0.30" are passed on
// the same way. Display codes from index 10 on are letters, so index 18 gives 'A' + 8 = 'I'.
INSTANTIATE_TEST_SUITE_P(
    Lines, ComposeTest,
    testing::Values(
        ComposeCase{"FreshDefaults", FreshDefaults(), "POV.PIF +IC:\\SCENES\\CHESS.POV -P -C +X -V +W640 +H480"},
        ComposeCase{"MoreOptions", MoreOptions(),
                    "POV.PIF +IC:\\SCENES\\CHESS.POV +OC:\\IMAGES\\CHESS.TGA +LC:\\POVRAY\\INCLUDE +P -C +X +V "
                    "+W800 +H600 +d4 +B64 +Q7 +A0.2 +J +R4"},
        ComposeCase{"VersionOnePartial", VersionOnePartial(),
                    "POV.PIF +IC:\\SCENES\\CHESS.POV +MV1.0 -P +C -X -V +K0.5 +MS2000 +W320 -F +Q0 +SR1 +ER100 "
                    "+EC200 -MB"},
        ComposeCase{"Nothing", Bare({}, {}), "POV.PIF -P -C -X -V"},
        ComposeCase{"BareAntiAliasAndJitterAtPovDefaults",
                    Bare({{IDC_AATOLERANCE, "0.3"}, {IDC_AAJITTER, "1.0"}, {IDC_AANBYN, "3"}},
                         {IDC_AAACTIVE, IDC_AAUSEJITTER, IDC_PAUSE, IDC_CONTINUE, IDC_ALLOWABORT, IDC_VERBOSE}),
                    "POV.PIF +P +C +X +V +A +J"},
        ComposeCase{"JitterOffIgnoresItsValue", Bare({{IDC_AAJITTER, "0.5"}}, {IDC_AAACTIVE}),
                    "POV.PIF -P -C -X -V +A -J"},
        ComposeCase{"JitterValuePassedWhenNotDefault", Bare({{IDC_AAJITTER, "0.5"}}, {IDC_AAACTIVE, IDC_AAUSEJITTER}),
                    "POV.PIF -P -C -X -V +A +J0.5"},
        ComposeCase{"AntiAliasOffDropsDepthAndJitter", Bare({{IDC_AANBYN, "4"}}, {IDC_AAUSEJITTER}),
                    "POV.PIF -P -C -X -V"},
        ComposeCase{"DefaultTextsCompareExactly",
                    Bare({{IDC_SYMTABSIZE, "1000 "}, {IDC_BOUNDSLABS, "025"}, {IDC_AATOLERANCE, "0.30"}},
                         {IDC_AAACTIVE}, {{IDC_IMAGESIZE, 0}}),
                    "POV.PIF -P -C -X -V +MS1000  +W160 +H100 +MB025 +A0.30 -J"},
        ComposeCase{"CustomHeightAlone", Bare({{IDC_HEIGHT, "200"}}, {}, {{IDC_IMAGESIZE, 5}}),
                    "POV.PIF -P -C -X -V +H200"},
        ComposeCase{"CustomWithoutSizes", Bare({}, {}, {{IDC_IMAGESIZE, 5}}), "POV.PIF -P -C -X -V"},
        ComposeCase{"SizeFieldsIgnoredUnlessCustom", Bare({{IDC_WIDTH, "9"}}, {}, {{IDC_IMAGESIZE, 4}}),
                    "POV.PIF -P -C -X -V +W1024 +H768"},
        ComposeCase{"DisplayWithoutSelection", Bare({}, {IDC_DISGRAPH}), "POV.PIF -P -C -X -V"},
        ComposeCase{"DisplayCodeIsALetterFromTen", Bare({}, {IDC_DISGRAPH}, {{IDC_DISTYPE, 18}}),
                    "POV.PIF -P -C -X -V +dI"},
        ComposeCase{"DisplayNeedsItsCheckBox", Bare({}, {}, {{IDC_DISTYPE, 10}}), "POV.PIF -P -C -X -V"},
        ComposeCase{"DumpAndQualityEight", Bare({}, {}, {{IDC_OUTFORMAT, 1}, {IDC_QUALITY, 8}}),
                    "POV.PIF -P -C -X -V +FD +Q8"},
        ComposeCase{"Raw", Bare({}, {}, {{IDC_OUTFORMAT, 2}}), "POV.PIF -P -C -X -V +FR"},
        ComposeCase{"SlabsDisabledIgnoresCount", Bare({{IDC_BOUNDSLABS, "40"}}, {IDC_BSDISABLE}),
                    "POV.PIF -P -C -X -V -MB"},
        ComposeCase{"SlabCountPassedWhenNotDefault", Bare({{IDC_BOUNDSLABS, "40"}}, {}), "POV.PIF -P -C -X -V +MB40"},
        ComposeCase{"PartialNeedsItsCheckBox", Bare({{IDC_ROWSTART, "1"}, {IDC_COLSTART, "2"}}, {}),
                    "POV.PIF -P -C -X -V"},
        ComposeCase{
            "PartialOrderIsRowsThenColumns",
            Bare({{IDC_ROWSTART, "1"}, {IDC_COLSTART, "2"}, {IDC_ROWEND, "3"}, {IDC_COLEND, "4"}}, {IDC_RPIACTIVE}),
            "POV.PIF -P -C -X -V +SR1 +ER3 +SC2 +EC4"},
        ComposeCase{"ClockNeedsText", Bare({}, {IDC_ANIMATE}), "POV.PIF -P -C -X -V"},
        ComposeCase{"ClockNeedsCheckBox", Bare({{IDC_CLOCK, "0.5"}}, {}), "POV.PIF -P -C -X -V"},
        ComposeCase{"VersionOneAfterLibraryPath", Bare({{IDC_LIBPATH, "C:\\MY SCENES"}}, {IDC_VERSION10}),
                    "POV.PIF +LC:\\MY SCENES +MV1.0 -P -C -X -V"}),
    [](const testing::TestParamInfo<ComposeCase>& param) { return std::string(param.param.name); });

// This fills every control id from IDC_INFILE through IDC_CLOCK, and relies on the field ids lying
// in that range. Running format 1 and format 2 checks that dump and raw give lines of the same
// 1356 bytes. Each line ends with the anti-alias depth field as " +R" and 79 bytes.
TEST(Compose, EveryFieldAtItsLimitGivesTheWhole1356CharacterLine) {
  FormState s;
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) s.texts[id] = kAll79;
  s.checked = {IDC_VERSION10, IDC_AAACTIVE, IDC_AAUSEJITTER, IDC_DISGRAPH, IDC_RPIACTIVE, IDC_ANIMATE};
  for (int format : {1, 2}) {
    s.selections = {{IDC_IMAGESIZE, 5}, {IDC_OUTFORMAT, format}, {IDC_QUALITY, 3}, {IDC_DISTYPE, 12}};
    const std::string line = ComposeCommandLine(MakeForm(s));
    EXPECT_EQ(line.size(), 1356u);
    EXPECT_TRUE(line.ends_with(" +R" + kAll79));
  }
}

// An 85-byte scene path reaches the line as its first 79 bytes, and the remaining six are dropped.
TEST(Compose, ReadsOnlyTheFirst79BytesOfAField) {
  FormState s = Bare({{IDC_INFILE, std::string(85, 'f')}}, {});
  EXPECT_EQ(ComposeCommandLine(MakeForm(s)), "POV.PIF +I" + std::string(79, 'f') + " -P -C -X -V");
}

}  // namespace
}  // namespace lumari
