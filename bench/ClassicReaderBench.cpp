// Reading and meshing classic-container models: the largest shared sample,
// and generated streams at three sizes to show that the cost per triangle
// stays flat as the store map grows past the 16-bit slots.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "skpreader/FaceMesher.h"
#include "skpreader/ModelReader.h"
#include "tests/skpreader/ClassicStreamBuilder.h"
#include "tests/skpreader/TestFiles.h"

namespace {

// Every face of every container, meshed once with its texture coordinates.
std::size_t MeshAll(const skp::Model& model) {
  std::size_t triangles = 0;
  const auto mesh = [&](const skp::Definition& definition) {
    for (const skp::Face& face : definition.faces) {
      const skp::FaceMesh faceMesh = skp::TriangulateFace(definition, face);
      const skp::TextureFrame frame = skp::GetTextureFrame(face.normal);
      for (const skp::Vec3& point : faceMesh.points) {
        benchmark::DoNotOptimize(
            skp::ComputeUV(point, frame, skp::GetPlacement(model, face.frontPlacement), 1.0, 1.0));
      }
      triangles += faceMesh.triangles.size();
    }
  };
  mesh(model.root);
  for (const skp::Definition& definition : model.definitions) {
    mesh(definition);
  }
  return triangles;
}

void Run(benchmark::State& state, const std::vector<std::byte>& bytes) {
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto model = skp::ReadModel(bytes);
    if (!model.IsOk()) {
      state.SkipWithError(model.GetStatus().GetMessage().c_str());
      return;
    }
    triangles = MeshAll(*model);
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["ns_per_triangle"] =
      benchmark::Counter(static_cast<double>(triangles) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024.0;
}

void BM_ClassicSample(benchmark::State& state) {
  const auto path = skptest::FixturePath("classic-14-glued-groups.skp");
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("no shared fixtures");
    return;
  }
  static const std::vector<std::byte> bytes = skptest::ReadBytes(path);
  Run(state, bytes);
}
BENCHMARK(BM_ClassicSample)->Unit(benchmark::kMillisecond);

// A root list of `faces` quads in a row, each with its own edges and
// vertices, as a classic writer lays them out.
const std::vector<std::byte>& Generated(int faces) {
  static std::map<int, std::vector<std::byte>> cache;
  auto& bytes = cache[faces];
  if (bytes.empty()) {
    skptest::ClassicStreamBuilder b;
    b.U32(1);
    const std::uint32_t material = b.NewObject("CMaterial");
    b.MaterialBody(u"Paint", 0xFF336699U);
    b.Null();
    b.Null();
    b.U32(1);
    const std::uint32_t layer = b.NewObject("CLayer");
    b.LayerBody(u"Layer0", false);
    b.Reference(layer);
    b.U32(0);
    b.U32(static_cast<std::uint32_t>(faces));
    for (int i = 0; i < faces; ++i) {
      const double x = 2.0 * (i % 500);
      const double y = 2.0 * (i / 500);
      b.Face({{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}}, material, false, layer);
    }
    b.U32(0);
    b.Zeros(64);
    bytes = b.Bytes();
  }
  return bytes;
}

void BM_ClassicGenerated(benchmark::State& state) {
  Run(state, Generated(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ClassicGenerated)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
