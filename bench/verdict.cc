// Prints the answer to "which line of DUPWARD.DAT (in the current folder)
// first holds NUMBER?" as "line N" (from 0) or "not found", found either the
// plain way (every line read with LineReader and tested) or with the scan.
// scripts/bench checks the scan's answer, and DupWard's, against the plain
// one on every file it times.
//
// Usage: dupward_verdict plain|scan NUMBER

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/env.h"
#include "scan_answers.h"

int main(int argc, char** argv) {
  const std::string_view way = argc == 3 ? argv[1] : "";
  if (way != "plain" && way != "scan") {
    std::fprintf(stderr, "usage: %s plain|scan NUMBER\n", argv[0]);
    return 2;
  }
  try {
    const std::unique_ptr<dupward::Env> env = dupward::NewSystemEnv();
    const std::unique_ptr<dupward::File> file = env->Open("DUPWARD.DAT", dupward::OpenMode::kRead);
    const std::string number = dupward::UpperCaseAscii(argv[2]);
    const std::optional<uint64_t> line =
        way == "plain" ? dupward::PlainAnswer(*file, number) : dupward::ScanAnswer(*file, number);
    if (line) {
      std::printf("line %llu\n", static_cast<unsigned long long>(*line));
    } else {
      std::printf("not found\n");
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "dupward_verdict: %s\n", failure.what());
    return 1;
  }
  return 0;
}
