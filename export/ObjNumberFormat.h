#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace Velmar {

// Room for the longest number FormatObjNumber writes ("-1.2345678901234567e-308", 17 digits,
// is 24 characters).
inline constexpr std::size_t kObjNumberBufferSize = 32;

// The significant digits of the plug-in's numbers, and the most that tell doubles apart.
inline constexpr int kObjDefaultPrecision = 6;
inline constexpr int kObjMaxPrecision = 17;

// Writes value as the OBJ and MTL files carry real numbers: the C "%g" conversion with 6
// significant digits in the classic locale, with the exponent widened to at least three digits
// (1e-005, 1.23457e+006). Infinities and NaN come out as inf, -inf, nan and -nan. Returns the
// number of characters written; no terminating NUL is added.
std::size_t FormatObjNumber(double value, std::span<char, kObjNumberBufferSize> buffer);
// The same with precision significant digits (1 to kObjMaxPrecision; others are clamped).
std::size_t FormatObjNumber(double value, std::span<char, kObjNumberBufferSize> buffer,
                            int precision);

// The double that a correctly rounding reader makes of FormatObjNumber's text for value with
// precision digits (infinities and NaN stay so), found without the text where it can be.
double ObjNumberAsWritten(double value, int precision);

// Appends FormatObjNumber's text to text.
void AppendObjNumber(std::string& text, double value);

}  // namespace Velmar
