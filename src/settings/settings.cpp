// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <cstdint>
#include <string>

#include "base/text.h"
#include "options/controls.h"
#include "options/interlocks.h"

namespace lumari {

namespace {

struct TextKey {
  std::string_view key;
  int field;
  std::string_view defaultText;
};

// The text fields, in the order the file has always held them; the partial-image fields go row
// start, row end, column start, column end, which is not the order of their identifiers.
constexpr TextKey kTextKeys[] = {
    {"INFILE", IDC_INFILE, ""},
    {"OUTFILE", IDC_OUTFILE, ""},
    {"LIBPATH", IDC_LIBPATH, ""},
    {"SYMTABSIZE", IDC_SYMTABSIZE, "1000"},
    {"AATOLORENCE", IDC_AATOLERANCE, "0.3"},
    {"AAJITTER", IDC_AAJITTER, "1.0"},
    {"AANBYNRAY", IDC_AANBYN, "3"},
    {"OUTBUFFER", IDC_OUTBUFFER, ""},
    {"ISWIDTH", IDC_WIDTH, ""},
    {"ISHEIGHT", IDC_HEIGHT, ""},
    {"RPIROWSTART", IDC_ROWSTART, ""},
    {"RPIROWEND", IDC_ROWEND, ""},
    {"RPICOLSTART", IDC_COLSTART, ""},
    {"RPICOLEND", IDC_COLEND, ""},
    {"BOUNDSLABS", IDC_BOUNDSLABS, "25"},
    {"ANIMATEVAL", IDC_CLOCK, ""},
};

constexpr std::string_view kVersionKey = "VERSIONCOMP";

struct CheckKey {
  std::string_view key;
  int box;
  int defaultValue;
};

// The switches, after VERSIONCOMP. The order matters on load: each group goes grey as soon as
// its switch is read.
constexpr CheckKey kCheckKeys[] = {
    {"AAACTIVE", IDC_AAACTIVE, 0},   {"AAUSEJITTER", IDC_AAUSEJITTER, 1}, {"PAUSE", IDC_PAUSE, 0},
    {"CONTINUE", IDC_CONTINUE, 0},   {"ALLOWABORT", IDC_ALLOWABORT, 1},   {"ANIMATE", IDC_ANIMATE, 0},
    {"DISVERBOSE", IDC_VERBOSE, 0},  {"DISGRAPH", IDC_DISGRAPH, 0},       {"BSDISABLE", IDC_BSDISABLE, 0},
    {"RPIACTIVE", IDC_RPIACTIVE, 0},
};

// The lists, last, in the order they are filled.
constexpr TextKey kListKeys[] = {
    {"IMAGESIZE", IDC_IMAGESIZE, "640x480"},
    {"OUTFORMAT", IDC_OUTFORMAT, "TARGA"},
    {"OUTQUALITY", IDC_QUALITY, "9 highest quality"},
    {"DISTYPE", IDC_DISTYPE, "Autodetect (S)VGA type"},
};

// Numbers from the file are compared as 16-bit numbers: 65537 reads as 1 and checks its box, so
// a settings file keeps the meaning it has always had.
std::uint16_t ReadInt(ProfileFiles& profile, std::string_view key, int defaultValue,
                      std::string_view file = szIniFile) {
  return static_cast<std::uint16_t>(profile.GetPrivateProfileInt(szCaption, key, defaultValue, file));
}

std::string ReadText(ProfileFiles& profile, std::string_view key, std::string_view defaultText,
                     std::string_view file = szIniFile) {
  return profile.GetPrivateProfileString(szCaption, key, defaultText, kTextBufferSize, file);
}

void WriteSettings(const OptionForm& form, ProfileFiles& profile, std::string_view file) {
  auto write = [&](std::string_view key, std::string_view value) {
    profile.WritePrivateProfileString(szCaption, key, value, file);
  };
  for (const TextKey& row : kTextKeys) write(row.key, form.GetFieldText(row.field));
  write(kVersionKey, form.IsChecked(IDC_VERSION20) ? "2" : "1");
  for (const CheckKey& row : kCheckKeys) write(row.key, form.IsChecked(row.box) ? "1" : "0");
  for (const TextKey& row : kListKeys) {
    const std::int32_t index = form.GetListSelection(row.field);
    if (index != -1) write(row.key, form.GetListItemText(row.field, index));
  }
}

}  // namespace

void LoadSettings(OptionForm& form, ProfileFiles& profile, const std::function<void()>& runAboutBox) {
  for (const TextKey& row : kTextKeys) form.SetFieldText(row.field, ReadText(profile, row.key, row.defaultText));

  form.SetChecked(ReadInt(profile, kVersionKey, 2) == 2 ? IDC_VERSION20 : IDC_VERSION10, true);

  for (const CheckKey& row : kCheckKeys) {
    const bool on = ReadInt(profile, row.key, row.defaultValue) == 1;
    if (on) form.SetChecked(row.box, true);
    // Each group follows its switch as soon as the switch is read; in the fresh form every
    // control is enabled, so only a group that goes grey is touched.
    if (!GroupEnabledWhen(row.box, on)) SetGroupEnabled(form, row.box, false);
  }

  for (const TextKey& row : kListKeys) {
    FillList(form, row.field);
    const std::int32_t dwIndex = form.SelectListItem(row.field, ReadText(profile, row.key, row.defaultText));
    if (row.field == IDC_IMAGESIZE && dwIndex != kImageSizeCustom) SetGroupEnabled(form, IDC_IMAGESIZE, false);
  }

  // A first run: no symbol table size stored yet (or one of exactly 1).
  if (ReadInt(profile, "SYMTABSIZE", 1) == 1 && runAboutBox) runAboutBox();
}

void ApplyOptionSet(OptionForm& form, ProfileFiles& set, std::string_view file) {
  for (const TextKey& row : kTextKeys) form.SetFieldText(row.field, ReadText(set, row.key, row.defaultText, file));

  // The chosen button first: the checked button of a radio group cannot be cleared on its own.
  const bool version20 = ReadInt(set, kVersionKey, 2, file) == 2;
  form.SetChecked(version20 ? IDC_VERSION20 : IDC_VERSION10, true);
  form.SetChecked(version20 ? IDC_VERSION10 : IDC_VERSION20, false);

  // Unlike the fresh form of a start, this one holds the user's values: every switch and every
  // group is set both ways.
  for (const CheckKey& row : kCheckKeys) {
    const bool on = ReadInt(set, row.key, row.defaultValue, file) == 1;
    form.SetChecked(row.box, on);
    SetGroupEnabled(form, row.box, GroupEnabledWhen(row.box, on));
  }

  for (const TextKey& row : kListKeys) form.SelectListItem(row.field, ReadText(set, row.key, row.defaultText, file));
  UpdateCustomSizeGroup(form);
}

bool HoldsOptions(ProfileFiles& set, std::string_view file) {
  // A value that no key of a text file can hold stands for an absent key.
  constexpr std::string_view kAbsent = "\n";
  auto present = [&](std::string_view key) { return ReadText(set, key, kAbsent, file) != kAbsent; };
  if (present(kVersionKey)) return true;
  for (const TextKey& row : kTextKeys)
    if (present(row.key)) return true;
  for (const CheckKey& row : kCheckKeys)
    if (present(row.key)) return true;
  for (const TextKey& row : kListKeys)
    if (present(row.key)) return true;
  return false;
}

void SaveSettings(const OptionForm& form, ProfileFiles& profile) { WriteSettings(form, profile, szIniFile); }

std::error_code SaveSettingsFile(const OptionForm& form, ProfileFiles& profile, std::string_view file) {
  const std::unique_ptr<ProfileBatch> save = profile.BeginBatch(file);
  WriteSettings(form, *save, file);
  return save->Commit();
}

}  // namespace lumari
