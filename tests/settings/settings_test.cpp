// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "../support/files.h"
#include "../support/recording_form.h"
#include "../support/settings_keys.h"
#include "options/compose.h"
#include "options/controls.h"
#include "options/interlocks.h"
#include "options/memory_form.h"
#include "platform/profile_file.h"
#include "platform/profile_text.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;

using testing_support::kSettingsKeys;

// Records reads and writes into a shared log, and passes them on.
class RecordingProfile final : public ProfileFiles {
 public:
  // The log is shared with a RecordingForm, so reads, writes and form changes interleave in one
  // list in the order they happened.
  RecordingProfile(ProfileFiles& inner, std::vector<std::string>& log) : inner_(inner), log_(log) {}
  std::string GetPrivateProfileString(std::string_view s, std::string_view k, std::string_view d, std::size_t n,
                                      std::string_view f) override {
    // Only the key name is logged, not the section or file, so entries read as "read KEY".
    log_.push_back("read " + std::string(k));
    return inner_.GetPrivateProfileString(s, k, d, n, f);
  }
  unsigned GetPrivateProfileInt(std::string_view s, std::string_view k, int d, std::string_view f) override {
    log_.push_back("read " + std::string(k));
    return inner_.GetPrivateProfileInt(s, k, d, f);
  }
  bool WritePrivateProfileString(std::string_view s, std::string_view k, std::string_view v,
                                 std::string_view f) override {
    log_.push_back("write " + std::string(k));
    return inner_.WritePrivateProfileString(s, k, v, f);
  }
  // Batches are passed on unlogged, so reads made through a batch do not appear in the log.
  std::unique_ptr<ProfileBatch> BeginBatch(std::string_view f) override { return inner_.BeginBatch(f); }

 private:
  ProfileFiles& inner_;
  std::vector<std::string>& log_;
};

// Each test has its own folder, holding LUMARI.INI, and a profile service rooted there. Tests may
// point dir and profile elsewhere.
class SettingsTest : public testing::Test {
 protected:
  // The path is built from dir at each call, so File() follows a test that changes dir.
  fs::path File() const { return dir / "LUMARI.INI"; }
  // Binary mode keeps the test's CR/LF bytes exactly as written.
  void WriteFile(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
  std::string ReadFile() const { return testing_support::ReadText(File()); }
  // The key names of the file, in file order.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    std::istringstream in(ReadFile());
    for (std::string line; std::getline(in, line);)
      if (auto eq = line.find('='); eq != std::string::npos) keys.push_back(line.substr(0, eq));
    return keys;
  }

  // The counter is reset before each load, so aboutRuns tells whether this load showed the About
  // box.
  MemoryForm Load() {
    MemoryForm form;
    aboutRuns = 0;
    LoadSettings(form, profile, [this] { ++aboutRuns; });
    return form;
  }

  testing_support::TestFolder folder;
  fs::path dir = folder.path();
  // The service is built from dir when the fixture is made. Tests that move the settings assign a
  // new service.
  ProfileFileService profile{dir};
  int aboutRuns = 0;
};

