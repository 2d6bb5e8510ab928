// Writes a generated scene of one million triangles as OBJ and reports the throughput, and
// compares the OBJ number formatting with printf("%g") on the numbers of that scene.
#include "export/CVelmarObjWriter.h"
#include "export/ObjNumberFormat.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Velmar;

// Each object is a grid of kColumns x kRows quads, stored as two triangles each.
constexpr int kColumns = 100;
constexpr int kRows = 50;

struct Scene {
  CVelmarDocument* document = nullptr;
  std::vector<double> numbers;
};

// A wavy grid per object, every object under its own rotated and translated group; every other
// object is textured and has its own material.
const Scene& GetScene(int objects) {
  static std::map<int, Scene> scenes;
  auto [entry, isNew] = scenes.try_emplace(objects);
  if (!isNew) {
    return entry->second;
  }
  Scene& result = entry->second;
  result.document = CVelmarDocument::Create(true);
  CVelmarDocument* document = result.document;
  for (int o = 0; o < objects; ++o) {
    CVelmarTransformNode* group = CreateTransformNode(document);
    CVelmarTransform* transform = CreateTransform(document);
    transform->SetMatrix(
        Product(Translation(o * 37.5, -12.25 * o, 3.0), RotationX(0.01 * static_cast<double>(o))));
    group->SetTransform(transform);

    CVelmarGeometry* geometry = CreateGeometry(document);
    CVelmarVerticiesTable* positions = CreateVerticiesTable(document);
    CVelmarVerticiesNormalsTable* normals = CreateVerticiesNormalsTable(document);
    CVelmarPolygonsTable* polygons = CreatePolygonsTable(document);
    CVelmarTextureCoordinatesTable* coordinates =
        o % 2 == 0 ? CreateTextureCoordinatesTable(document) : nullptr;
    for (int r = 0; r <= kRows; ++r) {
      for (int c = 0; c <= kColumns; ++c) {
        const double x = c * 0.731;
        const double y = r * 1.137;
        const double z = std::sin(x * 0.1) * std::cos(y * 0.07) * 4.0;
        positions->Add(x, y, z);
        normals->Add(-0.04 * std::cos(x * 0.1), 0.028 * std::sin(y * 0.07), 1.0);
        if (coordinates != nullptr) {
          coordinates->Add(c / static_cast<double>(kColumns), r / static_cast<double>(kRows));
        }
        result.numbers.insert(result.numbers.end(), {x, y, z});
      }
    }
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const int a = r * (kColumns + 1) + c;
        const int b = a + kColumns + 1;
        polygons->AddTriangle(a, a + 1, b + 1, 0, 0, 0);
        polygons->AddTriangle(a, b + 1, b, 0, 0, 0);
      }
    }
    geometry->SetVerticiesTable(positions);
    geometry->SetNormalsTable(normals);
    geometry->SetPolygonsTable(polygons);

    CVelmar3DObject* object = Create3DObject(document);
    object->SetGeometry(geometry);
    object->SetTextureCoordinates(coordinates);
    if (coordinates != nullptr) {
      CVelmarMaterial* material = CreateMaterial(document);
      material->SetName(CVelmarString("Material ") + CVelmarString(o));
      object->SetMaterial(material);
    }
    object->SetParent(group);
  }
  return result;
}

// Writes objects grids of 10 000 triangles; the time per byte must not grow with the size.
void BM_WriteObj(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const Scene& scene = GetScene(objects);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "velmar_obj_writer_bench.obj";
  CVelmarTransform* start = CreateTransform(scene.document);
  start->SetMatrix(Product(Scale(0.1, 0.1, 0.1), RotationX(-1.5707963267948966)));
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    CVelmarObjWriter writer;
    if (!writer.Write(scene.document, CVelmarString(path.string()), start)) {
      state.SkipWithError("the OBJ file could not be written");
      break;
    }
    bytes = std::filesystem::file_size(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["triangles"] = objects * kRows * kColumns * 2.0;
  state.counters["obj_MB"] = static_cast<double>(bytes) / 1e6;
  std::filesystem::remove(path);
  std::filesystem::remove(std::filesystem::path(path).replace_extension("mtl"));
}
// The rate is per CPU second (user and system time of the writing thread), which stays
// comparable on a busy machine; the real time is printed beside it.
BENCHMARK(BM_WriteObj)->Unit(benchmark::kMillisecond)->Arg(25)->Arg(100);

// Both formatters over the same numbers, timed in one run, so the ratio holds on any machine.
void BM_FormatRatio(benchmark::State& state) {
  const std::vector<double>& numbers = GetScene(100).numbers;
  char buffer[64];
  double oursSeconds = 0.0;
  double printfSeconds = 0.0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    for (double value : numbers) {
      benchmark::DoNotOptimize(FormatObjNumber(
          value, std::span<char, kObjNumberBufferSize>(buffer, kObjNumberBufferSize)));
    }
    auto middle = std::chrono::steady_clock::now();
    for (double value : numbers) {
      benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%g", value));
    }
    auto end = std::chrono::steady_clock::now();
    oursSeconds += std::chrono::duration<double>(middle - begin).count();
    printfSeconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["numbers"] = static_cast<double>(numbers.size());
  state.counters["printf_over_ours"] = oursSeconds > 0.0 ? printfSeconds / oursSeconds : 0.0;
}
BENCHMARK(BM_FormatRatio)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
