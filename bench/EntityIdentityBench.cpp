// Cost per entity of the identity machinery: adding entities to a document, resolving IDs to
// them (first and cached), the soft-deletion round trip, and Clear. Every figure should stay flat
// as the document grows; a rise with n means a scan somewhere.
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarID.h"
#include "scene/CVelmarTransform.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Velmar;

std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// n transforms, each referred to by one active, resolved ID; then each ID goes inactive and back
// (deleting and restoring its transform), and the document is cleared.
void BM_IdentityRoundTrip(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  double bytesPerEntity = 0.0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    CVelmarDocument* document = CVelmarDocument::Create(true);
    std::vector<CVelmarID> ids(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
      CVelmarID& id = ids[static_cast<std::size_t>(i)];
      const CVelmarTransform* transform = CreateTransform(document);
      id.Set(document->GetUuid(), kKindTransform, transform->GetID().GetIndex());
      id.SetInactive(false);
    }
    for (const CVelmarID& id : ids) {
      benchmark::DoNotOptimize(id.Resolve());
    }
    for (const CVelmarID& id : ids) {
      benchmark::DoNotOptimize(id.Resolve());
    }
    for (CVelmarID& id : ids) {
      id.SetInactive(true);
      id.SetInactive(false);
    }
    bytesPerEntity = static_cast<double>(HeapInUse() - before) / n;
    document->Clear();
  }
  state.counters["ns_per_entity"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.counters["bytes_per_entity"] = bytesPerEntity;
}
BENCHMARK(BM_IdentityRoundTrip)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
