#include "skpreader/EntryInflater.h"

#include "skpreader/LargeBlock.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace skp {

void InflateStateDeleter::operator()(inflate_state* state) const noexcept {
  delete state;
}

EntryInflater::~EntryInflater() = default;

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
    ReleaseConsumed(stored.data() + read);
  } else if (std::string error = Inflate(out, count); !error.empty()) {
    return error;
  } else {
    ReleaseConsumed(reinterpret_cast<const std::byte*>(stream->next_in));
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

void EntryInflater::ReleaseConsumed(const std::byte* consumed) {
  if (releasableBegin == nullptr) {
    return;
  }
  // The inflater reads its input forward only: everything before the large
  // page holding the next byte to read is done with.
  const auto begin = reinterpret_cast<std::uintptr_t>(releasableBegin);
  const auto end = reinterpret_cast<std::uintptr_t>(releasableEnd);
  const std::uintptr_t from =
      releasedEnd == nullptr ? begin : reinterpret_cast<std::uintptr_t>(releasedEnd);
  const std::uintptr_t done =
      std::min(reinterpret_cast<std::uintptr_t>(consumed) / kLargePageSize * kLargePageSize, end);
  constexpr std::uintptr_t kStep = 2 * kLargePageSize;
  if (done > from && (done - from >= kStep || done == end)) {
    ReleaseLargePages(releasableBegin + (from - begin), releasableBegin + (done - begin));
    releasedEnd = releasableBegin + (done - begin);
  }
}

std::string EntryInflater::Inflate(std::byte* out, std::size_t count) {
  if (!isStarted) {
    stream.reset(new inflate_state);
    isal_inflate_init(stream.get());
    stream->crc_flag = ISAL_DEFLATE;
    isStarted = true;
  }
  // The state counts in 32 bits: feed and drain in pieces of at most 1 GiB.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t written = 0;
  while (written < count) {
    if (hasEnded) {
      return "it inflates to fewer bytes than its directory entry states";
    }
    if (stream->avail_in == 0 && read < stored.size()) {
      const std::size_t piece = std::min(kPiece, stored.size() - read);
      stream->next_in =
          reinterpret_cast<std::uint8_t*>(const_cast<std::byte*>(stored.data() + read));
      stream->avail_in = static_cast<std::uint32_t>(piece);
      read += piece;
    }
    const std::size_t piece = std::min(kPiece, count - written);
    stream->next_out = reinterpret_cast<std::uint8_t*>(out + written);
    stream->avail_out = static_cast<std::uint32_t>(piece);
    const int result = isal_inflate(stream.get());
    const std::size_t made = piece - stream->avail_out;
    written += made;
    if (result < 0) {
      switch (result) {
        case ISAL_INVALID_BLOCK:
          return "its compressed data holds an invalid block";
        case ISAL_INVALID_SYMBOL:
          return "its compressed data holds an invalid code";
        case ISAL_INVALID_LOOKBACK:
          return "its compressed data refers back beyond its start";
        default:
          return "its compressed data is invalid";
      }
    }
    if (stream->block_state == ISAL_BLOCK_FINISH) {
      hasEnded = true;
    } else if (made == 0 && stream->avail_in == 0 && read == stored.size()) {
      return "its compressed data ends early";
    }
  }
  return {};
}

}  // namespace skp
