#pragma once

#include "scene/CVelmarContext.h"
#include "scene/CVelmarStream.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Velmar::test {

// An in-memory binary stream for record tests: ints as 4 bytes, bools as 1, doubles as 8,
// strings as a length int and UTF-16 code units. FailAt(n) makes the n-th operation (0-based,
// counted over reads and writes) and every later one fail, so that each early return of a
// record can be reached.
class CMemoryStream : public CVelmarStream {
 public:
  bool WriteInt(std::int32_t value) override { return Put(&value, sizeof value); }
  bool WriteBool(bool value) override {
    const std::uint8_t byte = value ? 1 : 0;
    return Put(&byte, 1);
  }
  bool WriteDouble(double value) override { return Put(&value, sizeof value); }
  bool WriteString(CVelmarString value) override {
    const std::u16string& text = value.GetText();
    const auto length = static_cast<std::int32_t>(text.size());
    return Put(&length, sizeof length) && Append(text.data(), text.size() * sizeof(char16_t));
  }
  bool ReadInt(std::int32_t& value) override { return Take(&value, sizeof value); }
  bool ReadBool(bool& value) override {
    std::uint8_t byte = 0;
    if (!Take(&byte, 1)) {
      return false;
    }
    value = byte != 0;
    return true;
  }
  bool ReadDouble(double& value) override { return Take(&value, sizeof value); }
  bool ReadString(CVelmarString& value) override {
    std::int32_t length = 0;
    if (!Take(&length, sizeof length) || length < 0 ||
        static_cast<std::size_t>(length) * sizeof(char16_t) > m_bytes.size() - m_readPosition) {
      return false;
    }
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    std::memcpy(text.data(), m_bytes.data() + m_readPosition, text.size() * sizeof(char16_t));
    m_readPosition += text.size() * sizeof(char16_t);
    value = CVelmarString(text);
    return true;
  }
  bool ReadBytes(void* buffer, std::size_t count) override { return Take(buffer, count); }

  void FailAt(int operation) { m_failAt = operation; }
  int GetOperationCount() const { return m_operations; }
  std::size_t GetUnreadSize() const { return m_bytes.size() - m_readPosition; }
  // Starts reading from the beginning again, with the operation count reset and no failure.
  void Rewind() {
    m_readPosition = 0;
    m_operations = 0;
    m_failAt = -1;
  }
  void AppendRaw(std::size_t count, std::uint8_t value) {
    m_bytes.insert(m_bytes.end(), count, value);
  }

 private:
  bool Step() {
    const bool succeeds = m_failAt < 0 || m_operations < m_failAt;
    ++m_operations;
    return succeeds;
  }
  bool Put(const void* data, std::size_t size) { return Step() && Append(data, size); }
  bool Append(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    return true;
  }
  bool Take(void* data, std::size_t size) {
    if (!Step() || size > m_bytes.size() - m_readPosition) {
      return false;
    }
    std::memcpy(data, m_bytes.data() + m_readPosition, size);
    m_readPosition += size;
    return true;
  }

  std::vector<std::uint8_t> m_bytes;
  std::size_t m_readPosition = 0;
  int m_operations = 0;
  int m_failAt = -1;
};

// Writes the record of `make()`, then checks that a stream failing at any one of its operations
// makes both Write and Read of a fresh object report false, and that the full record reads back
// completely. `make` returns an object with Write and Read (a pointer-like value).
template <class Make>
void ExpectEveryStreamFailureReported(Make make) {
  CMemoryStream full;
  auto original = make();
  ASSERT_TRUE(original->Write(full));
  const int operations = full.GetOperationCount();
  ASSERT_GT(operations, 0);
  for (int failing = 0; failing < operations; ++failing) {
    SCOPED_TRACE("failing operation " + std::to_string(failing));
    CMemoryStream writeStream;
    writeStream.FailAt(failing);
    EXPECT_FALSE(original->Write(writeStream));
    full.Rewind();
    full.FailAt(failing);
    auto target = make();
    EXPECT_FALSE(target->Read(full));
  }
  full.Rewind();
  auto target = make();
  EXPECT_TRUE(target->Read(full));
  EXPECT_EQ(full.GetUnreadSize(), 0U);
}

// Sets the context's read version for one scope.
class ReadVersionScope {
 public:
  explicit ReadVersionScope(int version) : m_saved(CVelmarContext::Instance().GetReadVersion()) {
    CVelmarContext::Instance().SetReadVersion(version);
  }
  ~ReadVersionScope() { CVelmarContext::Instance().SetReadVersion(m_saved); }
  ReadVersionScope(const ReadVersionScope&) = delete;
  ReadVersionScope& operator=(const ReadVersionScope&) = delete;

 private:
  int m_saved;
};

}  // namespace Velmar::test
