// The shape of a DOS text file's bytes: which line ends it uses and which
// bytes the line reader treats specially (NUL, Ctrl-Z), so a check can say
// why a file reads differently from how it looks in an editor.  Every byte
// is taken by the rules of io/dos_text.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// ShapeOf a piece at a time: the file's bytes from its start are fed in
// order, as another reader of the file (the rehearsed call) reads them, and
// Finish reads on from where they stop.  However the bytes are cut into
// feeds, the shape is the one ShapeOf reads.
class ShapeReader {
 public:
  explicit ShapeReader(const scan::Kernels& kernels = scan::BestKernels()) : kernels_(kernels) {}

  // Takes the `n` bytes of the file at offset fed().
  void Feed(const char* bytes, size_t n);
  // How many bytes of the file, from its start, have been taken.
  uint64_t fed() const { return offset_; }

  // Reads `file` (the one whose bytes were fed) from fed() to its end and
  // returns the shape.  Called once.  Throws Failure.
  TextShape Finish(File& file);

 private:
  // Takes one piece of at most kPiece bytes.
  void TakePiece(const char* bytes, size_t got);
  void EndLine();

  const scan::Kernels& kernels_;
  TextShape shape_;
  uint64_t offset_ = 0;  // of the next byte fed
  std::string head_;     // the first bytes, for the byte-order mark
  TextWalk walk_;
  uint64_t line_length_ = 0;  // text bytes of the line going on
  // Where, in the next piece, the walk hands over to the search loops next:
  // they take ordinary blocks at a time, and after one they refuse the walk
  // goes a block on by itself.
  size_t loops_from_ = 0;
};

}  // namespace dupward
