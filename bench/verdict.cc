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

#include "io/text_file.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"
#include "platform/env.h"

namespace {

std::optional<uint64_t> PlainAnswer(dupward::File& file, const std::string& upper_number) {
  dupward::LineReader reader(file);
  std::string line;
  for (uint64_t index = 0; !reader.AtEnd(); ++index) {
    reader.ReadLine(line);
    if (dupward::LineHoldsNumber(dupward::UpperCaseAscii(line), upper_number)) return index;
  }
  return std::nullopt;
}

std::optional<uint64_t> ScanAnswer(dupward::File& file, const std::string& upper_number) {
  const dupward::NumberScanResult result = dupward::ScanForNumber(file, upper_number);
  if (!result.found) return std::nullopt;
  return result.line;
}

}  // namespace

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
        way == "plain" ? PlainAnswer(*file, number) : ScanAnswer(*file, number);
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
