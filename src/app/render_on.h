// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Render On...": where Render! renders, kept in the POV.PIF of the settings folder that Render!
// starts. This machine alone, this machine's processes, hosts over ssh, or Slurm.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace lumari {

// The Control menu's item of Lumari's own.
inline constexpr unsigned IDM_RENDERON = 0x0120;

// Adds "Render On..." to the window's Control menu.
void AddRenderOnItem(HWND hDlg);

// The Render On dialog's procedure.
LRESULT RENDERONDLGPROC(HWND hDlg, unsigned message, WPARAM wParam, LPARAM lParam);

// What each host of a hosts file (a GNU parallel sshlogin file) says to
// `ssh -o BatchMode=yes -o ConnectTimeout=10 HOST true`, a line a host.
std::vector<std::string> CheckHosts(const std::filesystem::path& hostsFile);

}  // namespace lumari
