// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/byte_text.h"

#include "base/text.h"

namespace lumari {

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves free stand for themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString ShownText(std::string_view bytes) {
  QString shown;
  shown.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = Utf8Length(bytes.substr(at));
    if (n > 0) {
      // Decoded by hand: Qt's decoders drop a byte-order mark, which is a character of the text here.
      char32_t code = static_cast<unsigned char>(bytes[at]) & (n == 1 ? 0x7F : 0xFF >> (n + 1));
      for (std::size_t i = 1; i < n; ++i) code = code << 6 | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
      if (QChar::requiresSurrogates(code)) {
        shown += QChar(QChar::highSurrogate(code));
        shown += QChar(QChar::lowSurrogate(code));
      } else {
        shown += QChar(static_cast<char16_t>(code));
      }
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
