// The phone-database scan against the plain reading of the same file: each
// line read with LineReader, upper-cased and tested with LineHoldsNumber.
// Both forms of the scan, with the widest search loops and with the portable
// ones, must give the plain reader's answer, whatever the contents, the
// number and the lengths the file's reads hand out.
//
// The input: a control byte (how reads are cut, whether the file maps
// windows, whether the contents are repeated past the scan's read block), a
// number byte, then the contents.  A
// number byte below 0x80 is the length of a number written out in the input
// after it; from 0x80 on, the number is cut from the contents themselves (so
// it is often found), at an offset given by the next two bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "io/text_file.h"
#include "memory_file.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"
#include "phonedb/scan_kernels.h"
#include "text_rules.h"

namespace {

constexpr size_t kLongestReads[] = {1, 2, 3, 5, 8, 13, 40, 64, 127, 4096, 65536, 1 << 20};

// Long contents read in short reads only repeat what short contents show.
constexpr size_t kRepeatedSize = 136 * 1024;

// Not traced for coverage: the reference only slows the fuzzer down.
__attribute__((no_sanitize("coverage"))) std::optional<uint64_t> PlainAnswer(
    std::string_view contents, std::string_view upper_number) {
  MemoryFile file(contents, 1 << 20);
  dupward::LineReader reader(file);
  std::string line;
  for (uint64_t index = 0; !reader.AtEnd(); ++index) {
    reader.ReadLine(line);
    if (dupward::LineHoldsNumber(dupward::UpperCaseAscii(line), upper_number)) return index;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const uint8_t number_byte = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

  std::string number;
  std::string contents;
  if (number_byte < 0x80) {
    const size_t length = std::min<size_t>(number_byte, rest.size());
    number = rest.substr(0, length);
    contents = rest.substr(length);
  } else {
    if (rest.size() < 2) return 0;
    const size_t offset = static_cast<uint8_t>(rest[0]) | static_cast<uint8_t>(rest[1]) << 8;
    contents = rest.substr(2);
    // Lengths up to 63, or up to 504 in steps of 8 for the long numbers.
    size_t length = number_byte & 0x3F;
    if (number_byte & 0x40) length *= 8;
    if (!contents.empty()) {
      number = dupward::UpperCaseAscii(
          std::string_view(contents).substr(offset % contents.size(), length));
    }
  }
  if ((control & 0xF0) == 0xF0 && !contents.empty()) {
    const std::string unit = contents;
    while (contents.size() < kRepeatedSize) contents += unit;
  }
  size_t longest_read = kLongestReads[(control & 0x0F) % std::size(kLongestReads)];
  if (contents.size() >= kRepeatedSize) longest_read = std::max<size_t>(longest_read, 4096);
  const uint64_t seed = (control & 0x10) ? 0x9E3779B97F4A7C15ULL + size : 0;

  const std::optional<uint64_t> plain = PlainAnswer(contents, number);

  // Mapped in windows, or read.
  const bool mappable = (control & 0x20) != 0;
  MemoryFile file(contents, longest_read, seed, mappable);
  const dupward::NumberScanResult result = dupward::ScanForNumber(file, number);
  FUZZ_CHECK(result.found == plain.has_value());
  if (plain) FUZZ_CHECK(result.line == *plain);

  MemoryFile again(contents, longest_read, seed ^ 0x5555, !mappable);
  FUZZ_CHECK(dupward::FileHoldsNumber(again, number) == plain.has_value());

  // The portable search loops, which the widest ones stand in for here.
  MemoryFile portable_file(contents, longest_read, seed ^ 0xAAAA, mappable);
  const dupward::NumberScanResult portable =
      dupward::scan::ScanForNumberWith(dupward::scan::PortableKernels(), portable_file, number);
  FUZZ_CHECK(portable.found == result.found && portable.line == result.line);
  FUZZ_CHECK(portable.ending == result.ending);
  // Not found: the end of the text is told as a reader takes it, for the
  // record that follows (a number no line can hold is not followed).
  if (!result.found && result.ending)
    FUZZ_CHECK(*result.ending == dupward::EndingByTheRules(contents));
  return 0;
}
