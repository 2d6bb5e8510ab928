// The QString conversions of CVelmarString, apart from the rest of the class so that a program
// that never calls them (the command-line converter) loads no Qt library.

#include "scene/CVelmarString.h"

#include <QString>

namespace Velmar {

// Cut at the first NUL as every other text.
CVelmarString::CVelmarString(const QString& text) : CVelmarString(text.toStdU16String()) {}

QString CVelmarString::ToQString() const {
  return QString::fromUtf8(ToNarrow());
}

}  // namespace Velmar
