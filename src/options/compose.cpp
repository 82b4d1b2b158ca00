// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/compose.h"

#include <array>

#include "options/controls.h"

namespace lumari {

namespace {
// A switch whose value equals POV-Ray's own default is left out or stands bare.
bool SetAndNotDefault(const std::string& text, std::string_view povDefault) {
  // Empty text counts as unset. For example, a symbol table of "1000" is left off the line, while
  // "2000" adds " +MS2000".
  return !text.empty() && text != povDefault;
}

// Indexes 0–9 become '0'–'9' and 10 and up become letters. For example, 12 becomes 'C'. The 19
// display types end at 'I'.
char DisplayCode(std::int32_t index) {
  return index < 10 ? static_cast<char>('0' + index) : static_cast<char>('A' + index - 10);
}
}  // namespace

std::string ComposeCommandLine(const OptionForm& form) {
  // Every switch is appended with a leading space, so the order of the appends below is the order
  // on the line.
  std::string szcomline = "POV.PIF";
  auto appendField = [&](std::string_view prefix, int id) {
    const std::string text = form.GetFieldText(id);
    if (!text.empty()) szcomline.append(prefix).append(text);
  };
  // Exactly one of the two switches is written, so these flags always appear on the line.
  auto appendPair = [&](int id, std::string_view on, std::string_view off) {
    szcomline.append(form.IsChecked(id) ? on : off);
  };

  appendField(" +I", IDC_INFILE);
  appendField(" +O", IDC_OUTFILE);
  appendField(" +L", IDC_LIBPATH);
  if (form.IsChecked(IDC_VERSION10)) szcomline.append(" +MV1.0");
  appendPair(IDC_PAUSE, " +P", " -P");
  appendPair(IDC_CONTINUE, " +C", " -C");
  appendPair(IDC_ALLOWABORT, " +X", " -X");
  appendPair(IDC_VERBOSE, " +V", " -V");
  // " +K" appears only when animation is checked and the clock field is not empty.
  if (form.IsChecked(IDC_ANIMATE)) appendField(" +K", IDC_CLOCK);

  if (const std::string symtab = form.GetFieldText(IDC_SYMTABSIZE); SetAndNotDefault(symtab, "1000"))
    szcomline.append(" +MS").append(symtab);

  static constexpr std::array<std::string_view, 5> kSizeSwitches = {" +W160 +H100", " +W320 +H200", " +W640 +H480",
                                                                    " +W800 +H600", " +W1024 +H768"};
  // Indexes 0–4 follow kImageSizes in order. The custom index takes the width and height fields
  // instead. No selection (-1), or any other index, adds no size.
  if (const std::int32_t size = form.GetListSelection(IDC_IMAGESIZE); size == kImageSizeCustom) {
    appendField(" +W", IDC_WIDTH);
    appendField(" +H", IDC_HEIGHT);
  } else if (size >= 0 && size < static_cast<std::int32_t>(kSizeSwitches.size())) {
    szcomline.append(kSizeSwitches[static_cast<std::size_t>(size)]);
  }

  if (form.IsChecked(IDC_DISGRAPH)) {
    const std::int32_t display = form.GetListSelection(IDC_DISTYPE);
    // Bounding the index by the list's size lets only listed display types produce a code.
    if (display >= 0 && static_cast<std::size_t>(display) < ListItems(IDC_DISTYPE).size())
      szcomline.append(" +d").push_back(DisplayCode(display));
  }

  // The default case covers TARGA and also covers no selection at all.
  switch (form.GetListSelection(IDC_OUTFORMAT)) {
    case kOutputFormatDump: szcomline.append(" +FD"); break;
    case kOutputFormatRaw: szcomline.append(" +FR"); break;
    case kOutputFormatNone: szcomline.append(" -F"); break;
    default: break;  // TARGA is POV-Ray's own default
  }

  appendField(" +B", IDC_OUTBUFFER);

  // For example, a selection of 3 adds " +Q3". No selection, or an index at kQualityHighest or
  // above, adds no +Q.
  if (const std::int32_t quality = form.GetListSelection(IDC_QUALITY); quality >= 0 && quality < kQualityHighest)
    szcomline.append(" +Q").push_back(static_cast<char>('0' + quality));

  if (form.IsChecked(IDC_RPIACTIVE)) {
    appendField(" +SR", IDC_ROWSTART);
    appendField(" +ER", IDC_ROWEND);
    appendField(" +SC", IDC_COLSTART);
    appendField(" +EC", IDC_COLEND);
  }

  // When slabs are disabled, the slab count field is ignored.
  if (form.IsChecked(IDC_BSDISABLE)) {
    szcomline.append(" -MB");
  } else if (const std::string slabs = form.GetFieldText(IDC_BOUNDSLABS); SetAndNotDefault(slabs, "25")) {
    szcomline.append(" +MB").append(slabs);
  }

  // The tolerance and jitter values follow their switches with no space. For example, a tolerance
  // of "0.2" gives " +A0.2", and a jitter of "0.5" gives " +J0.5".
  if (form.IsChecked(IDC_AAACTIVE)) {
    szcomline.append(" +A");
    if (const std::string tolerance = form.GetFieldText(IDC_AATOLERANCE); SetAndNotDefault(tolerance, "0.3"))
      szcomline.append(tolerance);
    if (form.IsChecked(IDC_AAUSEJITTER)) {
      szcomline.append(" +J");
      if (const std::string jitter = form.GetFieldText(IDC_AAJITTER); SetAndNotDefault(jitter, "1.0"))
        szcomline.append(jitter);
    } else {
      szcomline.append(" -J");
    }
    if (const std::string depth = form.GetFieldText(IDC_AANBYN); SetAndNotDefault(depth, "3"))
      szcomline.append(" +R").append(depth);
  }
  return szcomline;
}

}  // namespace lumari
