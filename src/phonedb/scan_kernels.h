// The byte loops of the phone-database scan (phonedb/phone_scan.cc): each in
// a portable form and, on x86-64 processors with AVX2, in a form that takes
// 32 or 64 bytes a step (packing NULs out with AVX-512 where the processor
// has it).  Every form gives the same answers; the scan picks the widest the
// processor runs, and the tests run it with each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace dupward::scan {

// The longest number the search loops take; a longer one is matched a byte
// at a time.
inline constexpr size_t kLongestProbedNumber = 64;

// Loops that read ahead of their last position may read this many bytes past
// the end of the data they are given; the caller has them there (their
// values do not matter).
inline constexpr size_t kReadAhead = 256;

// A number byte compared against a file byte: a letter matches both of its
// cases, anything else only itself.  (b | mask) == value says the same as
// "b upper-cased is the number byte", without a branch.
struct FoldedByte {
  unsigned char mask = 0;
  unsigned char value = 0;
};

FoldedByte FoldedByteFor(unsigned char upper);

// What the number search loop looks for: up to kLongestProbedNumber bytes,
// and two of them (the probes) that it looks at first at every position.
struct Needle {
  size_t length = 0;  // 1..kLongestProbedNumber
  size_t near = 0;    // the probes' offsets in the number, near <= far
  size_t far = 0;
  FoldedByte near_byte;
  FoldedByte far_byte;
  // FoldedByteFor of each byte, padded with bytes that match anything.
  unsigned char masks[kLongestProbedNumber + 32] = {};
  unsigned char values[kLongestProbedNumber + 32] = {};
};

// The needle for `upper_number` (1..kLongestProbedNumber bytes), with the
// probes at offsets `near` <= `far`.
Needle MakeNeedle(std::string_view upper_number, size_t near, size_t far);

// How a search of the number ended.
struct Search {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // Where the number stands, or `to` when it stands nowhere in the places,
  // or (with `dirty`) the place to search again from.
  size_t at = 0;
  // A NUL or Ctrl-Z that the number might take in at the places from `at`
  // on: the text must be made from here on before the search goes on.
  size_t dirty = kNone;
};

// What TallyCrLfLines counts.
struct CrLfTally {
  uint64_t line_ends = 0;    // line-ending CRs
  uint64_t empty_lines = 0;  // lines of no byte that they end
  // The bytes of the line going on: before the first line end, those it had
  // already; after the last, those after it.
  uint64_t line_length = 0;
  // The bytes taken end with a line-ending CR, whose LF comes next.
  bool open_return = false;
};

struct Kernels {
  // The first index in [0, n) of a NUL or Ctrl-Z, or n.
  size_t (*find_nul_or_end)(const unsigned char* bytes, size_t n);

  // Drops the NULs from bytes[0, n) in place, up to the first Ctrl-Z;
  // returns how many bytes are left, and sets `*ended` when it met a Ctrl-Z.
  size_t (*drop_nuls)(unsigned char* bytes, size_t n, bool* ended);

  // The same from `from` into `to` (which do not overlap); may write up to
  // 32 bytes past the bytes it keeps.
  size_t (*copy_text)(unsigned char* to, const unsigned char* from, size_t n, bool* ended);

  // Searches the places [from, to) for the needle, in bytes that are text
  // before `*clean_to` but from there to `end` may still hold NULs or a
  // Ctrl-Z (to + length - 1 <= end).  It looks ahead for those as it goes,
  // and raises `*clean_to` as far as it has looked.  Reads up to kReadAhead
  // bytes past `to` + length.
  Search (*find_number)(const unsigned char* bytes, size_t from, size_t to, size_t end,
                        size_t* clean_to, const Needle& needle);

  // The first position i in [from, to) of a text byte that belongs to a line
  // (io/dos_text.h), or `to`, where no byte before `from` does: bytes[from -
  // 1], which is looked at, is a line-ending CR or the LF of a line end (a
  // LF stands in for the start of the text).  Reads up to kReadAhead bytes
  // past `to`.
  size_t (*find_content_among_line_ends)(const unsigned char* bytes, size_t from, size_t to);

  // The last position in [from, to) that holds a CR, or `to` when none does.
  size_t (*find_last_return)(const unsigned char* bytes, size_t from, size_t to);

  // Takes the 64-byte blocks from the start of bytes[0, n) of a text while
  // each of them is ordinary, and returns how many bytes it took: a block
  // with no NUL and no Ctrl-Z, whose every CR has a LF right after it (the next block's
  // first byte, for its last) and every LF a CR right before it, and whose
  // first line end ends a line of at most kMaxLineLength bytes.  The byte before `bytes` must be a
  // byte of a line or the LF of a line end (or there is none).  Adds what it took to
  // `*tally`.  It may take fewer blocks, down to none: the caller walks the
  // rest by the rules.
  size_t (*tally_cr_lf_lines)(const unsigned char* bytes, size_t n, CrLfTally* tally);

  // The first index in [0, n) of a byte that is not a NUL, or n.
  size_t (*skip_nuls)(const unsigned char* bytes, size_t n);
};

// Plain C++: runs anywhere.
const Kernels& PortableKernels();
// AVX2: null when this processor or this build does not have it.
const Kernels* WideKernels();
// AVX2 with the NULs packed out by AVX-512 (VBMI2): null when this
// processor or this build does not have it.
const Kernels* CompressingKernels();
// The widest this processor runs.
const Kernels& BestKernels();
// Every set this processor runs, the widest first (the tests compare them).
std::vector<const Kernels*> EveryKernels();

}  // namespace dupward::scan
