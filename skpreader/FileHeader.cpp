/*
 * Recognises a SketchUp model by its two leading UTF-16 text records and locates its body.
 * ReadFileHeader calls ReadCString for the title and then the version, takes a major version
 * number from the version text, and peeks at the next three bytes to pick the container.
 */
#include "skpreader/FileHeader.h"

#include "skpreader/Text.h"

namespace skp {

Result<std::u16string> ReadCString(ByteReader& reader) {
  const std::size_t start = reader.GetPosition();
  auto marker = reader.ReadBytes(3);
  SKP_RETURN_IF_ERROR(marker);
  // On a wrong marker the reader goes back to the record's start, leaving those bytes unconsumed.
  if ((*marker)[0] != std::byte{0xFF} || (*marker)[1] != std::byte{0xFE} ||
      (*marker)[2] != std::byte{0xFF}) {
    (void)reader.Seek(start);
    return reader.Error("expected a text record (FF FE FF)");
  }
  // The length escalates: u8 below 0xFF, else FF + u16, else FF FF FF + u32.
  std::uint64_t length = 0;
  auto shortLength = reader.ReadU8();
  SKP_RETURN_IF_ERROR(shortLength);
  length = *shortLength;
  // Example: a u8 of 0xFF followed by a u16 of 300 gives 300; a u16 of 0xFFFF defers to the u32
  // that follows it.
  if (length == 0xFF) {
    auto mediumLength = reader.ReadU16();
    SKP_RETURN_IF_ERROR(mediumLength);
    length = *mediumLength;
    if (length == 0xFFFF) {
      auto longLength = reader.ReadU32();
      SKP_RETURN_IF_ERROR(longLength);
      length = *longLength;
    }
  }
  // Each code unit takes two bytes, so rejecting a length above half the remaining bytes keeps a
  // damaged u32 length from allocating.
  if (length > reader.GetRemaining() / 2) {
    const std::uint64_t offset = reader.GetOffset();
    (void)reader.Seek(start);
    return Corrupt("text record of " + std::to_string(length) + " characters exceeds the " +
                       std::to_string(reader.GetRemaining()) + " bytes left",
                   offset);
  }
  std::u16string text;
  text.resize(static_cast<std::size_t>(length));
  for (char16_t& unit : text) {
    // The check above leaves enough bytes for every unit, so each read succeeds.
    unit = static_cast<char16_t>(*reader.ReadU16());
  }
  return text;
}

Result<FileHeader> ReadFileHeader(std::span<const std::byte> bytes) {
  ByteReader reader(bytes);
  auto title = ReadCString(reader);
  // Any failure to read the title, like a readable but different title, is reported as not
  // SketchUp at offset 0, never as corruption.
  if (!title.IsOk() || *title != u"SketchUp Model") {
    return Status(StatusCode::kNotSketchUp,
                  "not a SketchUp model: the file does not start with "
                  "the \"SketchUp Model\" header",
                  0);
  }
  auto version = ReadCString(reader);
  if (!version.IsOk()) {
    return Corrupt("the version record is damaged: " + version.GetStatus().GetMessage(),
                   version.GetStatus().GetOffset());
  }
  FileHeader header;
  header.versionText = Utf16ToUtf8(*version);
  header.bodyOffset = reader.GetPosition();
  // "{21.0.339}": the major is the number between "{" and the first ".".
  std::size_t i = header.versionText.starts_with('{') ? 1 : 0;
  int major = 0;
  // Example: "{21.0.339}" skips the brace and yields 21. The cap stops the accumulation before int
  // could overflow.
  while (i < header.versionText.size() && header.versionText[i] >= '0' &&
         header.versionText[i] <= '9' && major < 100000) {
    major = major * 10 + (header.versionText[i] - '0');
    ++i;
  }
  header.majorVersion = major;
  // The bytes decide the container, never the version number: a 21.0 header
  // over a classic stream exists in the wild.
  if (reader.GetRemaining() < 3) {
    return Corrupt("the file ends right after its header", reader.GetOffset());
  }
  auto tag = reader.ReadBytes(3);
  const bool isModern = tag.IsOk() && (*tag)[0] == std::byte{'V'} && (*tag)[1] == std::byte{'F'} &&
                        (*tag)[2] == std::byte{'F'};
  // bodyOffset was taken before this peek, so it points at the three tag bytes, not past them.
  header.container = isModern ? Container::kModern : Container::kClassic;
  return header;
}

}  // namespace skp