// This is a first run with no file at all.
TEST_F(SettingsTest, FirstRunShowsTheDefaultsAndTheAboutBoxThenSavesAll31KeysInOrder) {
  MemoryForm form = Load();
  EXPECT_EQ(aboutRuns, 1);
  // The text fields have consecutive ids from IDC_INFILE to IDC_CLOCK. Only the five listed have
  // non-empty defaults.
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) {
    const std::map<int, std::string> defaults = {{IDC_SYMTABSIZE, "1000"},
                                                 {IDC_AATOLERANCE, "0.3"},
                                                 {IDC_AAJITTER, "1.0"},
                                                 {IDC_AANBYN, "3"},
                                                 {IDC_BOUNDSLABS, "25"}};
    EXPECT_EQ(form.GetFieldText(id), defaults.contains(id) ? defaults.at(id) : "") << id;
  }
  EXPECT_TRUE(form.IsChecked(IDC_VERSION20));
  EXPECT_FALSE(form.IsChecked(IDC_VERSION10));
  // Among the check boxes, only jitter and allow-abort start checked.
  for (int box = IDC_AAACTIVE; box <= IDC_ANIMATE; ++box)
    EXPECT_EQ(form.IsChecked(box), box == IDC_AAUSEJITTER || box == IDC_ALLOWABORT) << box;
  EXPECT_EQ(form.GetListSelection(IDC_IMAGESIZE), 2);
  EXPECT_EQ(form.GetListSelection(IDC_OUTFORMAT), 0);
  EXPECT_EQ(form.GetListSelection(IDC_QUALITY), 9);
  EXPECT_EQ(form.GetListSelection(IDC_DISTYPE), 0);
  // The antialiasing, RPI and custom-size groups start disabled with their switches off. The
  // bounding-slab group starts enabled.
  for (int sw : {IDC_AAACTIVE, IDC_RPIACTIVE, IDC_IMAGESIZE})
    for (int member : GroupMembers(sw)) EXPECT_FALSE(form.IsEnabled(member)) << member;
  for (int member : GroupMembers(IDC_BSDISABLE)) EXPECT_TRUE(form.IsEnabled(member)) << member;
  EXPECT_EQ(ComposeCommandLine(form), "POV.PIF -P -C +X -V +W640 +H480");

  EXPECT_EQ(SaveSettingsFile(form, profile), std::error_code());
  // The file opens with the section header, and every line ends in CR/LF.
  EXPECT_TRUE(ReadFile().starts_with("[Lumari]\r\nINFILE=\r\nOUTFILE=\r\n"));
  EXPECT_EQ(Keys(), kSettingsKeys);

  // The save wrote SYMTABSIZE=1000, so the second load shows no About box.
  Load();
  EXPECT_EQ(aboutRuns, 0) << "a saved symbol table size of 1000 keeps the About box away";
}

// BSDISABLE=1 is the only key in the file. The log proves each group is disabled right after its
// own switch is read and before the next key is read. SYMTABSIZE, the key the first-run check
// uses, is read last. RecordingForm logs controls by their numeric ids.
TEST_F(SettingsTest, LoadDisablesEachGroupAsItsSwitchIsReadAndSavesInTableOrder) {
  std::vector<std::string> log;
  testing_support::RecordingForm form(log);
  RecordingProfile recording(profile, log);
  WriteFile("[Lumari]\r\nBSDISABLE=1\r\n");
  LoadSettings(form, recording, {});
  // The position of an entry in the log, used to compare the order of events.
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  EXPECT_LT(at("read AAACTIVE"), at("disable 801"));
  EXPECT_LT(at("disable 802"), at("read AAUSEJITTER"));
  EXPECT_LT(at("check 509"), at("disable 810"));
  EXPECT_LT(at("disable 315"), at("read RPIACTIVE"));
  EXPECT_LT(at("disable 806"), at("read IMAGESIZE"));
  EXPECT_LT(at("select 604"), at("disable 309"));
  EXPECT_LT(at("disable 809"), at("read OUTFORMAT"));
  EXPECT_EQ(log.back(), "read SYMTABSIZE");

  log.clear();
  // The save writes every key once, in the order of kSettingsKeys.
  SaveSettings(form, recording);
  std::vector<std::string> expected;
  for (const std::string& key : kSettingsKeys) expected.push_back("write " + key);
  EXPECT_EQ(log, expected);
}

