#include "export/CVelmarOutputFile.h"

#include "export/ObjNumberFormat.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace Velmar {

// Not zero-filled: only the bytes before m_used are ever read, and a small file then never
// touches most of the buffer's pages.
CVelmarOutputFile::CVelmarOutputFile()
    : m_buffer(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

CVelmarOutputFile::~CVelmarOutputFile() {
  Close();
}

void CVelmarOutputFile::OpenInMemory() {
  Close();
  m_failed = false;
  m_errorNumber = 0;
  m_used = 0;
  m_isInMemory = true;
}

// Parts up to this size are copied into the buffer; a write of their own would cost more.
constexpr std::size_t kCopiedPart = std::size_t{1} << 14;

void CVelmarOutputFile::WritePart(CVelmarOutputFile& part) {
  const std::string_view text(part.m_buffer.get(), part.m_used);
  // Small parts join the buffer; large ones go to the system as they are, without a copy.
  if (text.size() <= kCopiedPart && text.size() <= m_capacity - m_used) {
    std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
    m_used += text.size();
  } else {
    Drain();
    WriteThrough(text);
  }
  part.m_used = 0;
}

bool CVelmarOutputFile::Open(const std::string& path) {
  Close();
  m_isInMemory = false;
  m_failed = false;
  m_errorNumber = 0;
  m_used = 0;
  // Binary mode: the CR LF line ends are written explicitly, so the bytes are the same on every
  // platform.
  m_file = std::fopen(path.c_str(), "wb");
  if (m_file == nullptr) {
    return false;
  }
  // Our own buffer is the only one; a second copy in the C library would cost a memcpy per byte.
  std::setvbuf(m_file, nullptr, _IONBF, 0);
  return true;
}

void CVelmarOutputFile::WriteReal(double value) {
  Commit(AppendReal(Reserve(kNumberRoom), value));
}

char* CVelmarOutputFile::AppendReal(char* out, double value) {
  if (m_formattedNumbers == nullptr) [[unlikely]] {
    m_formattedNumbers.reset(static_cast<FormattedNumber*>(
        std::calloc(std::size_t{1} << kFormattedNumberBits, sizeof(FormattedNumber))));
    if (m_formattedNumbers == nullptr) {
      throw std::bad_alloc();
    }
  }
  const auto bits = std::bit_cast<std::uint64_t>(value);
  FormattedNumber& slot =
      m_formattedNumbers[(bits * 0x9E3779B97F4A7C15u) >> (64 - kFormattedNumberBits)];
  if (slot.bits == bits && slot.length != 0) {
    // A fixed-size copy: the room reserved covers it, and only length bytes count.
    static_assert(sizeof(slot.text) <= kAppendRoom);
    std::memcpy(out, slot.text, sizeof(slot.text));
    return out + slot.length;
  }
  static_assert(kObjNumberBufferSize <= kAppendRoom);
  const std::size_t length = FormatObjNumber(
      value, std::span<char, kObjNumberBufferSize>(out, kObjNumberBufferSize), m_precision);
  if (length <= sizeof(slot.text)) {
    slot.bits = bits;
    std::memcpy(slot.text, out, length);
    slot.length = static_cast<std::uint8_t>(length);
  }
  return out + length;
}

void CVelmarOutputFile::SetPrecision(int digits) {
  const int precision = std::clamp(digits, 1, kObjMaxPrecision);
  if (precision != m_precision) {
    // The cached texts have the old number of digits.
    m_formattedNumbers.reset();
    m_precision = precision;
  }
}

void CVelmarOutputFile::WriteIndex(std::uint64_t value) {
  Commit(AppendIndex(Reserve(kNumberRoom), value));
}

void CVelmarOutputFile::Fail() {
  if (!m_failed) {
    m_failed = true;
    m_errorNumber = errno != 0 ? errno : EIO;
  }
}

void CVelmarOutputFile::WriteThrough(std::string_view text) {
  if (m_file == nullptr || m_failed) {
    Fail();
    return;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) {
    Fail();
  }
}

bool CVelmarOutputFile::MakeRoom(std::size_t size) {
  if (!m_isInMemory) {
    Drain();
    return size <= m_capacity;
  }
  std::size_t capacity = m_capacity;
  while (size > capacity - m_used) {
    if (capacity > std::numeric_limits<std::size_t>::max() / 2) {
      throw std::bad_alloc();
    }
    capacity *= 2;
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(buffer.get(), m_buffer.get(), m_used);
  m_buffer = std::move(buffer);
  m_capacity = capacity;
  return true;
}

void CVelmarOutputFile::Drain() {
  if (m_used == 0 || m_isInMemory) {
    return;
  }
  // After a failure the rest of the output is dropped: the file is incomplete either way and the
  // caller learns it from Close.
  if (m_file != nullptr && !m_failed) {
    errno = 0;
    if (std::fwrite(m_buffer.get(), 1, m_used, m_file) != m_used) {
      Fail();
    }
  } else {
    Fail();
  }
  m_used = 0;
}

bool CVelmarOutputFile::Flush() {
  Drain();
  if (m_file != nullptr && !m_failed) {
    errno = 0;
    if (std::fflush(m_file) != 0) {
      Fail();
    }
  }
  return !m_failed;
}

bool CVelmarOutputFile::Close() {
  if (m_file == nullptr) {
    m_used = 0;
    return !m_failed;
  }
  Flush();
  errno = 0;
  if (std::fclose(m_file) != 0) {
    Fail();
  }
  m_file = nullptr;
  return !m_failed;
}

std::string CVelmarOutputFile::GetErrorText() const {
  if (!m_failed) {
    return {};
  }
  return std::generic_category().message(m_errorNumber);
}

}  // namespace Velmar
