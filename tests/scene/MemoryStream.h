#pragma once

#include "scene/CVelmarContext.h"
#include "scene/CVelmarStream.h"
#include "scene/CVelmarUuid.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmar::test {

// An in-memory binary stream for record tests: ints as 4 bytes, bools as 1, doubles as 8,
// strings as a length int and UTF-16 code units. FailAt(n) makes the n-th operation (0-based,
// counted over reads and writes) and every later one fail, so that each early return of a
// record can be reached.
class CMemoryStream : public CVelmarStream {
 public:
  // One written value, in the order written: its kind and its content.
  struct Value {
    enum class Kind { kInt, kBool, kDouble, kString };
    Value(std::int32_t value) : kind(Kind::kInt), number(value) {}   // NOLINT: table literals
    Value(bool value) : kind(Kind::kBool), number(value ? 1 : 0) {}  // NOLINT
    Value(double value) : kind(Kind::kDouble), real(value) {}        // NOLINT
    Value(std::u16string value) : kind(Kind::kString), text(std::move(value)) {}  // NOLINT
    bool operator==(const Value&) const = default;

    Kind kind;
    std::int32_t number = 0;
    double real = 0.0;
    std::u16string text;
  };

  bool WriteInt(std::int32_t value) override { return Put(&value, sizeof value, value); }
  bool WriteBool(bool value) override {
    const std::uint8_t byte = value ? 1 : 0;
    return Put(&byte, 1, value);
  }
  bool WriteDouble(double value) override { return Put(&value, sizeof value, value); }
  bool WriteString(CVelmarString value) override {
    const std::u16string& text = value.GetText();
    const auto length = static_cast<std::int32_t>(text.size());
    return Put(&length, sizeof length, text) && Append(text.data(), text.size() * sizeof(char16_t));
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
  std::unique_ptr<CVelmarStream> CreateMeasuringStream() const override {
    return std::make_unique<CMemoryStream>();
  }
  std::size_t GetWrittenSize() const override { return m_bytes.size(); }

  const std::vector<Value>& GetWrittenValues() const { return m_written; }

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
  bool Put(const void* data, std::size_t size, Value value) {
    if (!Step()) {
      return false;
    }
    m_written.push_back(std::move(value));
    return Append(data, size);
  }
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
  std::vector<Value> m_written;
  std::size_t m_readPosition = 0;
  int m_operations = 0;
  int m_failAt = -1;
};

// The record operations of one object, so that objects of any class go through the same checks.
struct Record {
  std::function<bool(CVelmarStream&)> write;
  std::function<bool(CVelmarStream&)> read;
};
using RecordFactory = std::function<Record()>;

// For an object owned elsewhere (entities belong to their document) or shared with the record.
template <class Pointer>
Record RecordOf(Pointer object) {
  return {[object](CVelmarStream& stream) { return object->Write(stream); },
          [object](CVelmarStream& stream) { return object->Read(stream); }};
}

// Writes `original()`, reads it into `fresh()` (all of it must be consumed), writes that again
// and compares the two value sequences. UUID texts must come back as their remapped UUIDs.
inline void ExpectRoundTrip(const RecordFactory& original, const RecordFactory& fresh) {
  CMemoryStream first;
  ASSERT_TRUE(original().write(first));
  const Record copy = fresh();
  ASSERT_TRUE(copy.read(first));
  EXPECT_EQ(first.GetUnreadSize(), 0U);
  CMemoryStream second;
  ASSERT_TRUE(copy.write(second));
  const auto& expected = first.GetWrittenValues();
  const auto& actual = second.GetWrittenValues();
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    const CMemoryStream::Value& value = expected[i];
    const CVelmarUuid uuid =
        value.kind == CMemoryStream::Value::Kind::kString && value.text.size() == 36
            ? CVelmarUuid::FromString(CVelmarString(value.text))
            : CVelmarUuid();
    if (uuid.IsNil()) {
      EXPECT_TRUE(actual[i] == expected[i]);
    } else {
      const CVelmarString remapped = CVelmarContext::Instance().RemapUuid(uuid).ToString();
      EXPECT_TRUE(actual[i] == CMemoryStream::Value(remapped.GetText()));
    }
  }
}

// A stream failing at any one operation of the record makes both Write and Read report false.
inline void ExpectEveryStreamFailureReported(const RecordFactory& original,
                                             const RecordFactory& fresh) {
  CMemoryStream full;
  const Record source = original();
  ASSERT_TRUE(source.write(full));
  const int operations = full.GetOperationCount();
  ASSERT_GT(operations, 0);
  for (int failing = 0; failing < operations; ++failing) {
    SCOPED_TRACE("failing operation " + std::to_string(failing));
    CMemoryStream writeStream;
    writeStream.FailAt(failing);
    EXPECT_FALSE(source.write(writeStream));
    full.Rewind();
    full.FailAt(failing);
    EXPECT_FALSE(fresh().read(full));
  }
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
