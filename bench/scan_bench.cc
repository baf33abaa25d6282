// In-process timing of the database search, without process start-up: the
// file DUPWARD.DAT in the folder named by DUPWARD_BENCH_DIR (scripts/bench
// makes a smaller one for this), searched for numbers that are not in it,
// and for the number of its last record, whose line ReadFoundLine then
// reads.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "phonedb/found_line.h"
#include "phonedb/phone_scan.h"
#include "platform/env.h"

namespace {

int64_t DatabaseSize() {
  int64_t bytes = 0;
  if (std::FILE* f = std::fopen("DUPWARD.DAT", "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  return bytes;
}

void ScanFor(benchmark::State& state, const char* number) {
  std::unique_ptr<dupward::Env> env = dupward::NewSystemEnv();
  for (auto _ : state) {
    const std::unique_ptr<dupward::File> file = env->Open("DUPWARD.DAT", dupward::OpenMode::kRead);
    const bool found = dupward::SearchForNumber(*file, number).found;
    benchmark::DoNotOptimize(found);
    if (found) state.SkipWithError("the number is in the file");
  }
  state.SetBytesProcessed(state.iterations() * DatabaseSize());
}

// The number of the last record: its first field, up to the first blank.
std::string LastRecordsNumber() {
  std::string tail(256, '\0');
  if (std::FILE* f = std::fopen("DUPWARD.DAT", "rb")) {
    std::fseek(f, -static_cast<long>(tail.size()), SEEK_END);
    tail.resize(std::fread(tail.data(), 1, tail.size(), f));
    std::fclose(f);
  }
  while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n')) tail.pop_back();
  const std::string line = tail.substr(tail.find_last_of("\r\n") + 1);
  return line.substr(0, line.find(' '));
}

void BM_SearchForTheLastRecord(benchmark::State& state) {
  std::unique_ptr<dupward::Env> env = dupward::NewSystemEnv();
  const std::string number = LastRecordsNumber();
  for (auto _ : state) {
    const std::unique_ptr<dupward::File> file = env->Open("DUPWARD.DAT", dupward::OpenMode::kRead);
    const dupward::NumberSearch search = dupward::SearchForNumber(*file, number);
    if (!search.found) state.SkipWithError("the last record's number is not found");
    benchmark::DoNotOptimize(search.found_at);
  }
  state.SetBytesProcessed(state.iterations() * DatabaseSize());
}

// The line number and text of that find, read after the search.
void BM_ReadFoundLineAtTheEnd(benchmark::State& state) {
  std::unique_ptr<dupward::Env> env = dupward::NewSystemEnv();
  const std::unique_ptr<dupward::File> file = env->Open("DUPWARD.DAT", dupward::OpenMode::kRead);
  const dupward::NumberSearch search = dupward::SearchForNumber(*file, LastRecordsNumber());
  if (!search.found) state.SkipWithError("the last record's number is not found");
  for (auto _ : state) {
    const dupward::Record line = dupward::ReadFoundLine(*file, search);
    benchmark::DoNotOptimize(line.line);
  }
  state.SetBytesProcessed(state.iterations() * DatabaseSize());
}

void BM_ScanDigits(benchmark::State& state) { ScanFor(state, "555-987-6543"); }
void BM_ScanLetters(benchmark::State& state) { ScanFor(state, "555-987-JOKE"); }

BENCHMARK(BM_ScanDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchForTheLastRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFoundLineAtTheEnd)->Unit(benchmark::kMillisecond);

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
