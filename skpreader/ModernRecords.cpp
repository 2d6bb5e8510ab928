#include "skpreader/ModernParserInternals.h"

namespace skp::modern {

std::string Hex(std::uint16_t tag) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x0000";
  for (int i = 0; i < 4; ++i) {
    text[static_cast<std::size_t>(5 - i)] = kDigits[(tag >> (4 * i)) & 0xF];
  }
  return text;
}

void Parser::Warn(std::string message) {
  if (m_model.warnings.size() < kMaxWarnings) {
    m_model.warnings.push_back(std::move(message));
  } else {
    ++m_droppedWarnings;
  }
}

void Parser::WarnOverrun(std::uint16_t tag, std::uint64_t offset, std::size_t length,
                         std::size_t remaining) {
  Warn("record " + Hex(tag) + " at offset " + std::to_string(offset) + " claims " +
       std::to_string(length) + " bytes but only " + std::to_string(remaining) +
       " remain in its container; the rest of the container is skipped");
}

Status Parser::BadId(const ByteReader& payload) {
  return payload.Error("an id of " + std::to_string(payload.GetRemaining()) +
                       " bytes (1 to 8 expected)");
}

Status Parser::Require(const ByteReader& reader, std::size_t count) {
  if (m_source == nullptr) {
    return Status::Ok();
  }
  const std::size_t end =
      static_cast<std::size_t>(reader.GetOffset()) + std::min(count, reader.GetRemaining());
  return m_source->FillTo(end);
}

std::string ReadText(ByteReader& payload) {
  const std::span<const std::byte> bytes = payload.PeekRemaining();
  return SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Parser::Release(std::uint64_t begin, std::uint64_t end) {
  if (m_source != nullptr && begin < end) {
    m_source->Release(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
  }
}

}  // namespace skp::modern
