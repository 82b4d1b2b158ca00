// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/resources.h"

#include "base/resource.h"

namespace lumari {

namespace {

// Every control style starts from kChild, so each item is a visible child of its dialog; the
// others add a class style and, for controls that Tab reaches, WS_TABSTOP.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr std::uint32_t kPushButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr std::uint32_t kDefPushButton = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr std::uint32_t kCheckBox = kChild | WS_TABSTOP | BS_CHECKBOX;
constexpr std::uint32_t kRadioButton = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr std::uint32_t kGroupBox = kChild | BS_GROUPBOX;
constexpr std::uint32_t kEdit = kChild | WS_BORDER | WS_TABSTOP;  // no ES_AUTOHSCROLL: typing stops at the edge
// All three text styles carry WS_GROUP: a label after radio buttons ends their group, as the
// "Library Path:" label does for the 1.0 and 2.0 buttons.
constexpr std::uint32_t kTextLeft = kChild | WS_GROUP | SS_LEFT;
constexpr std::uint32_t kTextCentre = kChild | WS_GROUP | SS_CENTER;
constexpr std::uint32_t kTextRight = kChild | WS_GROUP | SS_RIGHT;
// An SS_ICON static shows the icon its item's text names; the main dialog's icon item names
// "LUMARI", the one icon that LumariInstance lists.
constexpr std::uint32_t kIcon = kChild | SS_ICON;
constexpr std::uint32_t kBlackFrame = kChild | SS_BLACKFRAME;
// CBS_DROPDOWNLIST gives a closed field that opens to pick an item but cannot be typed into.
constexpr std::uint32_t kDropDownList = kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;  // not CBS_SORT

// Pins each composed style to its bit pattern, so a changed header value stops the build.
// kGroupBox and kBlackFrame share one value: only the item's class, BUTTON or STATIC, tells a
// group box from a black frame.
static_assert(kPushButton == 0x50010000 && kDefPushButton == 0x50010001 && kCheckBox == 0x50010002 &&
              kRadioButton == 0x50010009 && kGroupBox == 0x50000007 && kEdit == 0x50810000 && kTextLeft == 0x50020000 &&
              kTextCentre == 0x50020001 && kTextRight == 0x50020002 && kIcon == 0x50000003 &&
              kBlackFrame == 0x50000007 && kDropDownList == 0x50210003);

// The main dialog has no WS_POPUP, unlike the About and Render On dialogs; both carry DS_SETFONT,
// which the font size and face in each kDialogs entry go with.
constexpr std::uint32_t kMainStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT;
constexpr std::uint32_t kAboutStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
static_assert(kMainStyle == 0x00CA0040 && kAboutStyle == 0x80C000C0);

// Each item gives its identifier (-1 where it needs none of its own), window class, style, text,
// then x, y, width and height in dialog units. Items are listed frame by frame, and their order is
// the order Tab moves through them. A COMBOBOX's height covers its opened list as well as the
// field.
constexpr DialogItemTemplate kMainItems[] = {
    // Files, version and library path.
    {IDC_INPUTFILE, "BUTTON", kPushButton, "&Input File...", 2, 2, 58, 14},
    {IDC_INFILE, "EDIT", kEdit, "", 63, 3, 169, 12},
    {IDC_OUTPUTFILE, "BUTTON", kPushButton, "&Output File...", 2, 18, 58, 14},
    {IDC_OUTFILE, "EDIT", kEdit, "", 63, 19, 169, 12},
    {IDC_GRP_VERSION, "BUTTON", kGroupBox, "Version Compatability", 235, 3, 92, 26},
    {IDC_VERSION10, "BUTTON", kRadioButton, "&1.0", 250, 15, 28, 12},
    {IDC_VERSION20, "BUTTON", kRadioButton, "&2.0", 285, 15, 28, 12},
    {-1, "STATIC", kTextCentre, "Library Path:", 4, 37, 55, 8},
    {IDC_LIBPATH, "EDIT", kEdit, "", 63, 34, 263, 12},
    // Anti-aliasing frame.
    {IDC_GRP_ANTIALIAS, "BUTTON", kGroupBox, "Anti-aliasing", 4, 50, 131, 61},
    {IDC_AAACTIVE, "BUTTON", kCheckBox, "Ac&tive", 7, 61, 53, 12},
    {IDC_LBL_TOLERANCE, "STATIC", kTextLeft, "Tolorence level:", 6, 75, 54, 11},
    {IDC_AATOLERANCE, "EDIT", kEdit, "", 62, 73, 16, 12},
    {IDC_AAUSEJITTER, "BUTTON", kCheckBox, "Use anti-aliase jitter", 7, 86, 77, 12},
    {IDC_AAJITTER, "EDIT", kEdit, "", 87, 86, 16, 12},
    {IDC_LBL_NBYN, "STATIC", kTextLeft, "Use n*n ray for anti-aliasing.  n=", 7, 99, 109, 8},
    {IDC_AANBYN, "EDIT", kEdit, "", 116, 96, 16, 12},
    // Render controls without a frame, and the icon.
    {IDC_PAUSE, "BUTTON", kCheckBox, "&Pause and wait for keypress after tracing image.", 140, 53, 168, 12},
    {IDC_CONTINUE, "BUTTON", kCheckBox, "&Continue an aborted partial image", 140, 64, 125, 12},
    {IDC_ALLOWABORT, "BUTTON", kCheckBox, "Allow abort with &keypress.", 140, 76, 99, 12},
    {IDC_ANIMATE, "BUTTON", kCheckBox, "&Use animation clock variable =", 140, 88, 116, 12},
    {-1, "STATIC", kTextLeft, "Symbol table size:", 141, 103, 59, 8},
    {IDC_SYMTABSIZE, "EDIT", kEdit, "", 201, 101, 34, 12},
    {IDC_CLOCK, "EDIT", kEdit, "", 259, 89, 28, 12},
    {-1, "STATIC", kIcon, "LUMARI", 299, 71, 22, 25},
    // Display frame.
    {IDC_GRP_DISPLAY, "BUTTON", kGroupBox, "Display", 4, 114, 175, 52},
    {IDC_VERBOSE, "BUTTON", kCheckBox, "Display &verbose image stats while rendering.", 7, 124, 156, 12},
    {IDC_DISGRAPH, "BUTTON", kCheckBox, "Display image &graphically while rendering", 7, 136, 157, 12},
    {-1, "STATIC", kTextLeft, "Display type:", 8, 152, 45, 8},
    {IDC_DISTYPE, "COMBOBOX", kDropDownList, "", 53, 150, 122, 48},
    // Output frame.
    {IDC_GRP_OUTPUT, "BUTTON", kGroupBox, "Output", 184, 114, 141, 52},
    {-1, "STATIC", kTextLeft, "Output file format:", 188, 126, 61, 8},
    {-1, "STATIC", kTextLeft, "Buffer size (kilobytes):", 188, 139, 75, 8},
    {-1, "STATIC", kTextLeft, "Image quality:", 187, 153, 49, 8},
    {IDC_OUTFORMAT, "COMBOBOX", kDropDownList, "", 253, 123, 70, 46},
    {IDC_OUTBUFFER, "EDIT", kEdit, "", 263, 138, 60, 12},
    {IDC_QUALITY, "COMBOBOX", kDropDownList, "", 238, 151, 84, 46},
    // Image size frame.
    {IDC_GRP_IMAGESIZE, "BUTTON", kGroupBox, "Image size", 4, 168, 92, 60},
    {IDC_LBL_WIDTH, "STATIC", kTextRight, "Width=", 12, 201, 47, 8},
    {IDC_LBL_CUSTOM, "STATIC", kTextLeft, "Custom:", 6, 193, 48, 8},
    {IDC_IMAGESIZE, "COMBOBOX", kDropDownList, "", 9, 179, 83, 45},
    {IDC_LBL_HEIGHT, "STATIC", kTextRight, "Height=", 12, 215, 47, 8},
    {IDC_WIDTH, "EDIT", kEdit, "", 61, 199, 31, 12},
    {IDC_HEIGHT, "EDIT", kEdit, "", 61, 213, 31, 12},
    // Render Partial Image frame.
    {IDC_GRP_PARTIAL, "BUTTON", kGroupBox, "Render Partial Image", 105, 168, 101, 60},
    {IDC_RPIACTIVE, "BUTTON", kCheckBox, "Activ&e", 111, 178, 47, 12},
    {IDC_LBL_ROW, "STATIC", kTextRight, "Row:", 111, 205, 28, 8},
    {IDC_LBL_COLUMN, "STATIC", kTextRight, "Column:", 111, 216, 28, 8},
    {IDC_LBL_START, "STATIC", kTextCentre, "Start", 143, 192, 25, 8},
    {IDC_LBL_END, "STATIC", kTextCentre, "End", 177, 192, 24, 8},
    {IDC_ROWSTART, "EDIT", kEdit, "", 142, 201, 27, 12},
    {IDC_ROWEND, "EDIT", kEdit, "", 175, 201, 27, 12},
    {IDC_COLSTART, "EDIT", kEdit, "", 142, 214, 27, 12},
    {IDC_COLEND, "EDIT", kEdit, "", 175, 214, 27, 12},
    // Bounding Slabs frame.
    {IDC_GRP_SLABS, "BUTTON", kGroupBox, "Bounding Slabs", 216, 168, 109, 60},
    {IDC_BSDISABLE, "BUTTON", kCheckBox, "&Disable", 223, 178, 76, 12},
    {IDC_LBL_SLABS1, "STATIC", kTextLeft, "Use bounding slabs if more", 221, 192, 95, 8},
    {IDC_LBL_SLABS2, "STATIC", kTextLeft, "than", 221, 204, 19, 8},
    {IDC_BOUNDSLABS, "EDIT", kEdit, "", 242, 202, 25, 12},
    {IDC_LBL_SLABS3, "STATIC", kTextLeft, "objects in", 271, 203, 47, 8},
    {IDC_LBL_SLABS4, "STATIC", kTextLeft, "scene.", 221, 215, 68, 8},
    // Command buttons.
    {IDC_RENDER, "BUTTON", kPushButton, "&Render!", 3, 232, 77, 14},
    {IDC_HELP, "BUTTON", kPushButton, "&Help...", 85, 232, 77, 14},
    {IDC_EXIT, "BUTTON", kPushButton, "E&xit!", 167, 232, 77, 14},
    {IDC_ABOUT, "BUTTON", kPushButton, "&About...", 249, 232, 77, 14},
};

// The OK button is the default push button, so Enter presses it. The black frame, listed last,
// spans y 86 to 148 and encloses the five text lines from y 90 to 145; the note is 18 units high
// to take two lines.
constexpr DialogItemTemplate kAboutItems[] = {
    {IDOK, "BUTTON", kDefPushButton, "&Ok", 3, 152, 32, 12},
    {IDC_OTHERPROGRAMS, "BUTTON", kPushButton, "Other &Programs from Tessaly...", 39, 152, 214, 12},
    {-1, "STATIC", kTextCentre, "Lumari, Version 1.0, January 15, 1994.", 24, 90, 210, 8},
    {-1, "STATIC", kTextCentre, "Copyright (C) 1994, 2026 the Lumari developers. GPL-3.0-or-later.", 10, 99, 237, 8},
    {-1, "STATIC", kTextCentre,
     "Note: This is NOT a product of the POV-Ray Team, and as such is not supported by them.", 10, 127, 239, 18},
    {-1, "STATIC", kTextCentre, "Your settings are kept in LUMARI.INI; Help says where.", 10, 108, 237, 8},
    {-1, "STATIC", kTextCentre, "Special thanks to the POV-Ray Team for creating POV-Ray.", 10, 117, 237, 8},
    {-1, "STATIC", kBlackFrame, "", 5, 86, 247, 62},
};

// Render On adds WS_SYSMENU to the About box's style, giving it a close box beside its caption.
constexpr std::uint32_t kRenderOnStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// The four radio buttons form one group: the first carries WS_GROUP and so does the label after
// the last, so the choices exclude each other. WS_GROUP on the edits, Browse and OK starts a new
// Tab group at each; these edits, unlike the main dialog's, scroll with ES_AUTOHSCROLL, so a path
// longer than the field can be typed.
constexpr DialogItemTemplate kRenderOnItems[] = {
    {-1, "BUTTON", kGroupBox, "Render! renders on", 6, 4, 212, 60},
    {IDC_ON_ALONE, "BUTTON", kRadioButton | WS_GROUP, "This machine &alone: one POV-Ray", 12, 15, 200, 10},
    {IDC_ON_LOCAL, "BUTTON", kRadioButton, "This machine's &processes: a strip each", 12, 27, 200, 10},
    {IDC_ON_SSH, "BUTTON", kRadioButton, "Hosts over &ssh, from a hosts file", 12, 39, 200, 10},
    {IDC_ON_SLURM, "BUTTON", kRadioButton, "S&lurm, a job array in a partition", 12, 51, 200, 10},
    {IDC_ON_LBL_HOSTS, "STATIC", kTextLeft, "Hosts &file:", 6, 72, 40, 8},
    {IDC_ON_HOSTS, "EDIT", kEdit | WS_GROUP | ES_AUTOHSCROLL, "", 48, 70, 118, 12},
    {IDC_ON_BROWSE, "BUTTON", kPushButton | WS_GROUP, "&Browse...", 170, 69, 48, 14},
    {IDC_ON_CHECK, "BUTTON", kPushButton, "&Check Hosts", 170, 86, 48, 14},
    {IDC_ON_SAID, "STATIC", kTextLeft, "", 6, 88, 160, 64},
    {IDC_ON_LBL_PARTITION, "STATIC", kTextLeft, "Pa&rtition:", 6, 158, 40, 8},
    {IDC_ON_PARTITION, "EDIT", kEdit | WS_GROUP | ES_AUTOHSCROLL, "", 48, 156, 118, 12},
    {IDOK, "BUTTON", kDefPushButton | WS_GROUP, "OK", 116, 176, 48, 14},
    {IDCANCEL, "BUTTON", kPushButton, "Cancel", 170, 176, 48, 14},
};

// Each dialog gives its resource name, style, x, y, width, height, caption, font size and face,
// and items; CW_USEDEFAULT16 in the main dialog's x leaves its position to the system.
constexpr DialogTemplate kDialogs[] = {
    {"LUMARI", kMainStyle, CW_USEDEFAULT16, 15, 329, 249, "Lumari", 8, "MS Sans Serif", kMainItems},
    {"ABOUT", kAboutStyle, 26, 14, 256, 167, "Tessaly presents...", 8, "MS Sans Serif", kAboutItems},
    {"RENDERON", kRenderOnStyle, 52, 30, 224, 196, "Render On", 8, "MS Sans Serif", kRenderOnItems},
};

}  // namespace

// Each accessor indexes kDialogs by position, so the table's order (main, About, Render On) must
// stay; LumariInstance copies the three into its own table in this same order.
const DialogTemplate& MainDialogTemplate() { return kDialogs[0]; }
const DialogTemplate& AboutDialogTemplate() { return kDialogs[1]; }
const DialogTemplate& RenderOnDialogTemplate() { return kDialogs[2]; }

}  // namespace lumari
