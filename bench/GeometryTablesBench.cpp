// Memory and time of the mesh tables: appending corners and triangles, and computing smooth
// normals. Memory is the heap growth seen by the allocator, per mesh corner.
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>

namespace {

using namespace Velmar;

std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// Appends n corners to the three tables and n triangles to the polygon table.
void BM_AppendCornersAndTriangles(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  double bytesPerCorner = 0.0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    {
      CVelmarVerticiesTable positions;
      CVelmarVerticiesNormalsTable normals;
      CVelmarTextureCoordinatesTable coordinates;
      CVelmarPolygonsTable polygons;
      for (std::int32_t i = 0; i < n; ++i) {
        positions.Add(new CVelmar3DVertex(i, i + 1, i + 2));
        normals.Add(new CVelmar3DVertex(0, 0, 1));
        coordinates.Add(i * 0.5, i * 0.25);
        polygons.AddTriangle(i, (i + 1) % n, (i + 2) % n, 0, 0, 0);
      }
      bytesPerCorner = static_cast<double>(HeapInUse() - before) / n;
      benchmark::DoNotOptimize(polygons.PolygonCount());
    }
  }
  state.counters["bytes_per_corner"] = bytesPerCorner;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendCornersAndTriangles)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A grid of n triangles stored as SketchUp faces are: every triangle with its own three
// corners, so the normal computation has to merge coincident corners first.
void BM_ComputeNormals(benchmark::State& state) {
  const auto triangles = static_cast<std::int32_t>(state.range(0));
  const std::int32_t columns = 1000;
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarGeometry* geometry = CreateGeometry(document);
  CVelmarVerticiesTable* positions = CreateVerticiesTable(document);
  CVelmarPolygonsTable* polygons = CreatePolygonsTable(document);
  CVelmarVerticiesNormalsTable* normals = CreateVerticiesNormalsTable(document);
  geometry->SetVerticiesTable(positions);
  geometry->SetPolygonsTable(polygons);
  geometry->SetNormalsTable(normals);
  for (std::int32_t t = 0; t < triangles; ++t) {
    const double x = (t / 2) % columns;
    const double y = (t / 2) / columns;
    const double z = 0.001 * ((t / 2) % 7);
    const std::int32_t base = positions->Count();
    if (t % 2 == 0) {
      positions->Add(x, y, z);
      positions->Add(x + 1, y, z);
      positions->Add(x + 1, y + 1, z);
    } else {
      positions->Add(x, y, z);
      positions->Add(x + 1, y + 1, z);
      positions->Add(x, y + 1, z);
    }
    for (int k = 0; k < 3; ++k) {
      normals->Add(0, 1, 0);
    }
    polygons->AddTriangle(base, base + 1, base + 2, 0, 0, 0);
  }
  for (auto _ : state) {
    geometry->ComputeNormals(true);
  }
  state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_ComputeNormals)
    ->Arg(250'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
