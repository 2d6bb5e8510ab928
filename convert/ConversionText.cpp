#include "convert/ConversionText.h"

#include "scene/CVelmarString.h"

#include <locale.h>
#include <wctype.h>

#include <filesystem>
#include <system_error>

namespace Velmar {

namespace {

namespace fs = std::filesystem;

// Blanks as Unicode counts them: tab to carriage return, NEL and the space, line and paragraph
// separators.
bool IsSpace(char16_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The C library's Unicode case table, loaded on the first name outside ASCII: loading it reads
// and maps the locale's files, which most runs never need.
locale_t UnicodeLocale() {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return unicode;
}

}  // namespace

std::string Simplified(const std::string& text) {
  std::u16string out;
  bool isInBlanks = false;
  const std::u16string wide = CVelmarString(text).GetText();
  for (const char16_t c : wide) {
    if (IsSpace(c)) {
      isInBlanks = true;
      continue;
    }
    if (isInBlanks && !out.empty()) {
      out.push_back(u' ');
    }
    isInBlanks = false;
    out.push_back(c);
  }
  return CVelmarString(out).ToNarrow();
}

std::string PortableName(const std::string& name) {
  std::u16string text = CVelmarString(name).GetText();
  for (char16_t& c : text) {
    if (IsSpace(c) || IsControl(c) || c == u'#') {
      c = u'_';
    }
  }
  return CVelmarString(text).ToNarrow();
}

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    } else if (c >= 0x80 && (c < 0xD800 || c > 0xDFFF) && UnicodeLocale() != nullptr) {
      const auto lower = towlower_l(static_cast<wint_t>(c), UnicodeLocale());
      if (lower <= 0xFFFF && (lower < 0xD800 || lower > 0xDFFF)) {
        c = static_cast<char16_t>(lower);
      }
    }
  }
  return text;
}

std::string FileKey(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(fs::path(path), error);
  if (!error) {
    return canonical.string();
  }
  std::string clean = fs::absolute(fs::path(path), error).lexically_normal().string();
  while (clean.size() > 1 && clean.ends_with('/')) {
    clean.pop_back();
  }
  return clean;
}

}  // namespace Velmar
