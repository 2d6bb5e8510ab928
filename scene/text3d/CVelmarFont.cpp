/*
 * Streams a font. Write always uses the newest layout. Read follows the version being read: an int
 * size before version 10010, and no strings or flags before 10008.
 */
#include "scene/text3d/CVelmarFont.h"

#include "scene/CVelmarStream.h"

#include <algorithm>
#include <cstdint>

namespace Velmar {

namespace {

constexpr int kVersionFontDetails = 10008;
constexpr int kVersionFontSizeAsDouble = 10010;
// Older data gave the size in twelfths of the current unit.
constexpr double kOldSizeDivisor = 12.0;

}  // namespace

bool CVelmarFont::Write(CVelmarStream& stream) const {
  if (!stream.WriteString(m_name) || !stream.WriteDouble(m_size)) {
    return false;
  }
  // Counts are not written; the fixed sizes of 4 strings and 3 flags decide them, and all_of stops
  // at the first failed write.
  return std::all_of(m_strings.begin(), m_strings.end(),
                     [&stream](const CVelmarString& text) { return stream.WriteString(text); }) &&
         std::all_of(m_flags.begin(), m_flags.end(),
                     [&stream](bool flag) { return stream.WriteBool(flag); });
}

bool CVelmarFont::Read(CVelmarStream& stream) {
  if (!stream.ReadString(m_name)) {
    return false;
  }
  if (IsReadVersionAtLeast(kVersionFontSizeAsDouble)) {
    if (!stream.ReadDouble(m_size)) {
      return false;
    }
  } else {
    std::int32_t size = 0;
    if (!stream.ReadInt(size)) {
      return false;
    }
    // E.g. a stored 24 becomes a size of 2.0.
    m_size = size / kOldSizeDivisor;
  }
  if (!IsReadVersionAtLeast(kVersionFontDetails)) {
    // Older data leaves the strings and flags as they were.
    return true;
  }
  return std::all_of(m_strings.begin(), m_strings.end(),
                     [&stream](CVelmarString& text) { return stream.ReadString(text); }) &&
         std::all_of(m_flags.begin(), m_flags.end(),
                     [&stream](bool& flag) { return stream.ReadBool(flag); });
}

}  // namespace Velmar