// A box is checked only when the value reads as exactly 1. Reading takes leading digits ("1abc"
// and "01" both give 1) and wraps at 16 bits, so 65537 gives 1. A value of 2 or "yes" does not
// check. VERSIONCOMP selects version 2.0 only for 2, so 3 selects 1.0.
TEST_F(SettingsTest, OnlyExactlyOneChecksAndOnlyExactlyTwoSelectsVersionTwo) {
  WriteFile(
      "[Lumari]\r\nAAACTIVE=2\r\nAAUSEJITTER=yes\r\nALLOWABORT=\r\nPAUSE=1abc\r\nCONTINUE=01\r\n"
      "VERSIONCOMP=3\r\nRPIACTIVE=65537\r\nSYMTABSIZE=1000\r\n");
  MemoryForm form = Load();
  EXPECT_FALSE(form.IsChecked(IDC_AAACTIVE));
  EXPECT_FALSE(form.IsEnabled(IDC_AATOLERANCE));
  EXPECT_FALSE(form.IsChecked(IDC_AAUSEJITTER));
  EXPECT_FALSE(form.IsChecked(IDC_ALLOWABORT));
  EXPECT_TRUE(form.IsChecked(IDC_PAUSE)) << "leading digits count";
  EXPECT_TRUE(form.IsChecked(IDC_CONTINUE));
  EXPECT_TRUE(form.IsChecked(IDC_RPIACTIVE)) << "compared as a 16-bit number";
  EXPECT_TRUE(form.IsChecked(IDC_VERSION10));
  EXPECT_FALSE(form.IsChecked(IDC_VERSION20));

  // The saved file holds normalized values: unchecked boxes as 0, "1abc" as 1, and version 1.0 as
  // 1.
  ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
  const std::string text = ReadFile();
  for (const char* line : {"AAUSEJITTER=0\r\n", "ALLOWABORT=0\r\n", "VERSIONCOMP=1\r\n", "PAUSE=1\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A list value selects the first item it is a case-blind prefix of. "custom" selects index 5,
// "dump" selects "Dump (QRT-style)" and "ati" selects index 13. "Best" matches no quality item and
// leaves no selection, but the save writes the file's text back unchanged. An empty SYMTABSIZE
// reads as 0, and that does not bring up the About box.
TEST_F(SettingsTest, ListValuesSelectByPrefixAndCaseAndUnmatchedOnesStayInTheFile) {
  WriteFile("[Lumari]\r\nIMAGESIZE=custom\r\nOUTFORMAT=dump\r\nOUTQUALITY=Best\r\nDISTYPE=ati\r\nSYMTABSIZE=\r\n");
  MemoryForm form = Load();
  EXPECT_EQ(aboutRuns, 0) << "an empty symbol table size reads as 0";
  EXPECT_EQ(form.GetListSelection(IDC_IMAGESIZE), 5);
  for (int member : GroupMembers(IDC_IMAGESIZE)) EXPECT_TRUE(form.IsEnabled(member));
  EXPECT_EQ(form.GetListSelection(IDC_OUTFORMAT), 1);
  EXPECT_EQ(form.GetListSelection(IDC_QUALITY), -1);
  EXPECT_EQ(form.GetListSelection(IDC_DISTYPE), 13);
  ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
  const std::string text = ReadFile();
  for (const char* line : {"IMAGESIZE=Custom\r\n", "OUTFORMAT=Dump (QRT-style)\r\n", "OUTQUALITY=Best\r\n",
                           "DISTYPE=ATI SVGA 640x480\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // An unmatched size leaves no selection and the custom-size group disabled. The save still keeps
  // "2000x1000" in the file.
  WriteFile("[Lumari]\r\nIMAGESIZE=2000x1000\r\n");
  form = Load();
  EXPECT_EQ(form.GetListSelection(IDC_IMAGESIZE), -1);
  for (int member : GroupMembers(IDC_IMAGESIZE)) EXPECT_FALSE(form.IsEnabled(member));
  ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
  EXPECT_NE(ReadFile().find("IMAGESIZE=2000x1000\r\n"), std::string::npos);
}

// Values are cut to 79 bytes, so 85 "a" become 79. The LIBPATH value is 78 "b" plus the two-byte
// "é", 80 bytes in all. A cut at 79 bytes would split the "é", so the half character is dropped as
// well, leaving 78 bytes.
TEST_F(SettingsTest, LongValuesAreCutTo79BytesAndWrittenBackCut) {
  WriteFile("[Lumari]\r\nINFILE=" + std::string(85, 'a') + "\r\nLIBPATH=" + std::string(78, 'b') + "\xC3\xA9\r\n");
  MemoryForm form = Load();
  EXPECT_EQ(form.GetFieldText(IDC_INFILE), std::string(79, 'a'));
  EXPECT_EQ(form.GetFieldText(IDC_LIBPATH), std::string(78, 'b'));
  ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
  EXPECT_NE(ReadFile().find("INFILE=" + std::string(79, 'a') + "\r\n"), std::string::npos);
}

// The section name matches case-blind, and the file's own key spelling is used. Blanks around "="
// are removed only from Lumari keys that are rewritten, and "foo = bar" in another section keeps
// its blanks. All line ends become CR/LF, and comments and other sections stay in place.
TEST_F(SettingsTest, OtherSectionsCommentsAndKeySpellingsSurviveAndARoundTripChangesNothing) {
  WriteFile(
      "; written by hand\n[Other]\nfoo = bar\n\n[LUMARI]\ninfile = C:\\MY SCENES\\A.POV\n; keep me\n"
      "OutBuffer=\n[Tail]\nx=1\n");
  MemoryForm form = Load();
  EXPECT_EQ(form.GetFieldText(IDC_INFILE), "C:\\MY SCENES\\A.POV");
  EXPECT_EQ(form.GetFieldText(IDC_OUTBUFFER), "") << "present but empty is not the default";
  ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
  const std::string saved = ReadFile();
  for (const char* kept :
       {"; written by hand\r\n[Other]\r\nfoo = bar\r\n\r\n[LUMARI]\r\ninfile=C:\\MY SCENES\\A.POV\r\n",
        "; keep me\r\nOutBuffer=\r\n", "[Tail]\r\nx=1\r\n"})
    EXPECT_NE(saved.find(kept), std::string::npos) << kept;
  // A key present under another spelling is not written a second time in upper case.
  EXPECT_EQ(saved.find("INFILE"), std::string::npos) << "no second spelling of a key";

  // Loading and saving the saved file again gives the same bytes.
  MemoryForm again = Load();
  ASSERT_EQ(SaveSettingsFile(again, profile), std::error_code());
  EXPECT_EQ(ReadFile(), saved);
}

// A file as another editor saved it: with a byte order mark, or with an old Mac's lone CRs. The
// user's own keys are read, and a save keeps the mark and writes one section.
TEST_F(SettingsTest, AByteOrderMarkOrLoneCarriageReturnsHideNoKey) {
  // The three texts are: a byte order mark with CR/LF, lone CRs, and both together.
  for (const std::string& text : {std::string("\xEF\xBB\xBF[Lumari]\r\nINFILE=bom.pov\r\nSYMTABSIZE=500\r\n"),
                                  std::string("[Lumari]\rINFILE=bom.pov\rSYMTABSIZE=500\r"),
                                  std::string("\xEF\xBB\xBF[Lumari]\rINFILE=bom.pov\rSYMTABSIZE=500\r")}) {
    WriteFile(text);
    MemoryForm form = Load();
    EXPECT_EQ(aboutRuns, 0) << text;
    EXPECT_EQ(form.GetFieldText(IDC_INFILE), "bom.pov") << text;
    EXPECT_EQ(form.GetFieldText(IDC_SYMTABSIZE), "500") << text;
    ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
    const std::string saved = ReadFile();
    // The save keeps a leading mark only when the input had one, and writes CR/LF in every case.
    EXPECT_EQ(saved.starts_with("\xEF\xBB\xBF[Lumari]\r\nINFILE=bom.pov\r\n"), text.starts_with("\xEF\xBB\xBF"))
        << saved;
    EXPECT_EQ(Keys().size(), kSettingsKeys.size()) << "one section, each key once: " << saved;
  }
}

// Seven fields from IDC_INFILE on get texts with blanks at the edges, quotes, "=" and ";". Each
// must load back byte for byte.
TEST_F(SettingsTest, TextsWithBlanksAndQuotesReadBackExactly) {
  MemoryForm form = Load();
  const std::vector<std::string> texts = {" lead", "trail ", "'single'", "\"double\"", "\"", "a=b;c", " "};
  for (std::size_t i = 0; i < texts.size(); ++i) form.SetFieldText(IDC_INFILE + static_cast<int>(i), texts[i]);
  ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
  MemoryForm loaded = Load();
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(loaded.GetFieldText(IDC_INFILE + static_cast<int>(i)), texts[i]);
}

// The About box shows when the file, or the Lumari section, is missing, or when SYMTABSIZE is 1.
// It stays away for 1000, and for an empty value, which reads as 0.
TEST_F(SettingsTest, FirstRunTestReadsTheSymbolTableSizeAsAnInteger) {
  for (const auto& [text, runs] : std::vector<std::pair<std::string, int>>{{"", 1},
                                                                           {"[Lumari]\r\nSYMTABSIZE=1\r\n", 1},
                                                                           {"[Lumari]\r\nSYMTABSIZE=1000\r\n", 0},
                                                                           {"[Lumari]\r\nSYMTABSIZE=\r\n", 0},
                                                                           {"[Other]\r\nSYMTABSIZE=1000\r\n", 1}}) {
    WriteFile(text);
    Load();
    EXPECT_EQ(aboutRuns, runs) << text;
  }
}

// An option set: every one of the 31 values of a saved set comes back into a form the user has
// changed since, the groups following their switches both ways.
TEST_F(SettingsTest, AnOptionSetSavedThenOpenedIntoAChangedFormGivesBackEveryValue) {
  // The set goes to its own file. LUMARI.INI is never written, so Keys() finds none.
  const fs::path set = dir / "final.ini";
  MemoryForm form = Load();
  // Each field holds its own id, for example "v" followed by the id, so any value landing in the
  // wrong field shows.
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) form.SetFieldText(id, std::string("v").append(std::to_string(id)));
  for (int box : {IDC_AAACTIVE, IDC_PAUSE, IDC_RPIACTIVE, IDC_BSDISABLE, IDC_ANIMATE}) ToggleCheckBox(form, box);
  form.SetChecked(IDC_VERSION10, true);
  form.SetChecked(IDC_VERSION20, false);
  for (const auto& [list, index] : std::vector<std::pair<int, int>>{
           {IDC_IMAGESIZE, kImageSizeCustom}, {IDC_OUTFORMAT, 2}, {IDC_QUALITY, 3}, {IDC_DISTYPE, 4}}) {
    // An item is selected by the text found at its index.
    form.SelectListItem(list, form.GetListItemText(list, index));
  }
  // The custom-size group is enabled here by hand after the list selection.
  UpdateCustomSizeGroup(form);
  ASSERT_EQ(SaveSettingsFile(form, profile, set.string()), std::error_code());
  EXPECT_EQ(Keys(), std::vector<std::string>()) << "LUMARI.INI is not the set";

  // The copy then gets every value changed, so that applying the set must restore each one.
  MemoryForm changed = form;
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) changed.SetFieldText(id, "typed");
  for (int box = IDC_AAACTIVE; box <= IDC_ANIMATE; ++box) ToggleCheckBox(changed, box);
  changed.SetChecked(IDC_VERSION20, true);
  changed.SetChecked(IDC_VERSION10, false);
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE})
    changed.SelectListItem(list, changed.GetListItemText(list, 0));
  UpdateCustomSizeGroup(changed);

  // The set is read through a batch on the set file.
  const std::unique_ptr<ProfileBatch> read = profile.BeginBatch(set.string());
  ApplyOptionSet(changed, *read, set.string());
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id)
    EXPECT_EQ(changed.GetFieldText(id), std::string("v").append(std::to_string(id)));
  for (int id : {IDC_VERSION10, IDC_VERSION20}) EXPECT_EQ(changed.IsChecked(id), form.IsChecked(id)) << id;
  for (int box = IDC_AAACTIVE; box <= IDC_ANIMATE; ++box) EXPECT_EQ(changed.IsChecked(box), form.IsChecked(box)) << box;
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE})
    EXPECT_EQ(changed.GetListSelection(list), form.GetListSelection(list)) << list;
  for (int sw : {IDC_AAACTIVE, IDC_RPIACTIVE, IDC_BSDISABLE, IDC_IMAGESIZE})
    for (int member : GroupMembers(sw)) EXPECT_EQ(changed.IsEnabled(member), form.IsEnabled(member)) << member;
  // The composed command lines must match too.
  EXPECT_EQ(ComposeCommandLine(changed), ComposeCommandLine(form));
}

