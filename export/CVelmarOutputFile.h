#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace Velmar {

// An 8-bit text file written through one large buffer. Lines end with CR LF on every platform,
// numbers are formatted without the C library's locale, and the first write error is remembered
// so that the caller can report it when it closes the file.
class CVelmarOutputFile {
 public:
  CVelmarOutputFile();
  ~CVelmarOutputFile();
  CVelmarOutputFile(const CVelmarOutputFile&) = delete;
  CVelmarOutputFile& operator=(const CVelmarOutputFile&) = delete;

  // Creates the file or truncates an existing one. A file still open is closed first (its errors
  // are dropped). Returns false when the file cannot be opened.
  bool Open(const std::string& path);
  bool IsOpen() const { return m_file != nullptr; }
  // Collects the text in memory instead, for a stretch of a file formatted apart from it: the
  // file's WritePart then writes it in its place. Precision, number cache and the buffer grown
  // for earlier stretches stay.
  void OpenInMemory();
  // Writes everything part collected since its OpenInMemory or last WritePart, and empties it.
  void WritePart(CVelmarOutputFile& part);

  void Write(std::string_view text) {
    if (text.size() > m_capacity - m_used && !MakeRoom(text.size())) {
      WriteThrough(text);
      return;
    }
    std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
    m_used += text.size();
  }
  void Write(char c) {
    if (m_used == m_capacity) {
      MakeRoom(1);
    }
    m_buffer[m_used++] = c;
  }
  void EndLine() { Write(std::string_view("\r\n", 2)); }
  // The "%g" form with at least three exponent digits, e.g. 0.7, 1.23457e+006, 1e-005.
  void WriteReal(double value);
  // The significant digits of WriteReal: 6 unless set (1 to 17; others are clamped).
  void SetPrecision(int digits);
  // Unsigned decimal, no sign, no padding.
  void WriteIndex(std::uint64_t value);

  // Writing straight into the buffer, for loops that write many numbers per line: Reserve gives
  // room for size bytes (at most kDirectRoom), the Append functions each write one item at out
  // and return the end of what they wrote, and Commit takes everything up to end. An Append may
  // scribble up to kAppendSlack bytes beyond the end it returns (within the room asked for).
  static constexpr std::size_t kDirectRoom = std::size_t{1} << 16;
  // Room an AppendReal or AppendIndex needs, scribbling included.
  static constexpr std::size_t kAppendRoom = 32;
  char* Reserve(std::size_t size) {
    if (size > m_capacity - m_used) {
      MakeRoom(size);
    }
    return m_buffer.get() + m_used;
  }
  void Commit(const char* end) { m_used = static_cast<std::size_t>(end - m_buffer.get()); }
  // WriteReal's text.
  char* AppendReal(char* out, double value);
  // WriteIndex's text.
  static char* AppendIndex(char* out, std::uint64_t value) {
    if (value >= kWordIndexLimit) [[unlikely]] {
      return std::to_chars(out, out + kAppendRoom, value).ptr;
    }
    const IndexText text = FormatIndex(static_cast<std::uint32_t>(value));
    std::memcpy(out, &text.digits, sizeof text.digits);
    return out + text.length;
  }
  // "n/n/n ": one index thrice, the corner of a face whose tables are numbered alike.
  static char* AppendCornerIndex(char* out, std::uint64_t value) {
    if (value >= kWordIndexLimit / 10) [[unlikely]] {
      out = AppendIndex(out, value);
      for (int copy = 0; copy < 2; ++copy) {
        *out = '/';
        out = AppendIndex(out + 1, value);
      }
      *out = ' ';
      return out + 1;
    }
    // At most seven digits: each word carries its separator in its eighth byte.
    const IndexText text = FormatIndex(static_cast<std::uint32_t>(value));
    const unsigned shift = 8 * text.length;
    const std::uint64_t slashed = text.digits | (std::uint64_t{'/'} << shift);
    const std::uint64_t spaced = text.digits | (std::uint64_t{' '} << shift);
    std::memcpy(out, &slashed, sizeof slashed);
    std::memcpy(out + text.length + 1, &slashed, sizeof slashed);
    std::memcpy(out + 2 * (text.length + 1), &spaced, sizeof spaced);
    return out + 3 * (text.length + 1);
  }

  // Hands the buffered text to the system. Returns false once any write has failed.
  bool Flush();
  // Flushes and closes. Returns false when any write since Open failed, or the close did;
  // true when no file was open.
  bool Close();

  bool HasFailed() const { return m_failed; }
  // The system's reason for the first failure, empty when nothing failed.
  std::string GetErrorText() const;

 private:
  // Indices below this are formatted eight digits at a time.
  static constexpr std::uint64_t kWordIndexLimit = 100'000'000;
  // The decimal digits of an index, the first in the lowest byte, and how many there are.
  struct IndexText {
    std::uint64_t digits;
    unsigned length;
  };
  // value < kWordIndexLimit. All eight digits are found at once, four in each half of a word,
  // then two in each quarter, then one in each byte (the divisions by 100 and 10 as
  // multiplications exact in these ranges); the leading zeros are shifted out. Bytes beyond the
  // length are zero.
  static IndexText FormatIndex(std::uint32_t value) {
    const std::uint64_t high = value / 10000;
    const std::uint64_t quads =
        high | (std::uint64_t{value - 10000 * static_cast<std::uint32_t>(high)} << 32);
    const std::uint64_t hundreds = ((quads * 5243) >> 19) & 0x0000007F'0000007Fu;
    const std::uint64_t pairs = hundreds | ((quads - 100 * hundreds) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F'000F000Fu;
    const std::uint64_t digits = tens | ((pairs - 10 * tens) << 8);
    // One digit for 0 too.
    const unsigned length = 1 + (value >= 10) + (value >= 100) + (value >= 1000) +
                            (value >= 10000) + (value >= 100000) + (value >= 1000000) +
                            (value >= 10000000);
    return {(digits | 0x30303030'30303030u) >> (64 - 8 * length), length};
  }

  static constexpr std::size_t kCapacity = std::size_t{1} << 18;
  // Room that every number form fits in.
  static constexpr std::size_t kNumberRoom = kAppendRoom;
  static_assert(kDirectRoom <= kCapacity);

  // Room for size more bytes after m_used: a file hands its text to the system, a memory file
  // grows. Returns false when a file's buffer cannot hold size bytes even empty.
  bool MakeRoom(std::size_t size);
  // A file hands its text to the system; a memory file keeps it.
  void Drain();
  void WriteThrough(std::string_view text);
  void Fail();

  // Recently formatted numbers by their bits: a model's coordinates, normals and texture
  // coordinates repeat a few values many times over, and copying the text is several times
  // cheaper than formatting it again. Direct-mapped; a slot of length zero is empty. Zero bytes
  // make empty slots, so the cache comes zeroed from the system and a small file touches few of
  // its pages.
  struct FormattedNumber {
    std::uint64_t bits;
    char text[23];
    std::uint8_t length;
  };
  struct FreeDeleter {
    void operator()(FormattedNumber* numbers) const { std::free(numbers); }
  };
  static constexpr int kFormattedNumberBits = 12;

  std::FILE* m_file = nullptr;
  bool m_isInMemory = false;
  // In memory the buffer grows to hold all the text collected, so that it reaches the file in
  // one write.
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_capacity = kCapacity;
  std::unique_ptr<FormattedNumber[], FreeDeleter> m_formattedNumbers;  // made on the first number
  std::size_t m_used = 0;
  int m_precision = 6;
  bool m_failed = false;
  int m_errorNumber = 0;
};

}  // namespace Velmar
