// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts are bytes to the program and UTF-8 as a rule; older scene and settings files hold bytes of
// a single-byte code page too. Such bytes are shown as their Windows-1252 characters.
#include <QString>

#include <string>
#include <string_view>

namespace lumari {

// The text as shown: UTF-8 sequences as their characters, any other byte as Windows-1252's.
QString ShownText(std::string_view bytes);

// A control's text that holds bytes which are not UTF-8 keeps them for as long as what it shows
// is what the program set: the program reads back its own bytes, not their look.
class ByteText {
 public:
  QString Set(std::string_view bytes);  // what to show
  std::string Get(const QString& shown) const;

 private:
  std::string bytes_;
  QString shown_;
  bool kept_ = false;
};

}  // namespace lumari
