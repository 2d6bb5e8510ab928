#pragma once

#include "scene/CVelmarString.h"

#include <array>
#include <compare>
#include <cstdint>

namespace Velmar {

// A 16-byte UUID. Default construction gives the nil UUID. Ordered as the UUID library orders
// them: the 32-bit field, then the two 16-bit fields as unsigned numbers, then the last 8 bytes
// in storage order, which is the order of the text form.
class CVelmarUuid {
 public:
  // Bytes in text order: the 32-bit and 16-bit fields most significant byte first.
  using Bytes = std::array<std::uint8_t, 16>;

  CVelmarUuid() = default;
  explicit CVelmarUuid(const Bytes& bytes) : m_bytes(bytes) {}

  // A new random UUID.
  static CVelmarUuid Create();
  // Parses the text form as the UUID library does: leading characters up to and including the
  // space, then one optional "{", then 32 hex digits of either case with "-" allowed anywhere;
  // anything after the 32nd digit is ignored. Returns the nil UUID when parsing fails.
  static CVelmarUuid FromString(const CVelmarString& text);

  bool IsNil() const;
  // 36 characters, lowercase, 8-4-4-4-12 digits with hyphens, no braces.
  CVelmarString ToString() const;
  const Bytes& GetBytes() const { return m_bytes; }

  friend bool operator==(const CVelmarUuid&, const CVelmarUuid&) = default;
  friend std::strong_ordering operator<=>(const CVelmarUuid&, const CVelmarUuid&) = default;

 private:
  Bytes m_bytes{};
};

}  // namespace Velmar
