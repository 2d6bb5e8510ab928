#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "skpreader/ByteReader.h"
#include "skpreader/Model.h"
#include "skpreader/Status.h"

namespace skp {

// The two text records every model starts with, and the container that the
// bytes after them announce.
struct FileHeader {
  std::string versionText;  // e.g. "{21.0.339}"
  int majorVersion = 0;     // 0 when the text has no number
  Container container = Container::kClassic;
  std::size_t bodyOffset = 0;  // the first byte after the version record
};

// Reads the header of a model file. kNotSketchUp when the bytes do not start
// with the "SketchUp Model" record; kCorrupt when a record is cut short.
Result<FileHeader> ReadFileHeader(std::span<const std::byte> bytes);

// Reads one length-prefixed UTF-16 text record (marker FF FE FF, then a u8,
// u16 or u32 length in code units). The length is checked against the bytes
// remaining before anything is allocated.
Result<std::u16string> ReadCString(ByteReader& reader);

}  // namespace skp
