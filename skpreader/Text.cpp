/*
 * Converts text between UTF-16 and UTF-8 and repairs malformed UTF-8, putting U+FFFD wherever
 * input cannot be decoded. Both UTF-8 readers go through DecodeUtf8, which advances the index by
 * one byte on failure so decoding resumes at the next byte. All UTF-8 output is written by
 * AppendUtf8.
 */
#include "skpreader/Text.h"

#include <cstdint>

namespace skp {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Callers pass only scalar values up to 0x10FFFF, so four bytes are enough.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    // U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Decodes one code point at text[i] and advances i; invalid or overlong
// sequences and encoded surrogates give U+FFFD and consume one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07u;
  } else {
    ++i;
    return kReplacement;
  }
  // Compared against the bytes left rather than i + length, so the sum cannot wrap; callers keep i
  // below size.
  if (length > text.size() - i) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  // Rejects overlong forms: C0 80 builds 0, below 0x80.
  const char32_t minimum = length == 2 ? 0x80 : (length == 3 ? 0x800 : 0x10000);
  // F4 90 80 80 builds 0x110000, past the last code point.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return code;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    char32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
               (static_cast<char32_t>(text[i + 1]) - 0xDC00);
        ++i;
      } else {
        code = kReplacement;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t code = DecodeUtf8(text, i);
    // The inverse of the pair formula: 0x1F600 splits into D83D and DE00.
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Valid input comes out byte for byte, since overlong forms never decode.
    AppendUtf8(out, DecodeUtf8(text, i));
  }
  return out;
}

}  // namespace skp
