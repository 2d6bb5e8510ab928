// The fixed cost of a conversion: the whole skp2obj process converting an empty model and a
// 12-triangle cube, from its start to its exit, with the peak memory of the process. Beside it,
// the same program printing its version (start-up without the reader library), ReadWholeFile
// reading the empty model (the floor of a program that reads the model) and a process that does
// nothing (the floor that no program goes below on this machine). bench/pipeline.py prints the
// ratios to the floor. The peak of a started process cannot read below
// this benchmark's own size at the start (the kernel counts the memory it was started from):
// the floor's peak shows that bound. Wall time suffers from other load on the machine; cpu_ms
// (user + system time of the process) much less.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::filesystem::path kBlankModel =
    std::filesystem::path(VELMAR_FIXTURES_DIR) / "skp" / "classic-17-blank.skp";
const std::filesystem::path kCubeModel =
    std::filesystem::path(VELMAR_FIXTURES_DIR) / "skp" / "classic-14-cube.skp";

// Starts the program, waits for it and returns its resource use; false when it did not exit 0.
bool RunProcess(const std::vector<std::string>& arguments, rusage& usage) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    return false;
  }
  int status = 0;
  if (wait4(pid, &status, 0, &usage) != pid) {
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Milliseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

void Measure(benchmark::State& state, const std::vector<std::string>& arguments) {
  long peakKilobytes = 0;
  double cpuMilliseconds = 0;
  for (auto _ : state) {
    rusage usage{};
    if (!RunProcess(arguments, usage)) {
      state.SkipWithError(("cannot run " + arguments[0]).c_str());
      return;
    }
    peakKilobytes = std::max(peakKilobytes, usage.ru_maxrss);
    cpuMilliseconds += Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
  }
  state.counters["peak_MB"] = static_cast<double>(peakKilobytes) / 1024.0;
  state.counters["cpu_ms"] =
      benchmark::Counter(cpuMilliseconds, benchmark::Counter::kAvgIterations);
}

void Convert(benchmark::State& state, const std::filesystem::path& model) {
  if (!std::filesystem::exists(model)) {
    state.SkipWithError(("missing " + model.string()).c_str());
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velmar-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Measure(state, {VELMAR_SKP2OBJ, "-j", "1", "--texture-dir", folder.string(), model.string(),
                  (folder / "model.obj").string()});
  std::filesystem::remove_all(folder);
}

void BM_EmptyModel(benchmark::State& state) {
  Convert(state, kBlankModel);
}

void BM_Cube(benchmark::State& state) {
  Convert(state, kCubeModel);
}

void BM_ReadFloor(benchmark::State& state) {
  Measure(state, {VELMAR_READ_WHOLE_FILE, kBlankModel.string()});
}

void BM_VersionOnly(benchmark::State& state) {
  Measure(state, {VELMAR_SKP2OBJ, "--version"});
}

void BM_ProcessFloor(benchmark::State& state) {
  Measure(state, {"/bin/true"});
}

BENCHMARK(BM_EmptyModel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Cube)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_VersionOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_ReadFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_ProcessFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
