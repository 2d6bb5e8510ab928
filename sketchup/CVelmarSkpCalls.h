#pragma once

#include "readerapi/SketchUpReaderApi.h"
#include "sketchup/CVelmarSkpRef.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Velmar {

// The import's own failure, caught by the reader's Read and returned as its error.
class CVelmarReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The calls into the reader library as the import makes them: a failing status, a missing view
// or a text out of bounds ends the read with a CVelmarReadError naming the file and the
// operation.
class CVelmarSkpCalls {
 public:
  // Names and texts longer than this are refused rather than allocated.
  static constexpr std::int32_t kMaxTextLength = 1 << 20;

  void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }
  const std::string& GetFileName() const { return m_fileName; }

  [[noreturn]] void Fail(const char* operation, skp::api::Status status) const;
  // "Could not read "FILE": reason".
  [[noreturn]] void Refuse(const std::string& reason) const;

  void Check(skp::api::Status status, const char* operation) const {
    if (status != skp::api::Status::kOk) {
      Fail(operation, status);
    }
  }

  template <typename View, typename Interface>
  CVelmarSkpRef<View> Query(Interface* object, skp::api::InterfaceId id,
                            const char* operation) const {
    CVelmarSkpRef<View> view;
    Check(object->QueryInterface(id, reinterpret_cast<void**>(view.Put())), operation);
    if (!view) {
      Fail(operation, skp::api::Status::kNoInterface);
    }
    return view;
  }

  // As Query, but a library that predates the view (kNoInterface) gives an empty reference.
  template <typename View, typename Interface>
  CVelmarSkpRef<View> QueryOptional(Interface* object, skp::api::InterfaceId id,
                                    const char* operation) const {
    CVelmarSkpRef<View> view;
    const skp::api::Status status =
        object->QueryInterface(id, reinterpret_cast<void**>(view.Put()));
    if (status == skp::api::Status::kNoInterface) {
      return {};
    }
    Check(status, operation);
    if (!view) {
      Fail(operation, skp::api::Status::kNoInterface);
    }
    return view;
  }

  // The identity view of a library object, for telling whether two
  // references name the same object.
  template <typename Interface>
  CVelmarSkpRef<skp::api::Object> Identity(Interface* object) const {
    return Query<skp::api::Object>(object, skp::api::kObjectId, "QueryInterface(object)");
  }

  // value is read after status was computed, so a call's out-parameter can
  // be passed in the same expression.
  bool IsFlagSet(skp::api::Status status, const std::int32_t& value, const char* operation) const {
    Check(status, operation);
    return value != 0;
  }

  // A text of the library under the buffer protocol of Material::GetName.
  template <typename Call>
  std::u16string ReadText(Call call, const char* operation) const {
    std::int32_t length = 0;
    const skp::api::Status status = call(nullptr, 0, &length);
    if (status != skp::api::Status::kOk && status != skp::api::Status::kBufferTooSmall) {
      Fail(operation, status);
    }
    if (length < 0 || length > kMaxTextLength) {
      Refuse(std::string(operation) + " gave a text length of " + std::to_string(length));
    }
    if (length == 0) {
      return {};
    }
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    std::int32_t written = 0;
    Check(call(text.data(), length, &written), operation);
    if (written < 0 || written > length) {
      Refuse(std::string(operation) + " wrote more text than it announced");
    }
    text.resize(static_cast<std::size_t>(written));
    return text;
  }

 private:
  std::string m_fileName;
};

// The work one read may take. Components nested inside components multiply: a small file can
// expand to billions of faces. Counts that may be multiplied by many placements stop at the
// largest value instead of wrapping round; any such figure is far beyond every limit.
class CVelmarImportBudget {
 public:
  static constexpr std::int64_t kMaxVisitedElements = std::int64_t{1} << 26;
  static constexpr std::int64_t kMaxImportedPoints = std::int64_t{1} << 24;

  static std::int64_t SaturatedSum(std::int64_t a, std::int64_t b);
  static std::int64_t SaturatedProduct(std::int64_t a, std::int64_t b);

  explicit CVelmarImportBudget(const CVelmarSkpCalls& calls) : m_calls(calls) {}

  void CountVisits(std::int64_t count);
  void CountPoints(std::int64_t count);
  std::int64_t GetVisits() const { return m_visitedElements; }
  std::int64_t GetPoints() const { return m_importedPoints; }

  // What the counting walk finds the building walk will make: triangles of the output and
  // placements of groups and components, each placement of a definition counted.
  std::int64_t expandedTriangles = 0;
  std::int64_t expandedPlacements = 0;

  // Refuses, before anything is expanded, a model that would take more work than maxTriangles
  // allows, a placement counting as placementTriangles.
  void CheckExpandedWork(std::int64_t maxTriangles, std::int64_t placementTriangles) const;

 private:
  const CVelmarSkpCalls& m_calls;
  std::int64_t m_visitedElements = 0;
  std::int64_t m_importedPoints = 0;
};

}  // namespace Velmar
