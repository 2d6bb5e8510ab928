#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "skpreader/Status.h"

namespace skp {

// The unsigned integer of sizeof(T) bytes at bytes, stored little-endian.
template <typename T>
T LoadLittleEndian(const std::byte* bytes) {
  T value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // One load: the bytes are in the machine's order already.
    std::memcpy(&value, bytes, sizeof(T));
  } else {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      value = static_cast<T>(
          value |
          static_cast<T>(static_cast<T>(std::to_integer<std::uint8_t>(bytes[i])) << (8 * i)));
    }
  }
  return value;
}

// A bounds-checked little-endian cursor over bytes in memory. Every read
// compares the requested size with the bytes remaining, so no size from the
// file can make it read outside its span. Failed reads leave the position
// unchanged and return kCorrupt with the absolute file offset.
class ByteReader {
 public:
  // bytes: must outlive the reader. baseOffset: the file offset of bytes[0],
  // used only in error messages.
  explicit ByteReader(std::span<const std::byte> bytes, std::uint64_t baseOffset = 0)
      : m_bytes(bytes), m_baseOffset(baseOffset) {}

  std::size_t GetPosition() const { return m_position; }
  std::size_t GetRemaining() const { return m_bytes.size() - m_position; }
  std::size_t GetSize() const { return m_bytes.size(); }
  bool IsAtEnd() const { return m_position == m_bytes.size(); }
  // The file offset of the next byte.
  std::uint64_t GetOffset() const { return m_baseOffset + m_position; }

  Result<std::uint8_t> ReadU8() { return ReadFixed<std::uint8_t>(); }
  Result<std::uint16_t> ReadU16() { return ReadFixed<std::uint16_t>(); }
  Result<std::uint32_t> ReadU32() { return ReadFixed<std::uint32_t>(); }
  Result<std::uint64_t> ReadU64() { return ReadFixed<std::uint64_t>(); }
  Result<std::int32_t> ReadI32();
  Result<double> ReadF64() {
    if (sizeof(double) > GetRemaining()) {
      return NeedBytes(sizeof(double));
    }
    return std::bit_cast<double>(LoadLittleEndian(sizeof(double)));
  }
  // An unsigned integer of width bytes (1 to 8).
  Result<std::uint64_t> ReadUnsigned(std::size_t width) {
    if (width < 1 || width > 8) {
      return BadWidth(width);
    }
    if (width > GetRemaining()) {
      return NeedBytes(width);
    }
    return LoadLittleEndian(width);
  }
  // A view of the next count bytes; valid as long as the reader's bytes.
  Result<std::span<const std::byte>> ReadBytes(std::size_t count);
  // A reader over the next count bytes, which this reader skips. Inline:
  // it runs for every record.
  Result<ByteReader> ReadSubReader(std::size_t count) {
    if (count > GetRemaining()) {
      return NeedBytes(count);
    }
    ByteReader sub(m_bytes.subspan(m_position, count), GetOffset());
    m_position += count;
    return sub;
  }
  Status Skip(std::size_t count);
  // Moves to position (0 to GetSize()).
  Status Seek(std::size_t position);
  // The remaining bytes, without moving.
  std::span<const std::byte> PeekRemaining() const { return m_bytes.subspan(m_position); }
  // The value ahead bytes on from the position, without moving; nullopt
  // when the bytes end before it.
  std::optional<std::uint16_t> PeekU16(std::size_t ahead = 0) const {
    return PeekFixed<std::uint16_t>(ahead);
  }
  std::optional<std::uint32_t> PeekU32(std::size_t ahead = 0) const {
    return PeekFixed<std::uint32_t>(ahead);
  }
  std::optional<double> PeekF64(std::size_t ahead = 0) const {
    auto bits = PeekFixed<std::uint64_t>(ahead);
    return bits.has_value() ? std::optional<double>(std::bit_cast<double>(*bits)) : std::nullopt;
  }
  // Whether pattern stands ahead bytes on from the position.
  bool IsAhead(std::span<const std::byte> pattern, std::size_t ahead = 0) const {
    return ahead <= GetRemaining() && pattern.size() <= GetRemaining() - ahead &&
           std::memcmp(m_bytes.data() + m_position + ahead, pattern.data(), pattern.size()) == 0;
  }

  // A kCorrupt status at the current offset, for callers that find the
  // bytes well-formed but wrong.
  Status Error(const std::string& message) const;

 private:
  Status NeedBytes(std::size_t count) const;
  Status BadWidth(std::size_t width) const;
  // The next width bytes (at most 8, all present) as a little-endian
  // integer; moves past them.
  std::uint64_t LoadLittleEndian(std::size_t width) {
    const std::byte* bytes = m_bytes.data() + m_position;
    m_position += width;
    // Ids, the most read of these, are one, two or four bytes wide.
    switch (width) {
      case 1:
        return std::to_integer<std::uint8_t>(bytes[0]);
      case 2:
        return skp::LoadLittleEndian<std::uint16_t>(bytes);
      case 4:
        return skp::LoadLittleEndian<std::uint32_t>(bytes);
      case 8:
        return skp::LoadLittleEndian<std::uint64_t>(bytes);
      default: {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
          value |= static_cast<std::uint64_t>(std::to_integer<std::uint8_t>(bytes[i])) << (8 * i);
        }
        return value;
      }
    }
  }

  template <typename T>
  std::optional<T> PeekFixed(std::size_t ahead) const {
    if (ahead > GetRemaining() || sizeof(T) > GetRemaining() - ahead) {
      return std::nullopt;
    }
    return skp::LoadLittleEndian<T>(m_bytes.data() + m_position + ahead);
  }

  // The hot path of the fixed-size reads: one comparison with the bytes
  // remaining, then a little-endian load.
  template <typename T>
  Result<T> ReadFixed() {
    if (sizeof(T) > GetRemaining()) {
      return NeedBytes(sizeof(T));
    }
    const T value = skp::LoadLittleEndian<T>(m_bytes.data() + m_position);
    m_position += sizeof(T);
    return value;
  }

  std::span<const std::byte> m_bytes;
  std::uint64_t m_baseOffset = 0;
  std::size_t m_position = 0;
};

}  // namespace skp
