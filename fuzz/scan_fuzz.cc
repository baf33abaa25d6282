// The phone-database scan against the reference reading of the same file
// (tests/text_reference.h).  Both forms of the scan, with the widest search
// loops and with the portable ones, must give the reference's answer,
// whatever the contents, the number and the lengths the file's reads hand
// out.
//
// The input: a control byte (how reads are cut, whether the file maps
// windows, whether the contents are repeated past the scan's read block), a
// number byte, then the contents.  A number byte below 0x80 is the length of
// a number written out in the input after it; from 0x80 on, the number is
// cut from the contents themselves (so it is often found), at an offset
// given by the next two bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doubles/mem_env.h"
#include "fuzz_check.h"
#include "io/dos_text.h"
#include "phonedb/appended_scan.h"
#include "phonedb/found_line.h"
#include "phonedb/phone_scan.h"
#include "phonedb/scan_kernels.h"
#include "platform/ascii.h"
#include "text_reference.h"

namespace {

constexpr size_t kLongestReads[] = {1, 2, 3, 5, 8, 13, 40, 64, 127, 4096, 65536, 1 << 20};

// Long contents read in short reads only repeat what short contents show.
constexpr size_t kRepeatedSize = 136 * 1024;

constexpr char kName[] = "DUPWARD.DAT";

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
  dupward::ReadPattern reads;
  reads.longest_read = kLongestReads[(control & 0x0F) % std::size(kLongestReads)];
  if (contents.size() >= kRepeatedSize)
    reads.longest_read = std::max<size_t>(reads.longest_read, 4096);
  reads.seed = (control & 0x10) ? 0x9E3779B97F4A7C15ULL + size : 0;
  // Mapped in windows, or read.
  reads.mappable = (control & 0x20) != 0;

  const std::optional<size_t> expected = dupward::reference::FirstLineHolding(contents, number);
  dupward::MemEnv env;
  env.WriteFile(kName, contents);

  // Every set of search loops the processor runs, the widest first, each
  // through reads cut another way and the other of windows and reads.
  std::optional<dupward::NumberSearch> first;
  for (const dupward::scan::Kernels* kernels : dupward::scan::EveryKernels()) {
    env.read_pattern = reads;
    const auto file = env.Open(kName, dupward::OpenMode::kRead);
    const dupward::NumberSearch search =
        dupward::scan::SearchForNumberWith(*kernels, *file, number);
    FUZZ_CHECK(search.found == expected.has_value());
    if (expected) {
      const dupward::Record line = dupward::ReadFoundLine(*file, search);
      FUZZ_CHECK(line.line == *expected + 1);
      FUZZ_CHECK(line.text == dupward::reference::ReadLines(contents)[*expected].text);
    }
    // Not found: the end of the text is told as a reader takes it, for the
    // record that follows (a number no line can hold is not followed).
    if (search.ending) {
      FUZZ_CHECK(dupward::LineEndBefore(*search.ending) ==
                 dupward::reference::LineEndAfterText(contents));
    }
    // And the Ctrl-Z that ended it, the file's first, with its offset.
    if (!expected) {
      const size_t mark = contents.find('\x1a');
      FUZZ_CHECK(search.met_ctrl_z == (mark != std::string::npos));
      if (search.met_ctrl_z) FUZZ_CHECK(search.ctrl_z_at == std::optional<uint64_t>(mark));
    }
    if (first) FUZZ_CHECK(search.ending == first->ending);
    first = search;
    reads.seed ^= 0x5555;
    reads.mappable = !reads.mappable;
  }

  // The search of what was appended after a line end that a search of the
  // file up to there passed without a find: its answer is the whole
  // search's, whenever it gives one.
  size_t from = 0;
  for (size_t line_ends = number_byte % 7 + 1; line_ends > 0; --line_ends) {
    const size_t at = contents.find("\r\n", from);
    if (at == std::string::npos) break;
    from = at + 2;
  }
  const std::string before = contents.substr(0, from);
  if (before.find('\x1a') == std::string::npos &&
      !dupward::reference::FirstLineHolding(before, number)) {
    env.read_pattern = reads;
    const auto file = env.Open(kName, dupward::OpenMode::kRead);
    if (const auto appended = dupward::SearchAppended(*file, from, number)) {
      FUZZ_CHECK(!expected);
      FUZZ_CHECK(appended->ending.has_value());
      FUZZ_CHECK(dupward::LineEndBefore(*appended->ending) ==
                 dupward::reference::LineEndAfterText(contents));
      if (first->ending) FUZZ_CHECK(appended->ending == first->ending);
      if (first->ending) FUZZ_CHECK(appended->met_ctrl_z == first->met_ctrl_z);
      if (first->ending) FUZZ_CHECK(appended->ctrl_z_at == first->ctrl_z_at);
    }
  }
  return 0;
}
