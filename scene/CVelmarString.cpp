/*
 * Converts between the UTF-16 text that CVelmarString stores and UTF-8, and implements the
 * string's constructors, concatenation and path helpers. Every narrow constructor decodes through
 * FromUtf8, and the wide constructors keep text only up to its first NUL. ToUtf8 runs only when
 * ToNarrow is called, and its result lives in the mutable `m_narrow` member. The path helpers work
 * directly on UTF-16 code units.
 */
#include "scene/CVelmarString.h"

#include <string_view>
#include <utility>

namespace Velmar {

namespace {

// The high and low halves of a UTF-16 surrogate pair.
bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Emits one to four bytes, depending on the size of the code point. For example, U+00E9 becomes
// 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

// Mirrors the string library's narrowing: the output ends at the first NUL and, because its
// sizing pass stops at the first invalid element, just before an unpaired surrogate.
std::string ToUtf8(const std::u16string& text) {
  std::string out;
  // The input length in code units is a lower bound on the byte count.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit == 0) {
      break;
    }
    if (IsHighSurrogate(unit)) {
      if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) {
        break;
      }
      const char32_t low = text[++i];
      // The pair is combined into one code point; for example, 0xD83D and 0xDE00 give 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else if (IsLowSurrogate(unit)) {
      break;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

// Invalid input becomes U+FFFD, one for each byte that does not start a valid sequence, and
// decoding goes on after it; a byte order mark at the start is dropped. This is how the string
// library decodes, so names and paths read the same in the converter and the plug-in.
std::u16string FromUtf8(const char* narrow) {
  if (narrow == nullptr) {
    return {};
  }
  const std::string_view text(narrow);
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  std::u16string out;
  out.reserve(text.size());
  // A byte order mark is skipped only at the very start of the text.
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (i < text.size()) {
    const unsigned lead = byte(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char16_t>(lead));
      ++i;
      continue;
    }
    // The range of the second byte excludes overlong forms, surrogates and code points above
    // U+10FFFF; later bytes are plain continuation bytes.
    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF match no branch and keep `length` at 0, which produces a
    // replacement character.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      codePoint = lead & 0x0F;
      // With 0xE0 the second byte must be at least 0xA0 to exclude overlong forms, and with 0xED
      // it must be at most 0x9F to exclude the surrogate range.
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      codePoint = lead & 0x07;
      // With 0xF0 the second byte must be at least 0x90 to exclude overlong forms, and with 0xF4
      // it must be at most 0x8F to stay at or below U+10FFFF.
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // `used` counts the lead byte as already consumed; a lead byte that starts no valid sequence
    // counts nothing.
    std::size_t used = length == 0 ? 0 : 1;
    for (; used < length && i + used < text.size(); ++used) {
      const unsigned next = byte(i + used);
      if (next < low || next > high) {
        break;
      }
      low = 0x80;
      high = 0xBF;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Only the lead byte is consumed, so the bytes after it are read again as new leads. For
    // example, 0xE2 0x82 'A' gives U+FFFD, U+FFFD, 'A'.
    if (length == 0 || used < length) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    if (codePoint >= 0x10000) {
      // Code points above the BMP become a surrogate pair; for example, 0x1F600 becomes 0xD83D
      // 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(codePoint));
    }
    i += length;
  }
  return out;
}

// A `std::u16string` can hold embedded NULs, which the pointer constructors never see, so it is
// cut here to match them.
std::u16string UpToNul(std::u16string text) {
  const auto nul = text.find(u'\0');
  if (nul != std::u16string::npos) {
    text.resize(nul);
  }
  return text;
}

}  // namespace

CVelmarString::CVelmarString(const char* narrow) : m_text(FromUtf8(narrow)) {}

CVelmarString::CVelmarString(const std::string& narrow) : m_text(FromUtf8(narrow.c_str())) {}

CVelmarString::CVelmarString(const char16_t* wide) {
  if (wide != nullptr) {
    // Assigning from the pointer copies up to the first NUL.
    m_text = wide;
  }
}

CVelmarString::CVelmarString(const std::u16string& wide) : m_text(UpToNul(wide)) {}

CVelmarString::CVelmarString(int value) {
  const std::string digits = std::to_string(value);
  // `to_string` yields only ASCII digits and '-', so widening each char gives the same text.
  m_text.assign(digits.begin(), digits.end());
}

CVelmarString::CVelmarString(const CVelmarString& other) : m_text(other.m_text) {}

CVelmarString& CVelmarString::operator=(const CVelmarString& other) {
  if (this != &other) {
    m_text = other.m_text;
  }
  return *this;
}

CVelmarString::CVelmarString(CVelmarString&& other) noexcept : m_text(std::move(other.m_text)) {}

CVelmarString& CVelmarString::operator=(CVelmarString&& other) noexcept {
  if (this != &other) {
    m_text = std::move(other.m_text);
  }
  return *this;
}

const char* CVelmarString::ToNarrow() const {
  // The copy is rebuilt on every call so it reflects any later `+=`, and each call replaces the
  // buffer behind earlier returned pointers.
  m_narrow = ToUtf8(m_text);
  return m_narrow.c_str();
}

CVelmarString& CVelmarString::operator+=(const CVelmarString& right) {
  m_text += right.m_text;
  return *this;
}

CVelmarString operator+(const CVelmarString& left, const CVelmarString& right) {
  CVelmarString result(left);
  result += right;
  return result;
}

CVelmarString CVelmarString::ReplaceExtension(const CVelmarString& extension) const {
  CVelmarString result(*this);
  // For example, "a.b\c" with extension "x" gives "a.x", and "name" gives "name.x".
  const auto dot = result.m_text.rfind(u'.');
  if (dot == std::u16string::npos) {
    result.m_text += u'.';
  } else {
    result.m_text.resize(dot + 1);
  }
  result.m_text += extension.m_text;
  return result;
}

CVelmarString CVelmarString::GetDirectory() const {
  std::u16string path = m_text;
  // The search runs on a copy with "/" turned into "\"; for example, "a/b\c.txt" gives "a\b\".
  for (char16_t& unit : path) {
    if (unit == u'/') {
      unit = u'\\';
    }
  }
  const auto slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) {
    return {};
  }
  path.resize(slash + 1);
  return CVelmarString(path);
}

void CVelmarString::StripDirectory() {
  // Both separators count; for example, "a/b\c" becomes "c".
  const auto slash = m_text.find_last_of(u"\\/");
  if (slash != std::u16string::npos) {
    m_text.erase(0, slash + 1);
  }
}

CVelmarString CVelmarString::GetExtension() const {
  // For example, "archive.tar.gz" gives "gz", and text ending in "." gives "".
  const auto dot = m_text.rfind(u'.');
  if (dot == std::u16string::npos) {
    return {};
  }
  return CVelmarString(m_text.substr(dot + 1));
}

}  // namespace Velmar
