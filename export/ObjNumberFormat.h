#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace Velmar {

// Room for the longest number FormatObjNumber writes ("-1.23457e-308" is 13 characters).
inline constexpr std::size_t kObjNumberBufferSize = 24;

// Writes value as the OBJ and MTL files carry real numbers: the C "%g" conversion with 6
// significant digits in the classic locale, with the exponent widened to at least three digits
// (1e-005, 1.23457e+006). Infinities and NaN come out as inf, -inf, nan and -nan. Returns the
// number of characters written; no terminating NUL is added.
std::size_t FormatObjNumber(double value, std::span<char, kObjNumberBufferSize> buffer);

// Appends FormatObjNumber's text to text.
void AppendObjNumber(std::string& text, double value);

}  // namespace Velmar
