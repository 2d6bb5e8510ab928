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
  // file's WritePart then writes it in its place. Precision and number cache stay.
  void OpenInMemory();
  // Writes everything part collected since its OpenInMemory or last WritePart, and empties it.
  void WritePart(CVelmarOutputFile& part);

  void Write(std::string_view text) {
    if (text.size() > kCapacity - m_used) {
      Drain();
      if (text.size() > kCapacity) {
        WriteThrough(text);
        return;
      }
    }
    std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
    m_used += text.size();
  }
  void Write(char c) {
    if (m_used == kCapacity) {
      Drain();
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
    if (size > kCapacity - m_used) {
      Drain();
    }
    return m_buffer.get() + m_used;
  }
  void Commit(const char* end) { m_used = static_cast<std::size_t>(end - m_buffer.get()); }
  // WriteReal's text.
  char* AppendReal(char* out, double value);
  // WriteIndex's text.
  static char* AppendIndex(char* out, std::uint64_t value) {
    return std::to_chars(out, out + kAppendRoom, value).ptr;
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
  static constexpr std::size_t kCapacity = std::size_t{1} << 18;
  // Room that every number form fits in.
  static constexpr std::size_t kNumberRoom = kAppendRoom;
  static_assert(kDirectRoom <= kCapacity);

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
  // In memory: what did not fit in the buffer, in order before it.
  std::string m_spilled;
  std::unique_ptr<char[]> m_buffer;
  std::unique_ptr<FormattedNumber[], FreeDeleter> m_formattedNumbers;  // made on the first number
  std::size_t m_used = 0;
  int m_precision = 6;
  bool m_failed = false;
  int m_errorNumber = 0;
};

}  // namespace Velmar
