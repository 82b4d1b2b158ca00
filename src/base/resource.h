// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The identifiers of the dialogs' controls, shared by the templates and the code that talks to
// the controls.

namespace lumari {

// Text fields.
inline constexpr int IDC_INFILE = 301;
// Text fields, read with GetFieldText when the command line is composed. An empty field adds no
// switch at all. All 16 ids, 301 to 316, appear in kOptionControlIds.
inline constexpr int IDC_OUTFILE = 302;
inline constexpr int IDC_LIBPATH = 303;
inline constexpr int IDC_SYMTABSIZE = 304;
inline constexpr int IDC_AATOLERANCE = 305;
inline constexpr int IDC_AAJITTER = 306;
inline constexpr int IDC_AANBYN = 307;
inline constexpr int IDC_OUTBUFFER = 308;
inline constexpr int IDC_WIDTH = 309;
inline constexpr int IDC_HEIGHT = 310;
inline constexpr int IDC_ROWSTART = 311;
inline constexpr int IDC_COLSTART = 312;
inline constexpr int IDC_ROWEND = 313;
inline constexpr int IDC_COLEND = 314;
inline constexpr int IDC_BOUNDSLABS = 315;
inline constexpr int IDC_CLOCK = 316;
// Radio pair.
inline constexpr int IDC_VERSION10 = 401;
// The line is composed from IDC_VERSION10 alone, which adds " +MV1.0". This button is only part of
// the radio pair and never adds a switch of its own.
inline constexpr int IDC_VERSION20 = 402;
// Check boxes.
inline constexpr int IDC_AAACTIVE = 501;
// Check boxes, read with IsChecked. Pause, continue, abort and verbose always put either their "+"
// or their "-" switch on the line. The others decide whether their fields count.
inline constexpr int IDC_AAUSEJITTER = 502;
inline constexpr int IDC_PAUSE = 503;
inline constexpr int IDC_CONTINUE = 504;
inline constexpr int IDC_ALLOWABORT = 505;
inline constexpr int IDC_VERBOSE = 506;
inline constexpr int IDC_DISGRAPH = 507;
inline constexpr int IDC_RPIACTIVE = 508;
inline constexpr int IDC_BSDISABLE = 509;
inline constexpr int IDC_ANIMATE = 510;
// Drop-down lists.
inline constexpr int IDC_DISTYPE = 601;
// Drop-down lists whose selection is an index into the matching ListItems array. So the order of
// the items in controls.cpp fixes what each index means.
inline constexpr int IDC_OUTFORMAT = 602;
inline constexpr int IDC_QUALITY = 603;
inline constexpr int IDC_IMAGESIZE = 604;
// Labels that follow their options.
inline constexpr int IDC_LBL_TOLERANCE = 801;
// Labels are listed in kOptionControlIds, but the command line never reads them.
inline constexpr int IDC_LBL_NBYN = 802;
inline constexpr int IDC_LBL_ROW = 803;
inline constexpr int IDC_LBL_COLUMN = 804;
inline constexpr int IDC_LBL_START = 805;
inline constexpr int IDC_LBL_END = 806;
inline constexpr int IDC_LBL_WIDTH = 807;
inline constexpr int IDC_LBL_HEIGHT = 808;
inline constexpr int IDC_LBL_CUSTOM = 809;
inline constexpr int IDC_LBL_SLABS1 = 810;
inline constexpr int IDC_LBL_SLABS2 = 811;
inline constexpr int IDC_LBL_SLABS3 = 812;
inline constexpr int IDC_LBL_SLABS4 = 813;
// Group boxes: frames only.
inline constexpr int IDC_GRP_IMAGESIZE = 111;
// Group-box ids lie in the 100s, apart from the other kinds. Each id must still differ from every
// other control's id in the same dialog.
inline constexpr int IDC_GRP_PARTIAL = 116;
inline constexpr int IDC_GRP_SLABS = 127;
inline constexpr int IDC_GRP_ANTIALIAS = 132;
inline constexpr int IDC_GRP_VERSION = 135;
inline constexpr int IDC_GRP_DISPLAY = 136;
inline constexpr int IDC_GRP_OUTPUT = 142;
// Command buttons.
inline constexpr int IDC_INPUTFILE = 201;
// Command buttons are not in kOptionControlIds, so code that walks the option controls passes them
// by.
inline constexpr int IDC_OUTPUTFILE = 202;
inline constexpr int IDC_RENDER = 203;
inline constexpr int IDC_HELP = 204;
inline constexpr int IDC_EXIT = 205;
inline constexpr int IDC_ABOUT = 206;

// The About box.
inline constexpr int IDC_OTHERPROGRAMS = 702;

// The Render On dialog: where Render! renders.
inline constexpr int IDC_ON_ALONE = 901;
// The Render On dialog's controls are not in kOptionControlIds either.
inline constexpr int IDC_ON_LOCAL = 902;
inline constexpr int IDC_ON_SSH = 903;
inline constexpr int IDC_ON_SLURM = 904;
inline constexpr int IDC_ON_HOSTS = 905;
inline constexpr int IDC_ON_BROWSE = 906;
inline constexpr int IDC_ON_CHECK = 907;
inline constexpr int IDC_ON_SAID = 908;
inline constexpr int IDC_ON_PARTITION = 909;
inline constexpr int IDC_ON_LBL_HOSTS = 910;
inline constexpr int IDC_ON_LBL_PARTITION = 911;
// The help topic that "Other Programs from Tessaly..." opens.
inline constexpr unsigned IDH_OTHERPROGRAMS = 100;

}  // namespace lumari
