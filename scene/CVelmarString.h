#pragma once

#include <compare>
#include <string>

class QString;

namespace Velmar {

// The string value of the scene model: UTF-16 text, with a UTF-8 narrow copy built on request.
class CVelmarString {
 public:
  CVelmarString() = default;
  // Decodes UTF-8 up to the first NUL; invalid bytes become U+FFFD. A null pointer gives "".
  CVelmarString(const char* narrow);  // NOLINT(google-explicit-constructor): literals as names
  CVelmarString(const std::string& narrow);
  // Copies UTF-16 text up to the first NUL. A null pointer gives "".
  CVelmarString(const char16_t* wide);
  CVelmarString(const std::u16string& wide);
  // The decimal representation, with a leading minus sign for negative values.
  explicit CVelmarString(int value);
  // Takes the UTF-16 text of the QString up to its first NUL.
  explicit CVelmarString(const QString& text);

  CVelmarString(const CVelmarString& other);
  CVelmarString& operator=(const CVelmarString& other);
  CVelmarString(CVelmarString&& other) noexcept;
  CVelmarString& operator=(CVelmarString&& other) noexcept;
  ~CVelmarString() = default;

  // Rebuilds the UTF-8 copy on every call and returns it. The text stops at the first NUL and is
  // cut before the first unpaired surrogate. The pointer stays valid until the next ToNarrow on
  // this string or its destruction.
  const char* ToNarrow() const;
  QString ToQString() const;

  const std::u16string& GetText() const { return m_text; }
  bool IsEmpty() const { return m_text.empty(); }
  // Number of UTF-16 code units.
  int Length() const { return static_cast<int>(m_text.size()); }

  CVelmarString& operator+=(const CVelmarString& right);
  friend CVelmarString operator+(const CVelmarString& left, const CVelmarString& right);
  friend bool operator==(const CVelmarString& left, const CVelmarString& right) {
    return left.m_text == right.m_text;
  }
  // Code-unit order, so strings can key ordered containers.
  friend std::strong_ordering operator<=>(const CVelmarString& left, const CVelmarString& right) {
    return left.m_text <=> right.m_text;
  }

  // Everything up to and including the last "." (searched in the whole text, directories
  // included), or the text and a "." when there is none, followed by `extension`.
  CVelmarString ReplaceExtension(const CVelmarString& extension) const;
  // With "/" read as "\": everything up to and including the last "\"; "" when there is none.
  // The result uses "\" as its only separator.
  CVelmarString GetDirectory() const;
  // Removes everything up to and including the last "\" or "/".
  void StripDirectory();
  // The text after the last "."; "" when there is none.
  CVelmarString GetExtension() const;

 private:
  std::u16string m_text;
  mutable std::string m_narrow;
};

}  // namespace Velmar
