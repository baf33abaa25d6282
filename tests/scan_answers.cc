/*
 * Finds the first line holding a number by two separate routes that give the same kind of result,
 * a zero-based index or nullopt, so the answers can be compared directly.
 */
#include "scan_answers.h"

#include <string>

#include "io/text_file.h"
#include "phonedb/found_line.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"

namespace dupward {

std::optional<uint64_t> PlainAnswer(File& file, std::string_view upper_number) {
  LineReader reader(file);
  std::string line;
  for (uint64_t index = 0; !reader.AtEnd(); ++index) {
    reader.ReadLine(line);
    if (LineHoldsNumber(UpperCaseAscii(line), upper_number)) return index;
  }
  return std::nullopt;
}

std::optional<uint64_t> ScanAnswer(File& file, std::string_view upper_number,
                                   const scan::Kernels& kernels) {
  const NumberSearch search = scan::SearchForNumberWith(kernels, file, upper_number);
  if (!search.found) return std::nullopt;
  return ReadFoundLine(file, search).line - 1;
}

}  // namespace dupward
