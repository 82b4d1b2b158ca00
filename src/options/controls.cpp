// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/controls.h"

namespace lumari {

namespace {
using enum ControlKind;

constexpr OptionControl kControls[] = {
    {IDC_INFILE, TextField, ""},
    {IDC_OUTFILE, TextField, ""},
    {IDC_LIBPATH, TextField, ""},
    {IDC_SYMTABSIZE, TextField, ""},
    {IDC_AATOLERANCE, TextField, ""},
    {IDC_AAJITTER, TextField, ""},
    {IDC_AANBYN, TextField, ""},
    {IDC_OUTBUFFER, TextField, ""},
    {IDC_WIDTH, TextField, ""},
    {IDC_HEIGHT, TextField, ""},
    {IDC_ROWSTART, TextField, ""},
    {IDC_COLSTART, TextField, ""},
    {IDC_ROWEND, TextField, ""},
    {IDC_COLEND, TextField, ""},
    {IDC_BOUNDSLABS, TextField, ""},
    {IDC_CLOCK, TextField, ""},
    {IDC_VERSION10, RadioButton, "&1.0"},
    {IDC_VERSION20, RadioButton, "&2.0"},
    {IDC_AAACTIVE, CheckBox, "Ac&tive"},
    {IDC_AAUSEJITTER, CheckBox, "Use anti-aliase jitter"},
    {IDC_PAUSE, CheckBox, "&Pause and wait for keypress after tracing image."},
    {IDC_CONTINUE, CheckBox, "&Continue an aborted partial image"},
    {IDC_ALLOWABORT, CheckBox, "Allow abort with &keypress."},
    {IDC_VERBOSE, CheckBox, "Display &verbose image stats while rendering."},
    {IDC_DISGRAPH, CheckBox, "Display image &graphically while rendering"},
    {IDC_RPIACTIVE, CheckBox, "Activ&e"},
    {IDC_BSDISABLE, CheckBox, "&Disable"},
    {IDC_ANIMATE, CheckBox, "&Use animation clock variable ="},
    {IDC_DISTYPE, DropDownList, ""},
    {IDC_OUTFORMAT, DropDownList, ""},
    {IDC_QUALITY, DropDownList, ""},
    {IDC_IMAGESIZE, DropDownList, ""},
    {IDC_LBL_TOLERANCE, Label, "Tolorence level:"},
    {IDC_LBL_NBYN, Label, "Use n*n ray for anti-aliasing.  n="},
    {IDC_LBL_ROW, Label, "Row:"},
    {IDC_LBL_COLUMN, Label, "Column:"},
    {IDC_LBL_START, Label, "Start"},
    {IDC_LBL_END, Label, "End"},
    {IDC_LBL_WIDTH, Label, "Width="},
    {IDC_LBL_HEIGHT, Label, "Height="},
    {IDC_LBL_CUSTOM, Label, "Custom:"},
    {IDC_LBL_SLABS1, Label, "Use bounding slabs if more"},
    {IDC_LBL_SLABS2, Label, "than"},
    {IDC_LBL_SLABS3, Label, "objects in"},
    {IDC_LBL_SLABS4, Label, "scene."},
    {IDC_GRP_IMAGESIZE, GroupBox, "Image size"},
    {IDC_GRP_PARTIAL, GroupBox, "Render Partial Image"},
    {IDC_GRP_SLABS, GroupBox, "Bounding Slabs"},
    {IDC_GRP_ANTIALIAS, GroupBox, "Anti-aliasing"},
    {IDC_GRP_VERSION, GroupBox, "Version Compatability"},
    {IDC_GRP_DISPLAY, GroupBox, "Display"},
    {IDC_GRP_OUTPUT, GroupBox, "Output"},
};

constexpr std::string_view kImageSizes[] = {"160x100", "320x200", "640x480", "800x600", "1024x768", "Custom"};

constexpr std::string_view kOutputFormats[] = {"TARGA", "Dump (QRT-style)", "Raw", "No file output"};

constexpr std::string_view kQualities[] = {"0 lowest quality", "1", "2", "3", "4",
                                           "5", "6", "7", "8", "9 highest quality"};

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

std::span<const OptionControl> OptionControls() { return kControls; }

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
