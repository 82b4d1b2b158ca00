// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What tests and benchmarks may see of the dialog manager: the open dialogs, their controls and
// the widgets that show them, and the beeps of refused characters. The rest stays inside.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace lumari {

// The dialogs that are open, innermost last.
std::vector<HWND> OpenDialogWindows();

// True once the dialog's procedure has ended it.
bool DialogEnded(HWND hDlg);

// A dialog's controls in template order; GetDlgItem finds one by its identifier.
std::vector<HWND> DialogControls(HWND hDlg);
int ControlId(HWND control);
std::string_view ControlClass(HWND control);
std::uint32_t ControlStyle(HWND control);

// The widget that shows a dialog or a control: its text, geometry and enabled state, and the
// target for a key.
QWidget* WidgetOf(HWND hWnd);

// The text that a static control draws: its own, or a path shortened to fit its line.
QString DrawnText(HWND control);

// Where a dialog's client area lies in its widget, inside the frame and caption we draw.
QRect ClientArea(HWND hDlg);

// The controls of the open-file dialog.
inline constexpr int kOpenFileNameId = 1152;
inline constexpr int kOpenFilesId = 1120;
inline constexpr int kOpenFolderId = 1088;
inline constexpr int kOpenFoldersId = 1121;
inline constexpr int kOpenTypesId = 1136;
inline constexpr int kOpenDrivesId = 1137;

// The identifier of a message box's text.
inline constexpr int kMessageBoxTextId = 0xFFFF;

// The picture of an icon.
QImage ImageOf(HICON icon);

// How often an edit field has refused a character, each time with a beep.
int RefusalBeeps();

}  // namespace lumari