// A set of another version: the keys it lacks take their first-run values, whatever the form
// held, and the keys Lumari does not know stay in the file when the set is saved again.
TEST_F(SettingsTest, AnOptionSetWithKeysMissingOrUnknownTakesDefaultsAndKeepsTheUnknown) {
  // The set has only a few known keys. It also has an unknown key and a section of its own, which
  // must survive a save.
  const fs::path set = dir / "other.ini";
  const std::string text =
      "; from a later Lumari\r\n[Lumari]\r\nINFILE=a.pov\r\nAAACTIVE=1\r\nTILEORDER=spiral\r\n"
      "IMAGESIZE=Custom\r\nISWIDTH=800\r\n[Farm]\r\nhosts=4\r\n";
  std::ofstream(set, std::ios::binary) << text;
  MemoryForm form = Load();
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) form.SetFieldText(id, "typed");
  for (int box = IDC_AAACTIVE; box <= IDC_ANIMATE; ++box) ToggleCheckBox(form, box);
  form.SetChecked(IDC_VERSION10, true);
  form.SetChecked(IDC_VERSION20, false);
  form.SelectListItem(IDC_QUALITY, "0");

  const std::unique_ptr<ProfileBatch> read = profile.BeginBatch(set.string());
  ApplyOptionSet(form, *read, set.string());
  // The expected form is a first-run form with only the set's own values applied. ISWIDTH fills
  // IDC_WIDTH.
  MemoryForm fresh = Load();
  fresh.SetFieldText(IDC_INFILE, "a.pov");
  fresh.SetFieldText(IDC_WIDTH, "800");
  ToggleCheckBox(fresh, IDC_AAACTIVE);
  fresh.SelectListItem(IDC_IMAGESIZE, "Custom");
  UpdateCustomSizeGroup(fresh);
  for (int id = IDC_INFILE; id <= IDC_CLOCK; ++id) EXPECT_EQ(form.GetFieldText(id), fresh.GetFieldText(id)) << id;
  for (int box = IDC_AAACTIVE; box <= IDC_ANIMATE; ++box) EXPECT_EQ(form.IsChecked(box), fresh.IsChecked(box)) << box;
  EXPECT_TRUE(form.IsChecked(IDC_VERSION20));
  EXPECT_FALSE(form.IsChecked(IDC_VERSION10));
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE})
    EXPECT_EQ(form.GetListSelection(list), fresh.GetListSelection(list)) << list;
  for (int sw : {IDC_AAACTIVE, IDC_RPIACTIVE, IDC_BSDISABLE, IDC_IMAGESIZE})
    for (int member : GroupMembers(sw)) EXPECT_EQ(form.IsEnabled(member), fresh.IsEnabled(member)) << member;

  ASSERT_EQ(SaveSettingsFile(form, profile, set.string()), std::error_code());
  const std::string saved = testing_support::ReadText(set);
  // The save keeps the set's comment, the unknown key and the other section. It also writes the
  // missing keys, such as SYMTABSIZE at its first-run value of 1000.
  for (const char* kept : {"; from a later Lumari\r\n[Lumari]\r\n", "TILEORDER=spiral\r\n", "[Farm]\r\nhosts=4\r\n",
                           "SYMTABSIZE=1000\r\n"})
    EXPECT_NE(saved.find(kept), std::string::npos) << kept;
}

