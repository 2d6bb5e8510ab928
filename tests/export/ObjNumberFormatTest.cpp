#include "export/ObjNumberFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace Velmar {
namespace {

// The C library's "%g" text with the exponent re-printed with at least three digits.
std::string Reference(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  std::string result(text);
  const std::size_t e = result.find('e');
  if (e != std::string::npos) {
    const int exponent = std::atoi(result.c_str() + e + 1);
    std::snprintf(text, sizeof text, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    result = result.substr(0, e + 1) + text;
  }
  return result;
}

std::string Formatted(double value) {
  std::string text;
  AppendObjNumber(text, value);
  return text;
}

TEST(ObjNumberFormatTest, ExamplesOfTheFileFormat) {
  struct Row {
    double value;
    const char* expected;
  };
  const Row rows[] = {
      {0.7, "0.7"},
      {1.0, "1"},
      {-0.5, "-0.5"},
      {123456.7, "123457"},
      {1234567.0, "1.23457e+006"},
      {0.00001, "1e-005"},
      {0.0001, "0.0001"},
      {0.0, "0"},
      {-0.0, "-0"},
      {999999.5, "1e+006"},
      // Every length of digits after the point, in both notations.
      {12.5, "12.5"},
      {-0.0125, "-0.0125"},
      {0.000123456, "0.000123456"},
      {125000.0, "125000"},
      {1.25e6, "1.25e+006"},
      {-1.23456e-5, "-1.23456e-005"},
      {3.5e-41, "3.5e-041"},
      {1e100, "1e+100"},
      {1e-300, "1e-300"},
      {DBL_MAX, "1.79769e+308"},
      {4.9406564584124654e-324, "4.94066e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(Formatted(row.value), row.expected);
  }
}

// Several million values: random bit patterns (every exponent, subnormals and NaN payloads),
// everyday coordinates, decimal ties that stress the rounding to six digits, and every power of
// ten with its neighbours.
std::vector<double> StressValues() {
  std::vector<double> values = {0.0,      -0.0,           DBL_MIN,  -DBL_MIN,
                                DBL_MAX,  DBL_TRUE_MIN,   999999.5, 9.999995e-5,
                                99999.95, 0.000099999995, 1e-5,     9.9999949999e-5};
  for (int p = -324; p <= 308; ++p) {
    const double power = std::strtod(("1e" + std::to_string(p)).c_str(), nullptr);
    for (const double v : {power, std::nextafter(power, 0.0), std::nextafter(power, DBL_MAX),
                           power * 0.9999995, power * 9.999995, power * 1.000005}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> coordinate(-10000.0, 10000.0);
  std::uniform_int_distribution<int> exponent(-330, 310);
  std::uniform_int_distribution<int> mantissa(1000000, 9999999);
  std::uniform_int_distribution<int> everydayExponent(-24, 30);
  std::uniform_int_distribution<int> binaryShift(0, 40);
  char text[64];
  for (int i = 0; i < 700'000; ++i) {
    std::uint64_t bits = random();
    double fromBits;
    std::memcpy(&fromBits, &bits, sizeof fromBits);
    values.push_back(fromBits);
    values.push_back(coordinate(random));
    // Seven digits ending in 5: the nearest double lies just above or below the tie.
    std::snprintf(text, sizeof text, "%d5e%d", mantissa(random) / 10, exponent(random));
    values.push_back(std::strtod(text, nullptr));
    std::snprintf(text, sizeof text, "%d5e%d", mantissa(random) / 10, everydayExponent(random));
    values.push_back(std::strtod(text, nullptr));
    // Exact binary ties: seven or more digits ending in 5 that a double holds exactly.
    values.push_back(std::ldexp(static_cast<double>(mantissa(random) | 1), -binaryShift(random)));
  }
  return values;
}

TEST(ObjNumberFormatTest, MatchesCLibraryOnMillionsOfValues) {
  const std::vector<double> values = StressValues();
  std::size_t mismatches = 0;
  for (const double value : values) {
    const std::string expected = Reference(value);
    const std::string actual = Formatted(value);
    if (actual != expected && ++mismatches <= 10) {
      ADD_FAILURE() << "value " << std::hexfloat << value << ": " << actual << " instead of "
                    << expected;
    }
  }
  EXPECT_EQ(mismatches, 0U) << "of " << values.size() << " values";
}

// The value found without the text is the one read back from it, bit for bit, at the default
// digits (where it is computed) and at others (where it is parsed).
TEST(ObjNumberFormatTest, AsWrittenIsTheTextReadBack) {
  const std::vector<double> values = StressValues();
  for (const int precision : {6, 9}) {
    SCOPED_TRACE(precision);
    std::size_t mismatches = 0;
    for (const double value : values) {
      if (std::isnan(value)) {
        EXPECT_TRUE(std::isnan(ObjNumberAsWritten(value, precision)));
        continue;
      }
      char text[kObjNumberBufferSize + 1];
      text[FormatObjNumber(value, std::span<char, kObjNumberBufferSize>(text, kObjNumberBufferSize),
                           precision)] = '\0';
      const double expected = std::strtod(text, nullptr);
      const double actual = ObjNumberAsWritten(value, precision);
      if (std::memcmp(&actual, &expected, sizeof actual) != 0 && ++mismatches <= 10) {
        ADD_FAILURE() << "value " << std::hexfloat << value << ": " << actual << " instead of "
                      << expected << " (" << text << ")";
      }
    }
    EXPECT_EQ(mismatches, 0U) << "of " << values.size() << " values";
  }
}

}  // namespace
}  // namespace Velmar
