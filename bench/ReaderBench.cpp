// Reading and meshing a generated model in nested components, at three
// sizes, to show that the cost per triangle stays flat.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>

#include "skpreader/FaceMesher.h"
#include "skpreader/ModelReader.h"
#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

namespace {

// Rows of placed cells (10 000 triangles per row); the file grows with the
// triangle count, as real models do.
const std::vector<std::byte>& Model(int rows) {
  static std::map<int, std::vector<std::byte>> cache;
  auto& bytes = cache[rows];
  if (bytes.empty()) {
    bytes = skpsample::WriteModel(skpsample::MakeNestedModel(rows));
  }
  return bytes;
}

// Meshes a definition once per placement, as the import walks it.
std::size_t MeshPlacements(const skp::Model& model, const skp::Definition& definition) {
  std::size_t triangles = 0;
  for (const skp::Face& face : definition.faces) {
    const skp::FaceMesh mesh = skp::TriangulateFace(definition, face);
    const skp::TextureFrame frame = skp::GetTextureFrame(face.normal);
    for (const skp::Vec3& point : mesh.points) {
      benchmark::DoNotOptimize(skp::ComputeUV(point, frame, nullptr, 1.0, 1.0));
    }
    triangles += mesh.triangles.size();
  }
  for (const skp::Instance& instance : definition.instances) {
    triangles +=
        MeshPlacements(model, model.definitions[static_cast<std::size_t>(instance.definition)]);
  }
  return triangles;
}

void BM_ReadAndMesh(benchmark::State& state) {
  const std::vector<std::byte>& bytes = Model(static_cast<int>(state.range(0)));
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto model = skp::ReadModel(bytes);
    if (!model.IsOk()) {
      state.SkipWithError(model.GetStatus().GetMessage().c_str());
      return;
    }
    triangles = MeshPlacements(*model, model->root);
    benchmark::DoNotOptimize(triangles);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["ns_per_triangle"] =
      benchmark::Counter(static_cast<double>(triangles) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(BM_ReadAndMesh)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
