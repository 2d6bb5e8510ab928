/*
 * Creates, parses and prints 16-byte UUIDs held in text byte order, so parsing and printing walk
 * the bytes front to back, two hex digits per byte.
 */
#include "scene/CVelmarUuid.h"

#include <uuid/uuid.h>

#include <algorithm>

namespace Velmar {

CVelmarUuid CVelmarUuid::Create() {
  // libuuid writes the RFC 4122 byte order, which is the text order this class keeps.
  uuid_t raw;
  uuid_generate(raw);
  Bytes bytes;
  std::copy(std::begin(raw), std::end(raw), bytes.begin());
  return CVelmarUuid(bytes);
}

CVelmarUuid CVelmarUuid::FromString(const CVelmarString& text) {
  const std::u16string& units = text.GetText();
  std::size_t at = 0;
  // Every unit up to and including the space is skipped, which covers tabs and line breaks.
  while (at < units.size() && units[at] <= u' ') {
    ++at;
  }
  if (at < units.size() && units[at] == u'{') {
    ++at;
  }
  Bytes bytes{};
  int digits = 0;
  for (; at < units.size() && digits < 32; ++at) {
    const char16_t unit = units[at];
    int value = 0;
    if (unit >= u'0' && unit <= u'9') {
      value = unit - u'0';
    } else if (unit >= u'a' && unit <= u'f') {
      value = unit - u'a' + 10;
    } else if (unit >= u'A' && unit <= u'F') {
      value = unit - u'A' + 10;
    } else if (unit == u'-') {
      continue;
    } else {
      // Any other unit before the 32nd digit fails the whole parse.
      return {};
    }
    auto& byte = bytes[static_cast<std::size_t>(digits / 2)];
    // An even digit sets the high nibble over the zeroed byte, an odd one ORs in the low nibble:
    // "1f" gives 0x10, then 0x1f.
    byte = static_cast<std::uint8_t>(digits % 2 == 0 ? value << 4 : byte | value);
    ++digits;
  }
  return digits == 32 ? CVelmarUuid(bytes) : CVelmarUuid();
}

bool CVelmarUuid::IsNil() const {
  return std::all_of(m_bytes.begin(), m_bytes.end(), [](std::uint8_t b) { return b == 0; });
}

CVelmarString CVelmarUuid::ToString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < m_bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 split the 16 bytes as 4, 2, 2, 2 and 6.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text.push_back('-');
    }
    text.push_back(kDigits[m_bytes[i] >> 4]);
    text.push_back(kDigits[m_bytes[i] & 0x0f]);
  }
  return CVelmarString(text);
}

}  // namespace Velmar
