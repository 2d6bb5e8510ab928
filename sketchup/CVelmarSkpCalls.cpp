#include "sketchup/CVelmarSkpCalls.h"

#include "sketchup/CVelmarSketchUpLibrary.h"

#include <limits>

namespace Velmar {

void CVelmarSkpCalls::Fail(const char* operation, skp::api::Status status) const {
  throw CVelmarReadError("Could not read \"" + m_fileName + "\": " + operation +
                         " failed: " + CVelmarSketchUpLibrary::DescribeFailure(status));
}

void CVelmarSkpCalls::Refuse(const std::string& reason) const {
  throw CVelmarReadError("Could not read \"" + m_fileName + "\": " + reason);
}

std::int64_t CVelmarImportBudget::SaturatedSum(std::int64_t a, std::int64_t b) {
  return b > std::numeric_limits<std::int64_t>::max() - a ? std::numeric_limits<std::int64_t>::max()
                                                          : a + b;
}

std::int64_t CVelmarImportBudget::SaturatedProduct(std::int64_t a, std::int64_t b) {
  return b != 0 && a > std::numeric_limits<std::int64_t>::max() / b
             ? std::numeric_limits<std::int64_t>::max()
             : a * b;
}

void CVelmarImportBudget::CountVisits(std::int64_t count) {
  m_visitedElements += count;
  if (m_visitedElements > kMaxVisitedElements) {
    m_calls.Refuse("the model expands to more than " + std::to_string(kMaxVisitedElements) +
                   " faces, groups and instances");
  }
}

void CVelmarImportBudget::CountPoints(std::int64_t count) {
  m_importedPoints += count;
  if (m_importedPoints > kMaxImportedPoints) {
    m_calls.Refuse("the model has more than " + std::to_string(kMaxImportedPoints) +
                   " mesh points");
  }
}

void CVelmarImportBudget::CheckExpandedWork(std::int64_t maxTriangles,
                                            std::int64_t placementTriangles) const {
  const std::int64_t work =
      SaturatedSum(expandedTriangles, SaturatedProduct(expandedPlacements, placementTriangles));
  if (work <= maxTriangles) {
    return;
  }
  const auto figure = [](std::int64_t count) {
    return count == std::numeric_limits<std::int64_t>::max() ? "more than " + std::to_string(count)
                                                             : std::to_string(count);
  };
  m_calls.Refuse("the model expands to " + figure(expandedTriangles) + " triangles in " +
                 figure(expandedPlacements) + " placed groups and components, which counts as " +
                 figure(work) + " triangles (a placement as " + std::to_string(placementTriangles) +
                 "), more than the limit of " + std::to_string(maxTriangles) +
                 "; --max-triangles N raises the limit");
}

}  // namespace Velmar
