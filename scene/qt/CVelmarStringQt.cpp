// The QString conversions of CVelmarString, apart from the rest of the class so that a program
// that never calls them (the command-line converter) loads no Qt library.

#include "scene/CVelmarString.h"

#include <QString>

namespace Velmar {

namespace {

std::u16string UpToNul(std::u16string text) {
  const auto nul = text.find(u'\0');
  if (nul != std::u16string::npos) {
    text.resize(nul);
  }
  return text;
}

}  // namespace

CVelmarString::CVelmarString(const QString& text) : m_text(UpToNul(text.toStdU16String())) {}

QString CVelmarString::ToQString() const {
  return QString::fromUtf8(ToNarrow());
}

}  // namespace Velmar
