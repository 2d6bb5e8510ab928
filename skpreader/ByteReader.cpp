#include "skpreader/ByteReader.h"

#include <bit>
#include <cstring>

namespace skp {

Status ByteReader::NeedBytes(std::size_t count) const {
  if (count > GetRemaining()) {
    return Corrupt("unexpected end of data: " + std::to_string(count) + " bytes needed, " +
                       std::to_string(GetRemaining()) + " remain",
                   GetOffset());
  }
  return Status::Ok();
}

Status ByteReader::Error(const std::string& message) const {
  return Corrupt(message, GetOffset());
}

Status ByteReader::BadWidth(std::size_t width) const {
  return Error("integer width " + std::to_string(width) + " outside 1 to 8");
}

Result<std::int32_t> ByteReader::ReadI32() {
  auto value = ReadU32();
  SKP_RETURN_IF_ERROR(value);
  return std::bit_cast<std::int32_t>(*value);
}

// The reads below run for every record: the status is built only on failure.
Result<std::span<const std::byte>> ByteReader::ReadBytes(std::size_t count) {
  if (count > GetRemaining()) {
    return NeedBytes(count);
  }
  std::span<const std::byte> view = m_bytes.subspan(m_position, count);
  m_position += count;
  return view;
}

Status ByteReader::Skip(std::size_t count) {
  if (count > GetRemaining()) {
    return NeedBytes(count);
  }
  m_position += count;
  return Status::Ok();
}

Status ByteReader::Seek(std::size_t position) {
  if (position > m_bytes.size()) {
    return Error("seek to " + std::to_string(position) + " beyond " +
                 std::to_string(m_bytes.size()) + " bytes");
  }
  m_position = position;
  return Status::Ok();
}

}  // namespace skp
