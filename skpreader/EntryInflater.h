#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct inflate_state;

namespace skp {

// Frees the library's inflate state, whose type this header leaves incomplete.
struct InflateStateDeleter {
  void operator()(inflate_state* state) const noexcept;
};

// An open entry: where its stored bytes are, how they are stored, and the
// inflate state (the storage acceleration library's, about twice as fast as
// zlib's) and checksum of what was read so far.
struct EntryInflater {
  std::span<const std::byte> stored;
  std::size_t read = 0;  // of stored
  bool isDeflated = false;
  bool isStarted = false;  // the inflate state is initialised
  bool hasEnded = false;   // the deflate stream reached its end
  std::uint32_t expectedChecksum = 0;
  std::uint32_t checksum = 0;
  // The whole large pages of stored that go back to the system once read
  // (see ZipArchive::ReleaseStoredBytes); none when both are null.
  const std::byte* releasableBegin = nullptr;
  const std::byte* releasableEnd = nullptr;
  const std::byte* releasedEnd = nullptr;  // released up to there
  std::unique_ptr<inflate_state, InflateStateDeleter> stream;

  EntryInflater() = default;
  EntryInflater(const EntryInflater&) = delete;
  EntryInflater& operator=(const EntryInflater&) = delete;
  ~EntryInflater();

  // Makes exactly count bytes into out; empty when done, else what went
  // wrong.
  std::string Produce(std::byte* out, std::size_t count);

  // After the last byte: the data must end there and match its checksum.
  std::string Finish();

 private:
  std::string Inflate(std::byte* out, std::size_t count);
  // Releases the releasable pages below consumed, a few megabytes at a time.
  void ReleaseConsumed(const std::byte* consumed);
};

}  // namespace skp
