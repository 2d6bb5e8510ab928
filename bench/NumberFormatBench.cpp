// Compares the OBJ number formatting with the C library's "%g", which it replaces.
#include "export/ObjNumberFormat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A mix like real models: coordinates, unit normal components, texture coordinates.
std::vector<double> SampleValues() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-5000.0, 5000.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> values;
  for (int i = 0; i < 4096; ++i) {
    values.push_back(coordinate(random));
    values.push_back(unit(random));
    values.push_back(unit(random) * 1e-6);
  }
  return values;
}

void BM_FormatObjNumber(benchmark::State& state) {
  const std::vector<double> values = SampleValues();
  char buffer[Velmar::kObjNumberBufferSize];
  for (auto _ : state) {
    for (const double value : values) {
      benchmark::DoNotOptimize(Velmar::FormatObjNumber(value, buffer));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}
BENCHMARK(BM_FormatObjNumber);

void BM_Snprintf(benchmark::State& state) {
  const std::vector<double> values = SampleValues();
  char buffer[64];
  for (auto _ : state) {
    for (const double value : values) {
      benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%g", value));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}
BENCHMARK(BM_Snprintf);

// Console output plus the time per number of every run, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      m_nanosecondsPerIteration[run.benchmark_name()] =
          run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
          benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
  double Get(const std::string& name) const {
    const auto found = m_nanosecondsPerIteration.find(name);
    return found == m_nanosecondsPerIteration.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> m_nanosecondsPerIteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.Get("BM_FormatObjNumber");
  const double snprintfTime = reporter.Get("BM_Snprintf");
  if (ours > 0.0 && snprintfTime > 0.0) {
    std::printf("snprintf / FormatObjNumber time ratio: %.2f\n", snprintfTime / ours);
  }
  return 0;
}
