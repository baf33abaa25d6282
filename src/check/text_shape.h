// The shape of a DOS text file's bytes: which line ends it uses and which
// bytes the line reader treats specially (NUL, Ctrl-Z), so a check can say
// why a file reads differently from how it looks in an editor.  Every byte
// is taken by the rules of io/dos_text.h.
#pragma once

#include <cstdint>
#include <optional>

#include "io/dos_text.h"
#include "phonedb/scan_kernels.h"
#include "platform/env.h"

namespace dupward {

struct TextShape {
  uint64_t size = 0;
  // Begins with the UTF-8 byte-order mark EF BB BF, which a reader takes as
  // the first three bytes of line 1.
  bool byte_order_mark = false;
  // Line ends in the text (before the first Ctrl-Z, NULs left out).
  uint64_t cr_lf = 0;
  uint64_t bare_cr = 0;  // a line-ending CR without a LF after it
  uint64_t lone_lf = 0;  // a LF that is not part of a line end: data
  // NUL bytes before the first Ctrl-Z, which a reader drops.
  uint64_t nuls = 0;
  uint64_t first_nul = 0;
  // The first Ctrl-Z, where reading stops.
  std::optional<uint64_t> ctrl_z;
  // Bytes behind that Ctrl-Z other than further Ctrl-Zs: never read.
  uint64_t hidden_bytes = 0;
  // CRs among them: about how many lines are hidden.
  uint64_t hidden_line_ends = 0;
  // The lines a reader reads (LineReader), those of them that are empty
  // (NULs left out) and those longer than kMaxLineLength, which it cuts.
  uint64_t lines = 0;
  uint64_t empty_lines = 0;
  uint64_t long_lines = 0;
  uint64_t first_long_line = 0;  // from 1
  // How the text ends, and where the next entry appended to the file goes.
  TextEnding ending = TextEnding::kLineEnded;
  AppendPlace place;
  // The next entry needs no line end before it (place.line_end is empty):
  // the bytes before its place are empty or end with a line end.  When not,
  // the appender writes one first.
  bool ends_in_line_end = true;
};

// Reads `file` from its start to its end, in one pass that takes ordinary
// CR LF lines 64 bytes at a time with `kernels` (the tests run each set) and
// skips runs of ordinary bytes and of NULs quickly.  Throws Failure.
TextShape ShapeOf(File& file, const scan::Kernels& kernels = scan::BestKernels());

}  // namespace dupward
