// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/controls.h"

namespace lumari {

namespace {
// All 52 option control ids: text fields, the radio pair, check boxes, lists, labels and group
// boxes. Command buttons, the About box's id and the Render On ids are not included.
constexpr int kOptionControlIds[] = {
    IDC_INFILE,        IDC_OUTFILE,     IDC_LIBPATH,       IDC_SYMTABSIZE,    IDC_AATOLERANCE, IDC_AAJITTER,
    IDC_AANBYN,        IDC_OUTBUFFER,   IDC_WIDTH,         IDC_HEIGHT,        IDC_ROWSTART,    IDC_COLSTART,
    IDC_ROWEND,        IDC_COLEND,      IDC_BOUNDSLABS,    IDC_CLOCK,         IDC_VERSION10,   IDC_VERSION20,
    IDC_AAACTIVE,      IDC_AAUSEJITTER, IDC_PAUSE,         IDC_CONTINUE,      IDC_ALLOWABORT,  IDC_VERBOSE,
    IDC_DISGRAPH,      IDC_RPIACTIVE,   IDC_BSDISABLE,     IDC_ANIMATE,       IDC_DISTYPE,     IDC_OUTFORMAT,
    IDC_QUALITY,       IDC_IMAGESIZE,   IDC_LBL_TOLERANCE, IDC_LBL_NBYN,      IDC_LBL_ROW,     IDC_LBL_COLUMN,
    IDC_LBL_START,     IDC_LBL_END,     IDC_LBL_WIDTH,     IDC_LBL_HEIGHT,    IDC_LBL_CUSTOM,  IDC_LBL_SLABS1,
    IDC_LBL_SLABS2,    IDC_LBL_SLABS3,  IDC_LBL_SLABS4,    IDC_GRP_IMAGESIZE, IDC_GRP_PARTIAL, IDC_GRP_SLABS,
    IDC_GRP_ANTIALIAS, IDC_GRP_VERSION, IDC_GRP_DISPLAY,   IDC_GRP_OUTPUT};

// The position of each item is its selection index. Indexes 0–4 must stay in step with compose's
// kSizeSwitches, and "Custom" comes last.
constexpr std::string_view kImageSizes[] = {"160x100", "320x200", "640x480", "800x600", "1024x768", "Custom"};

// The position of each item is the index that compose compares with its output-format constants,
// so reordering changes the switches written.
constexpr std::string_view kOutputFormats[] = {"TARGA", "Dump (QRT-style)", "Raw", "No file output"};

// The item at index n begins with the digit n, and compose writes that same digit after +Q.
constexpr std::string_view kQualities[] = {"0 lowest quality", "1", "2", "3", "4", "5", "6", "7", "8",
                                           "9 highest quality"};

// The position of each entry becomes the display code after +d: 0–9, then A–I. Inserting or
// reordering entries changes the codes of the entries after them.
constexpr std::string_view kDisplayTypes[] = {
    "Autodetect (S)VGA type",
    "Standard VGA 320x200",
    "Standard VGA 360x480",
    "Tseng Labs 3000 SVGA 640x480",
    "Tseng Labs 4000 SVGA",
    "AT&T VDC600 SVGA 640x400",
    "Oak Technologies SVGA 640x480",
    "Video 7 SVGA 640x480",
    "Video 7 SVGA (Cirrus) 360x480",
    "Paradise SVGA 640x480",
    "Ahead Systems Ver. A SVGA 640x480",
    "Ahead Systems Ver. B SVGA 640x480",
    "Chips & Technologies SVGA 640x480",
    "ATI SVGA 640x480",
    "Everex SVGA 640x480",
    "Trident SVGA 640x480",
    "VESA Standard SVGA Adapter",
    "ATI XL display card",
    "Diamond SpeedSTAR 24X",
};
}  // namespace

std::span<const int> OptionControlIds() { return kOptionControlIds; }

// Any id without a list gives an empty span.
std::span<const std::string_view> ListItems(int listId) {
  switch (listId) {
    case IDC_IMAGESIZE: return kImageSizes;
    case IDC_OUTFORMAT: return kOutputFormats;
    case IDC_QUALITY: return kQualities;
    case IDC_DISTYPE: return kDisplayTypes;
    default: return {};
  }
}

}  // namespace lumari
