#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "readerapi/SketchUpReaderApi.h"

namespace skp {

// The reader's status codes are the interface's, so a failure crosses the
// boundary without translation.
using StatusCode = api::Status;

inline constexpr std::uint64_t kNoOffset = ~std::uint64_t{0};

// The outcome of a parsing step: a code, a message saying what failed and what
// was expected, and the byte offset in the file where it failed (kNoOffset
// when the failure has no position).
class Status {
 public:
  Status() = default;
  Status(StatusCode code, std::string message, std::uint64_t offset = kNoOffset)
      : m_code(code), m_details(std::make_unique<Details>(Details{std::move(message), offset})) {}
  Status(const Status& other)
      : m_code(other.m_code),
        m_details(other.m_details ? std::make_unique<Details>(*other.m_details) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) {
      m_code = other.m_code;
      m_details = other.m_details ? std::make_unique<Details>(*other.m_details) : nullptr;
    }
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;
  ~Status() = default;

  static Status Ok() { return Status(); }

  bool IsOk() const { return m_code == StatusCode::kOk; }
  StatusCode GetCode() const { return m_code; }
  const std::string& GetMessage() const { return m_details ? m_details->message : EmptyText(); }
  std::uint64_t GetOffset() const { return m_details ? m_details->offset : kNoOffset; }
  bool HasOffset() const { return GetOffset() != kNoOffset; }

 private:
  // Kept apart, so that the ok status every parsing step returns is a code
  // and a null pointer rather than an empty string to make and destroy.
  struct Details {
    std::string message;
    std::uint64_t offset = kNoOffset;
  };
  static const std::string& EmptyText() {
    static const std::string empty;
    return empty;
  }

  StatusCode m_code = StatusCode::kOk;
  std::unique_ptr<Details> m_details;
};

inline Status Corrupt(std::string message, std::uint64_t offset = kNoOffset) {
  return Status(StatusCode::kCorrupt, std::move(message), offset);
}

// A value or the status that explains why there is none.
template <typename T>
class Result {
 public:
  Result(T value) : m_value(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // status: must not be ok.
  Result(Status status) : m_status(std::move(status)) {  // NOLINT(google-explicit-constructor)
    assert(!m_status.IsOk());
  }

  bool IsOk() const { return m_value.has_value(); }
  const Status& GetStatus() const { return m_status; }

  // Preconditions for the accessors: IsOk().
  T& Value() & {
    assert(IsOk());
    return *m_value;
  }
  const T& Value() const& {
    assert(IsOk());
    return *m_value;
  }
  T&& Value() && {
    assert(IsOk());
    return std::move(*m_value);
  }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

 private:
  std::optional<T> m_value;
  Status m_status;
};

inline const Status& StatusOf(const Status& status) {
  return status;
}
template <typename T>
const Status& StatusOf(const Result<T>& result) {
  return result.GetStatus();
}

}  // namespace skp

// Returns the status of expr (a Status or a Result) from the enclosing
// function when it is not ok.
#define SKP_RETURN_IF_ERROR(expr) \
  SKP_RETURN_IF_ERROR_NAMED(expr, SKP_CONCAT(skpChecked, __COUNTER__))
#define SKP_CONCAT(a, b) SKP_CONCAT_INNER(a, b)
#define SKP_CONCAT_INNER(a, b) a##b
#define SKP_RETURN_IF_ERROR_NAMED(expr, name)      \
  do {                                             \
    if (const auto& name = (expr); !name.IsOk()) { \
      return ::skp::StatusOf(name);                \
    }                                              \
  } while (false)
