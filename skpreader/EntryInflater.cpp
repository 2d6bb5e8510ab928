#include "skpreader/EntryInflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace skp {

EntryInflater::~EntryInflater() {
  if (isStarted) {
    inflateEnd(&stream);
  }
}

std::string EntryInflater::Produce(std::byte* out, std::size_t count) {
  // An empty entry's buffer may be null, which memcpy must not see.
  if (count == 0) {
    return {};
  }
  if (!isDeflated) {
    if (count > stored.size() - read) {
      return "its stored size differs from its size";
    }
    std::memcpy(out, stored.data() + read, count);
    read += count;
  } else if (std::string error = Inflate(out, count); !error.empty()) {
    return error;
  }
  // libdeflate's CRC-32 folds with carry-less multiplication where the processor has it:
  // zlib's took a third of the time of inflating model.dat.
  checksum = libdeflate_crc32(checksum, out, count);
  return {};
}

std::string EntryInflater::Finish() {
  if (isDeflated && !hasEnded) {
    std::byte extra{};
    std::string error = Inflate(&extra, 1);
    if (error.empty()) {
      return "it inflates beyond the size its directory entry states";
    }
    if (!hasEnded) {
      return error;
    }
  } else if (!isDeflated && read != stored.size()) {
    return "its stored size differs from its size";
  }
  if (checksum != expectedChecksum) {
    return "CRC error";
  }
  return {};
}

std::string EntryInflater::Inflate(std::byte* out, std::size_t count) {
  if (!isStarted) {
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
      return "cannot start inflating";
    }
    isStarted = true;
  }
  // zlib counts in 32 bits: feed and drain in pieces of at most 1 GiB.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t written = 0;
  while (written < count) {
    if (hasEnded) {
      return "it inflates to fewer bytes than its directory entry states";
    }
    if (stream.avail_in == 0 && read < stored.size()) {
      const std::size_t piece = std::min(kPiece, stored.size() - read);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stored.data() + read));
      stream.avail_in = static_cast<uInt>(piece);
      read += piece;
    }
    const std::size_t piece = std::min(kPiece, count - written);
    stream.next_out = reinterpret_cast<Bytef*>(out + written);
    stream.avail_out = static_cast<uInt>(piece);
    const int result = inflate(&stream, Z_NO_FLUSH);
    written += piece - stream.avail_out;
    if (result == Z_STREAM_END) {
      hasEnded = true;
    } else if (result == Z_BUF_ERROR && stream.avail_in == 0 && read == stored.size()) {
      return "its compressed data ends early";
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      return stream.msg != nullptr ? stream.msg : "its compressed data is invalid";
    }
  }
  return {};
}

}  // namespace skp
