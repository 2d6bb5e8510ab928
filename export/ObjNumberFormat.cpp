#include "export/ObjNumberFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace Velmar {

namespace {

constexpr int kPrecision = kObjDefaultPrecision;
constexpr std::size_t kMinimumExponentDigits = 3;

// Powers of ten up to 1e22 are exact doubles, so scaling by one of them rounds only once.
constexpr int kLargestExactPower = 22;
constexpr std::array<double, kLargestExactPower + 1> kExactPowers = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The fast path handles decimal exponents whose scaling to six digits needs at most two exact
// powers. Such tiny values are common: a quarter turn leaves components like 6e-17.
constexpr int kFastLowestExponent = kPrecision - 1 - 2 * kLargestExactPower;
constexpr int kFastHighestExponent = kPrecision - 1 + 2 * kLargestExactPower;
// Scaled values lie below 2^20, where one rounding errs by at most 2^-33 and two by at most
// 2^-32 (about 2.3e-10). A fraction this far from one half is rounded the same way as the exact
// value would be.
constexpr double kTieMargin = 1e-9;

std::size_t WriteLiteral(const char* literal, char* out) {
  const std::size_t length = std::strlen(literal);
  std::memcpy(out, literal, length);
  return length;
}

// Decimal exponent of a positive finite value, possibly one too small or too large; the caller
// corrects it from the scaled value.
int EstimateExponent(double magnitude) {
  // frexp's exponent, read from the bits for the usual normal number.
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  int binaryExponent = biased - 1022;
  if (biased == 0) {
    std::frexp(magnitude, &binaryExponent);
  }
  // log10(2) ~ 0.30103; floor division keeps the estimate within one of the true exponent.
  const int estimate = (binaryExponent - 1) * 78913;
  return estimate >= 0 ? estimate >> 18 : -((-estimate + (1 << 18) - 1) >> 18);
}

// magnitude * 10^(5 - exponent), rounded once, or twice when the power is beyond the exact
// ones. exponent must be within the fast range.
double ScaleToSixDigits(double magnitude, int exponent) {
  int shift = kPrecision - 1 - exponent;
  if (shift > kLargestExactPower) {
    magnitude *= kExactPowers[kLargestExactPower];
    shift -= kLargestExactPower;
  } else if (shift < -kLargestExactPower) {
    magnitude /= kExactPowers[kLargestExactPower];
    shift += kLargestExactPower;
  }
  return shift >= 0 ? magnitude * kExactPowers[static_cast<std::size_t>(shift)]
                    : magnitude / kExactPowers[static_cast<std::size_t>(-shift)];
}

// "00" to "99", two characters each.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes six significant digits (100000 to 999999) with decimal exponent exponent in "%g"
// style: fixed notation for exponents -4 to 5, else mantissa and exponent; trailing zeros and a
// bare decimal point removed. Parts are copied eight bytes at a time and the end is set by the
// length, so out must have room for 8 bytes beyond the longest text (it has: the buffer holds
// 24, the text at most 13).
std::size_t WriteDigits(std::uint32_t sixDigits, int exponent, char* out) {
  // The digits, and zeros for the copies that read past them.
  char digits[16] = {};
  const std::uint32_t high = sixDigits / 10000;
  const std::uint32_t low = sixDigits % 10000;
  std::memcpy(digits, &kDigitPairs[2 * high], 2);
  std::memcpy(digits + 2, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(digits + 4, &kDigitPairs[2 * (low % 100)], 2);
  int significant = kPrecision;
  while (significant > 1 && digits[significant - 1] == '0') {
    --significant;
  }
  char* p = out;
  if (exponent >= -4 && exponent < kPrecision) {
    if (exponent >= 0) {
      const int integerDigits = exponent + 1;
      std::memcpy(p, digits, 8);
      p += integerDigits;
      if (significant > integerDigits) {
        *p = '.';
        std::memcpy(p + 1, digits + integerDigits, 8);
        p += 1 + significant - integerDigits;
      }
    } else {
      // "0." and the zeros before the first digit.
      std::memcpy(p, "0.000000", 8);
      p += 2 - exponent - 1;
      std::memcpy(p, digits, 8);
      p += significant;
    }
    return static_cast<std::size_t>(p - out);
  }
  *p++ = digits[0];
  if (significant > 1) {
    *p = '.';
    std::memcpy(p + 1, digits + 1, 8);
    p += significant;
  }
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  const int absolute = std::abs(exponent);
  // The fast path's exponents have at most two digits.
  *p++ = '0';
  std::memcpy(p, &kDigitPairs[2 * static_cast<std::size_t>(absolute)], 2);
  return static_cast<std::size_t>(p + 2 - out);
}

// Whether the exact value of magnitude * 10^(5 - exponent), whose rounded product scaled lies
// within the tie margin of whole + 0.5, rounds up (1) or down (-1); 0 when it cannot be told
// here. With one exact power the product's rounding error is exact by a fused multiply-add, and
// the distance to the half is exact as the two are so close; an exact half goes to the even
// neighbour, as in printf.
int DecideNearTie(double magnitude, int exponent, double scaled, double whole) {
  const int shift = kPrecision - 1 - exponent;
  if (shift < 0 || shift > kLargestExactPower) {
    return 0;
  }
  const double power = kExactPowers[static_cast<std::size_t>(shift)];
  const double error = std::fma(magnitude, power, -scaled);
  const double distance = scaled - (whole + 0.5);
  if (distance > -error) {
    return 1;
  }
  if (distance < -error) {
    return -1;
  }
  return std::fmod(whole, 2.0) != 0.0 ? 1 : -1;
}

// The six significant digits (100000 to 999999) of magnitude, correctly rounded, and their
// decimal exponent, by one scaling in double. False when the value is outside the range of
// exact powers or its scaled fraction is too close to one half to decide; the exact conversion
// then takes over.
bool RoundFast(double magnitude, std::uint32_t& sixDigits, int& exponent) {
  exponent = EstimateExponent(magnitude);
  if (exponent < kFastLowestExponent + 1 || exponent > kFastHighestExponent - 1) {
    return false;
  }
  double scaled = ScaleToSixDigits(magnitude, exponent);
  if (scaled >= 1e6) {
    scaled = ScaleToSixDigits(magnitude, ++exponent);
  } else if (scaled < 1e5) {
    scaled = ScaleToSixDigits(magnitude, --exponent);
  }
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  bool roundsUp = fraction > 0.5;
  if (std::fabs(fraction - 0.5) <= kTieMargin) {
    const int decided = DecideNearTie(magnitude, exponent, scaled, whole);
    if (decided == 0) {
      return false;
    }
    roundsUp = decided > 0;
  }
  sixDigits = static_cast<std::uint32_t>(whole) + (roundsUp ? 1U : 0U);
  if (sixDigits >= 1000000U) {
    sixDigits /= 10;
    ++exponent;
  } else if (sixDigits < 100000U) {
    // Only a scaled value just below 1e5 after correction; let the exact path decide.
    return false;
  }
  return true;
}

std::size_t FormatFast(double magnitude, char* out) {
  std::uint32_t sixDigits = 0;
  int exponent = 0;
  if (!RoundFast(magnitude, sixDigits, exponent)) {
    return 0;
  }
  return WriteDigits(sixDigits, exponent, out);
}

std::size_t FormatExact(double value, char* out, std::size_t size, int precision) {
  // std::to_chars in general format with a precision gives printf's "%.*g" text in the C
  // locale, correctly rounded from the exact binary value.
  const std::to_chars_result result =
      std::to_chars(out, out + size, value, std::chars_format::general, precision);
  std::size_t length = static_cast<std::size_t>(result.ptr - out);
  const void* found = std::memchr(out, 'e', length);
  if (found == nullptr) {
    return length;
  }
  // "e+06" becomes "e+006": the exponent of these files has always had at least three digits,
  // and existing outputs must stay byte-identical.
  const std::size_t digitsStart =
      static_cast<std::size_t>(static_cast<const char*>(found) - out) + 2;
  const std::size_t digits = length - digitsStart;
  if (digits < kMinimumExponentDigits) {
    const std::size_t padding = kMinimumExponentDigits - digits;
    std::memmove(out + digitsStart + padding, out + digitsStart, digits);
    std::memset(out + digitsStart, '0', padding);
    length += padding;
  }
  return length;
}

}  // namespace

std::size_t FormatObjNumber(double value, std::span<char, kObjNumberBufferSize> buffer) {
  return FormatObjNumber(value, buffer, kPrecision);
}

std::size_t FormatObjNumber(double value, std::span<char, kObjNumberBufferSize> buffer,
                            int precision) {
  char* const out = buffer.data();
  // Non-finite values are spelt out here so that their text does not depend on the library.
  if (std::isnan(value)) {
    return WriteLiteral(std::signbit(value) ? "-nan" : "nan", out);
  }
  if (std::isinf(value)) {
    return WriteLiteral(value < 0 ? "-inf" : "inf", out);
  }
  if (value == 0.0) {
    return WriteLiteral(std::signbit(value) ? "-0" : "0", out);
  }
  if (precision != kPrecision) {
    return FormatExact(value, out, buffer.size(), std::clamp(precision, 1, kObjMaxPrecision));
  }
  std::size_t sign = 0;
  if (value < 0) {
    out[0] = '-';
    sign = 1;
  }
  const std::size_t length = FormatFast(std::fabs(value), out + sign);
  if (length != 0) {
    return sign + length;
  }
  return FormatExact(value, out, buffer.size(), kPrecision);
}

double ObjNumberAsWritten(double value, int precision) {
  if (precision == kPrecision && std::isfinite(value) && value != 0.0) {
    std::uint32_t sixDigits = 0;
    int exponent = 0;
    if (RoundFast(std::fabs(value), sixDigits, exponent)) {
      // The text is sixDigits * 10^(exponent - 5). With an exact power of ten that is one
      // multiplication or division of two exact doubles, rounded once to nearest: the double a
      // correctly rounding reader makes of the text.
      const int shift = exponent - (kPrecision - 1);
      if (shift >= -kLargestExactPower && shift <= kLargestExactPower) {
        const double digits = static_cast<double>(sixDigits);
        const double magnitude = shift >= 0
                                     ? digits * kExactPowers[static_cast<std::size_t>(shift)]
                                     : digits / kExactPowers[static_cast<std::size_t>(-shift)];
        return value < 0 ? -magnitude : magnitude;
      }
    }
  }
  char text[kObjNumberBufferSize];
  const std::size_t length =
      FormatObjNumber(value, std::span<char, kObjNumberBufferSize>(text), precision);
  double parsed = value;
  std::from_chars(text, text + length, parsed);
  return parsed;
}

void AppendObjNumber(std::string& text, double value) {
  char buffer[kObjNumberBufferSize];
  text.append(buffer, FormatObjNumber(value, buffer));
}

}  // namespace Velmar