// A save as an ordinary user would make it. Root writes whatever the permission bits say, so
// under root the save runs in a child that has become "nobody", owner of the test's folder.
std::error_code SaveAsUser(const MemoryForm& form, ProfileFiles& profile, const fs::path& folder) {
  // A user other than root saves directly in this process.
  if (geteuid() != 0) return SaveSettingsFile(form, profile);
  constexpr uid_t kNobody = 65534;
  // The folder and everything in it are handed to uid 65534 so the child can write there. lchown
  // changes a link itself, not what it points to.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) return {errno, std::generic_category()};
  if (::chown(folder.c_str(), kNobody, kNobody) != 0) return {errno, std::generic_category()};
  const pid_t child = fork();
  if (child == 0) {
    // The child exits with 255 when it cannot drop root. The parent turns 255, or an abnormal end,
    // into state_not_recoverable.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(255);
    // The reason as the exit status: the system's numbers as they are, ours from 200 on.
    const std::error_code error = SaveSettingsFile(form, profile);
    // A generic error exits with its own number. Any other error is taken as a FileError and sent
    // as 200 plus its value.
    _exit(!error ? 0 : error.category() == std::generic_category() ? error.value() : 200 + error.value());
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return std::make_error_code(std::errc::state_not_recoverable);
  const int code = WEXITSTATUS(status);
  // Statuses from 200 on are turned back into FileError values.
  if (code >= 200) return static_cast<FileError>(code - 200);
  return {code, std::generic_category()};
}

// A umask that takes away the owner's own write: every save lands, again and again, as an
// ordinary user (root writes whatever the mode says): into a folder that is made, one that is
// there, and one where an earlier run left a lock file that its owner could not open again.
TEST_F(SettingsTest, SavesInARowLandUnderAUmaskThatTakesAwayTheOwnersWrite) {
  // There are three starting states: no settings folder, an empty folder, and a folder holding a
  // lock file left at mode 0400.
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> starts = {
      {"no folder yet", [](const fs::path&) {}},
      {"the folder", [](const fs::path& settings) { fs::create_directories(settings); }},
      {"a lock file of mode 0400",
       [](const fs::path& settings) {
         fs::create_directories(settings);
         // The lock file is created first, then made read-only for its owner.
         std::ofstream(settings / ".LUMARI.INI.lock");
         fs::permissions(settings / ".LUMARI.INI.lock", fs::perms::owner_read);
       }},
  };
  int round = 0;
  // Both masks remove the owner's write bit, so any file or folder the save creates would lose
  // owner write.
  for (const mode_t mask : {0222, 0277})
    for (const auto& [start, make] : starts) {
      // Each round gets its own numbered folder, so the rounds do not see each other's files.
      const fs::path top = dir / std::to_string(++round);
      make(top / "lumari");
      // The top folder must exist for SaveAsUser to chown it. In the first start, the settings
      // folder itself is still missing.
      fs::create_directories(top);
      profile = ProfileFileService(top / "lumari");
      MemoryForm form = Load();
      // The mask is set after loading, so it applies only to the saves, and it is restored after
      // them.
      const mode_t old = ::umask(mask);
      // Three saves in a row check that later saves still land on what earlier saves created under
      // the mask.
      for (const char* scene : {"one.pov", "two.pov", "three.pov"}) {
        form.SetFieldText(IDC_INFILE, scene);
        const std::error_code error = SaveAsUser(form, profile, top);
        EXPECT_FALSE(error) << "umask " << std::oct << mask << ", " << start << ", " << scene << ": "
                            << error.message();
        EXPECT_EQ(FindProfileValue(testing_support::ReadText(top / "lumari" / "LUMARI.INI"), "Lumari", "INFILE"), scene)
            << "umask " << std::oct << mask << ", " << start;
      }
      ::umask(old);
    }
}

// Each way a save can fail: the reason in the user's words, and the file as it was.
TEST_F(SettingsTest, ASaveThatCannotLandSaysWhyAndLosesNothing) {
  // Each case names the failure, prepares it, and gives the error code the save must return.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::error_code reason;
  };
  const fs::path top = dir;
  const fs::path settingsFolder = top / "lumari";
  const std::vector<Case> cases = {
      {"a file the user may not write",
       [&] {
         WriteFile("[Lumari]\r\nINFILE=keep.pov\r\n");
         // With only owner read, the existing file cannot be opened for writing.
         fs::permissions(File(), fs::perms::owner_read);
       },
       std::make_error_code(std::errc::permission_denied)},
      {"a folder in the file's place", [&] { fs::create_directories(File()); },
       std::make_error_code(std::errc::is_a_directory)},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", File()); }, FileError::kNotRegularFile},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(File().c_str(), 0600), 0); }, FileError::kNotRegularFile},
      {"a folder that cannot be made",
       [&] {
         // The parent folder allows read and search but not creation, so the settings folder
         // cannot be made.
         fs::remove_all(settingsFolder);
         fs::create_directories(top / "parent");
         fs::permissions(top / "parent", fs::perms::owner_read | fs::perms::owner_exec);
         profile = ProfileFileService(top / "parent" / "lumari");
       },
       std::make_error_code(std::errc::permission_denied)},
      {"a file where the folder should be",
       [&] {
         fs::remove_all(settingsFolder);
         // A plain file named "parent" makes the path through it fail with not_a_directory.
         std::ofstream(top / "parent") << "a file";
         profile = ProfileFileService(top / "parent" / "lumari");
       },
       std::make_error_code(std::errc::not_a_directory)},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty top folder holding a fresh settings folder.
    fs::remove_all(top);
    fs::create_directories(settingsFolder);
    // dir is pointed into the settings folder so File() names the file there. It is set back to
    // top at the end of each case.
    dir = settingsFolder;  // File() is in here
    profile = ProfileFileService(dir);
    c.spoil();
    // The type is read without following links, so a link to /dev/null is recorded as a link.
    const auto before = fs::symlink_status(File()).type();
    // Only a regular file has text to compare afterwards.
    const std::string text = fs::is_regular_file(File()) ? ReadFile() : "";
    MemoryForm form = Load();
    form.SetFieldText(IDC_INFILE, "other.pov");
    // The save runs as an ordinary user, and the error must be exactly the expected one.
    EXPECT_EQ(SaveAsUser(form, profile, top), c.reason) << c.what;
    // After the failed save the path must be the same kind of thing, and a regular file must hold
    // the same text.
    EXPECT_EQ(fs::symlink_status(File()).type(), before) << c.what;
    if (fs::is_regular_file(File())) {
      EXPECT_EQ(ReadFile(), text) << c.what;
    }
    dir = top;
  }
}

}  // namespace
}  // namespace lumari
