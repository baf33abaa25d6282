// In-process timing of the database search, without process start-up: the
// file DUPWARD.DAT in the folder named by DUPWARD_BENCH_DIR (scripts/bench
// makes a smaller one for this), searched for numbers that are not in it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "phonedb/phone_scan.h"
#include "platform/env.h"

namespace {

void ScanFor(benchmark::State& state, const char* number) {
  std::unique_ptr<dupward::Env> env = dupward::NewSystemEnv();
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::unique_ptr<dupward::File> file = env->Open("DUPWARD.DAT", dupward::OpenMode::kRead);
    const bool found = dupward::SearchForNumber(*file, number).found;
    benchmark::DoNotOptimize(found);
    if (found) state.SkipWithError("the number is in the file");
  }
  if (std::FILE* f = std::fopen("DUPWARD.DAT", "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ScanDigits(benchmark::State& state) { ScanFor(state, "555-987-6543"); }
void BM_ScanLetters(benchmark::State& state) { ScanFor(state, "555-987-JOKE"); }

BENCHMARK(BM_ScanDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLetters)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("DUPWARD_BENCH_DIR");
  if (dir == nullptr || ::chdir(dir) != 0) {
    std::fprintf(stderr, "set DUPWARD_BENCH_DIR to a folder holding DUPWARD.DAT\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
