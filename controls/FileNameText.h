// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// File names as text without losing a byte. A Linux file name is bytes, mostly UTF-8; a byte
/// that is not part of a valid UTF-8 sequence becomes the lone code unit U+DC80 + (byte - 0x80)
/// in the text and turns back into that byte, so that a name read from a directory reaches
/// every file operation unchanged. QFile::encodeName and decodeName replace such bytes with
/// U+FFFD, after which the file cannot be found under its name.

#include <cstddef>
#include <string>

#include <QString>

namespace vl {

namespace file_name_text {

inline bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

/// The length of the valid UTF-8 sequence at `at` (0 when the byte there starts none), and its
/// code point.
inline std::size_t Utf8SequenceAt(const std::string& bytes, std::size_t at, char32_t& point) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, least = 0x80, point = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, least = 0x800, point = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, least = 0x10000, point = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + i]);
    if (!IsContinuation(byte)) return 0;
    point = (point << 6) | (byte & 0x3Fu);
  }
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  return point < least || point > 0x10FFFF || surrogate ? 0 : length;
}

inline void AppendUtf8(std::string& bytes, char32_t point) {
  if (point < 0x80) {
    bytes += static_cast<char>(point);
  } else if (point < 0x800) {
    bytes += static_cast<char>(0xC0 | (point >> 6));
    bytes += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    bytes += static_cast<char>(0xE0 | (point >> 12));
    bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (point >> 18));
    bytes += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (point & 0x3F));
  }
}

constexpr char16_t kEscapedByteBase = 0xDC00;

inline bool IsEscapedByte(char16_t unit) {
  return unit >= 0xDC80 && unit <= 0xDCFF;
}

}  // namespace file_name_text

/// The file system's bytes of a name or path as text; undecodable bytes kept as escapes.
inline QString FileNameToText(const std::string& bytes) {
  using namespace file_name_text;
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t point = 0;
    const std::size_t length = Utf8SequenceAt(bytes, at, point);
    if (length == 0) {
      text +=
          QChar(static_cast<char16_t>(kEscapedByteBase + static_cast<unsigned char>(bytes[at])));
      ++at;
    } else {
      const char32_t one[1] = {point};
      text += QString::fromUcs4(one, 1);
      at += length;
    }
  }
  return text;
}

/// The bytes of a name or path made by FileNameToText (or typed), for the file system.
inline std::string TextToFileName(const QString& text) {
  using namespace file_name_text;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text[i + 1].unicode())) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
      ++i;
    } else if (IsEscapedByte(unit)) {
      bytes += static_cast<char>(unit - kEscapedByteBase);
    } else if (QChar::isSurrogate(unit)) {
      AppendUtf8(bytes, 0xFFFD);
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

/// A name for showing: each undecodable byte is marked with the replacement character.
inline QString FileNameForDisplay(const QString& text) {
  QString shown = text;
  for (QChar& c : shown)
    if (file_name_text::IsEscapedByte(c.unicode())) c = QChar(QChar::ReplacementCharacter);
  return shown;
}

}  // namespace vl
