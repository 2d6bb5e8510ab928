// Scene graph costs on a large flat model: 1 000 groups of 100 nodes, every node with its own
// transform, as an import of a big model produces them.
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

using namespace Velmar;

constexpr int kGroups = 1000;
constexpr int kNodesPerGroup = 100;

// A node with content: a unit cube in its own space, so that bounding boxes flow up the graph.
class CCubeNode : public CVelmarTransformNode {
 public:
  void GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) override {
    CVelmarBoundingBox box;
    box.minimum = {0, 0, 0};
    box.maximum = {1, 1, 1};
    box.UpdateCorners();
    box.isValid = true;
    boxes.push_back(box);
    CVelmarTransformNode::GetBoundingBoxes(boxes, exclusionMask);
  }
};

void Populate(CVelmarDocument* document) {
  for (int g = 0; g < kGroups; ++g) {
    CVelmarTransformNode* group = CreateTransformNode(document);
    CVelmarTransform* groupTransform = CreateTransform(document);
    groupTransform->SetMatrix(Translation(g, 0, 0));
    group->SetTransform(groupTransform);
    for (int n = 0; n < kNodesPerGroup; ++n) {
      auto* node = new CCubeNode();
      node->AddToDocument(document);
      node->SetParent(group);
      CVelmarTransform* transform = CreateTransform(document);
      transform->SetMatrix(Product(Translation(0, n, 0), RotationX(0.01 * n)));
      node->SetTransform(transform);
    }
  }
}

CVelmarDocument* SharedDocument() {
  static CVelmarDocument* const kDocument = [] {
    CVelmarDocument* document = CVelmarDocument::Create(true);
    Populate(document);
    return document;
  }();
  return kDocument;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_BuildGraph(benchmark::State& state) {
  for (auto _ : state) {
    CVelmarDocument* document = CVelmarDocument::Create(true);
    Populate(document);
    state.PauseTiming();
    document->Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGroups * (kNodesPerGroup + 1));
}
BENCHMARK(BM_BuildGraph)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GetRootNodes(benchmark::State& state) {
  CVelmarDocument* document = SharedDocument();
  for (auto _ : state) {
    std::vector<CVelmarSceneNode*> roots;
    document->GetRootNodes(roots);
    benchmark::DoNotOptimize(roots.data());
    if (roots.size() != kGroups) {
      state.SkipWithError("wrong number of roots");
    }
  }
}
BENCHMARK(BM_GetRootNodes)->Unit(benchmark::kMillisecond);

void BM_GetBoundingBox(benchmark::State& state) {
  CVelmarDocument* document = SharedDocument();
  for (auto _ : state) {
    const CVelmarBoundingBox box = document->GetBoundingBox(0);
    benchmark::DoNotOptimize(box.isValid);
  }
}
BENCHMARK(BM_GetBoundingBox)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const long before = PeakKilobytes();
  SharedDocument();
  const long afterBuild = PeakKilobytes();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "peak resident memory: %.1f MB before the graph, %.1f MB with one graph of %d nodes, "
      "%.1f MB at the end\n",
      before / 1024.0, afterBuild / 1024.0, kGroups * (kNodesPerGroup + 1),
      PeakKilobytes() / 1024.0);
  return 0;
}
