// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/byte_text.h"

namespace lumari {

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves free stand for themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F) || (lead == 0xF0 && b(1) < 0x90) ||
      (lead == 0xF4 && b(1) > 0x8F))
    return 0;
  return length;
}

bool IsUtf8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t n = Utf8Length(s.substr(at));
    if (n == 0) return false;
    at += n;
  }
  return true;
}

}  // namespace

QString ShownText(std::string_view bytes) {
  QString shown;
  shown.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = Utf8Length(bytes.substr(at));
    if (n > 0) {
      shown += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(n));
      at += n;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    shown += QChar(byte < 0xA0 ? kCp1252High[byte - 0x80] : static_cast<char16_t>(byte));
  }
  return shown;
}

QString ByteText::Set(std::string_view bytes) {
  shown_ = ShownText(bytes);
  kept_ = !IsUtf8(bytes);
  bytes_ = kept_ ? std::string(bytes) : std::string();
  return shown_;
}

std::string ByteText::Get(const QString& shown) const {
  if (kept_ && shown == shown_) return bytes_;
  return shown.toStdString();
}

}  // namespace lumari
