// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outside-world services the program's logic uses; the app wires the real ones,
// tests wire fakes.
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace lumari {

inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_OKCANCEL = 0x0001;
inline constexpr unsigned MB_RETRYCANCEL = 0x0005;
inline constexpr unsigned MB_ICONHAND = 0x0010;
inline constexpr unsigned MB_ICONASTERISK = 0x0040;
inline constexpr unsigned MB_TYPEMASK = 0x000F;  // the buttons of a style
inline constexpr unsigned MB_ICONMASK = 0x00F0;  // its icon
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDRETRY = 4;
inline constexpr int SW_SHOW = 5;

// Modal message boxes owned by one window.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box and returns the button pressed (IDOK, IDCANCEL, IDRETRY).
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
};

// Starts a command line and returns at once: 32 to 65535 when started, else an error code below 32.
class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  virtual unsigned WinExec(std::string_view commandLine, int showCommand) = 0;
};

class ProfileBatch;

// The private profile files: sections of key=value lines.
class ProfileFiles {
 public:
  virtual ~ProfileFiles() = default;
  // The key's value cut to size-1 bytes, or `defaultText` when the key is absent.
  virtual std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                              std::string_view defaultText, std::size_t size,
                                              std::string_view file) = 0;
  // The default when the key is absent, else the value of its leading digits (0 for none).
  virtual unsigned GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                        std::string_view file) = 0;
  // Stores the value, creating file, section and key as needed; false when it could not be written.
  virtual bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                                         std::string_view file) = 0;
  // Gathers the calls on `file` in an object that the caller holds (see ProfileBatch).
  virtual std::unique_ptr<ProfileBatch> BeginBatch(std::string_view file) = 0;
};

// The calls on one profile file gathered while the batch lives: the file is read once, reads see
// the writes made so far, and Commit replaces the file once with all of them, or not at all.
// Writes that are not committed are dropped. Calls on other files go to the files themselves.
class ProfileBatch : public ProfileFiles {
 public:
  // Why the file could not be read when the batch began; empty when it was read or does not exist
  // (then reads give the defaults).
  virtual std::error_code readError() const = 0;
  // Writes the gathered changes onto the file as it is then; why that failed.
  virtual std::error_code Commit() = 0;
  // What the last failed Commit is about: the file itself, the lock file beside it or a folder.
  virtual std::string faultPath() const = 0;
};

}  // namespace lumari
