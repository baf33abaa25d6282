#include "phonedb/phone_scan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "io/text_file.h"

namespace dupward {
namespace {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;

// Big enough to make the system calls cheap, small enough that a block read
// into it is still in the processor's cache when it is searched.
constexpr size_t kBlockSize = 256 * 1024;
constexpr size_t kPageSize = 4096;

// Clean stretches are examined this many bytes at a time.
constexpr size_t kChunk = 128;
// A chunk that needs a closer look is looked at again in words this big.
constexpr size_t kWord = 8;

// Longer numbers (never seen on a real board) take the exact path throughout,
// which keeps the cost of checking a possible match small on the fast one.
constexpr size_t kLongestQuickNumber = 256;

// How much of the file, and how many of the number's rarest bytes, go into
// choosing the bytes the quick path looks for.
constexpr size_t kProbeSample = 256 * 1024;
constexpr size_t kProbeCandidates = 12;

unsigned char FoldCase(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// A number byte compared against a file byte: a letter matches both of its
// cases, anything else only itself.  (b | mask) == value says the same as
// FoldCase(b) == number byte, without a branch.
struct FoldedByte {
  unsigned char mask = 0;
  unsigned char value = 0;
};

FoldedByte FoldedByteFor(unsigned char upper) {
  const bool letter = upper >= 'A' && upper <= 'Z';
  const unsigned char mask = letter ? 0x20 : 0x00;
  return {mask, static_cast<unsigned char>(upper | mask)};
}

#if defined(__GNUC__)
#define DUPWARD_INLINE inline __attribute__((always_inline))
#else
#define DUPWARD_INLINE inline
#endif

// Whether the byte at `p` needs a closer look: it could start a match (both
// probe bytes of the number in place), is a NUL or Ctrl-Z, or is a line feed
// that does not follow a carriage return but comes before one (which makes
// that carriage return data).  Such a byte gives 0, any other byte more; the
// test is written with xor, or and min so the compiler can take many bytes at
// a time.  The byte before `p` and the bytes up to `far` past it must be
// there.
DUPWARD_INLINE unsigned char Notable(const unsigned char* p, size_t near, size_t far,
                                     FoldedByte near_byte, FoldedByte far_byte) {
  const unsigned char c = p[0];
  const unsigned char return_after_line_feed = static_cast<unsigned char>(
      (c ^ kLineFeed) | (p[1] ^ kReturn) | static_cast<unsigned char>(p[-1] == kReturn));
  const unsigned char probes = static_cast<unsigned char>(
      ((p[near] | near_byte.mask) ^ near_byte.value) | ((p[far] | far_byte.mask) ^ far_byte.value));
  const unsigned char end_mark = static_cast<unsigned char>(c ^ kCtrlZ);
  const unsigned char nul_or_end = c < end_mark ? c : end_mark;
  const unsigned char trouble =
      nul_or_end < return_after_line_feed ? nul_or_end : return_after_line_feed;
  return trouble < probes ? trouble : probes;
}

struct ChunkSummary {
  unsigned char least;    // 0 when some byte needs a closer look
  unsigned char returns;  // carriage returns among the bytes
};

// Notable() over the `kBytes` bytes from `p`, and their carriage returns
// when `kCountReturns`.
template <size_t kBytes, bool kCountReturns>
DUPWARD_INLINE ChunkSummary Summarize(const unsigned char* p, size_t near, size_t far,
                                      FoldedByte near_byte, FoldedByte far_byte) {
  static_assert(kBytes < 256, "the count of carriage returns must fit a byte");
  unsigned char least = 0xFF;
  unsigned char returns = 0;
  for (size_t i = 0; i < kBytes; ++i) {
    const unsigned char notable = Notable(p + i, near, far, near_byte, far_byte);
    least = notable < least ? notable : least;
    if (kCountReturns) returns = static_cast<unsigned char>(returns + (p[i] == kReturn));
  }
  return {least, returns};
}

// Notable() for each of the `kBytes` bytes from `p`, into `marks`.
template <size_t kBytes>
DUPWARD_INLINE void Mark(const unsigned char* p, size_t near, size_t far, FoldedByte near_byte,
                         FoldedByte far_byte, unsigned char* marks) {
  for (size_t i = 0; i < kBytes; ++i) marks[i] = Notable(p + i, near, far, near_byte, far_byte);
}

// True when one of the eight bytes of `word` is 0.
bool HasZeroByte(uint64_t word) {
  return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
}

// How many of the eight bytes of `word` are `byte`.
int CountByte(uint64_t word, unsigned char byte) {
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t x = word ^ (0x0101010101010101ULL * byte);
  // The top bit of each byte of `zero` is set exactly where x has a 0 byte.
  const uint64_t zero = ~(((x & low7) + low7) | x | low7);
  // Each such byte becomes a 1 and the multiplication adds them all up in
  // the top byte.
  return static_cast<int>(((zero >> 7) * 0x0101010101010101ULL) >> 56);
}

uint64_t LoadWord(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// How often the two probe bytes stand in place in `sample`.
size_t CountPairs(const unsigned char* sample, size_t size, size_t near, size_t far,
                  FoldedByte near_byte, FoldedByte far_byte) {
  size_t count = 0;
  size_t i = 0;
  // In runs short enough for a byte-wide count, which vectorizes well.
  constexpr size_t kRun = 255;
  for (; i + far + kRun <= size; i += kRun) {
    unsigned char run = 0;
    for (size_t k = i; k < i + kRun; ++k) {
      run = static_cast<unsigned char>(run +
                                       (((sample[k + near] | near_byte.mask) == near_byte.value) &
                                        ((sample[k + far] | far_byte.mask) == far_byte.value)));
    }
    count += run;
  }
  for (; i + far < size; ++i) {
    count += static_cast<size_t>(((sample[i + near] | near_byte.mask) == near_byte.value) &
                                 ((sample[i + far] | far_byte.mask) == far_byte.value));
  }
  return count;
}

// Where the processor has wider vector instructions than the ones every
// machine of its family has, the compiler makes a copy of the hot loop for
// them and the loader picks the one that runs (a GNU C library service).
#if defined(__GNUC__) && defined(__x86_64__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define DUPWARD_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DUPWARD_WIDE_VECTORS
#endif

// Passes over whole chunks from `from` that need no closer look, adding up
// their carriage returns when `kCountReturns`, and returns where the first
// that does begins (or where fewer than a chunk is left before `end`; the
// bytes up to `far` past `end` must be there).
template <bool kCountReturns>
DUPWARD_INLINE size_t SkipPlainChunks(const unsigned char* bytes, size_t from, size_t end,
                                      size_t near, size_t far, FoldedByte near_byte,
                                      FoldedByte far_byte, uint64_t& returns) {
  uint64_t counted = 0;
  for (; from + kChunk <= end; from += kChunk) {
    const ChunkSummary whole =
        Summarize<kChunk, kCountReturns>(bytes + from, near, far, near_byte, far_byte);
    if (whole.least == 0) break;
    counted += whole.returns;
  }
  returns += counted;
  return from;
}

// The two kinds of the hot loop, each compiled for every vector width.
DUPWARD_WIDE_VECTORS size_t SkipPlainChunksCountingLines(const unsigned char* bytes, size_t from,
                                                         size_t end, size_t near, size_t far,
                                                         FoldedByte near_byte, FoldedByte far_byte,
                                                         uint64_t& returns) {
  return SkipPlainChunks<true>(bytes, from, end, near, far, near_byte, far_byte, returns);
}

DUPWARD_WIDE_VECTORS size_t SkipPlainChunksOnly(const unsigned char* bytes, size_t from, size_t end,
                                                size_t near, size_t far, FoldedByte near_byte,
                                                FoldedByte far_byte, uint64_t& returns) {
  return SkipPlainChunks<false>(bytes, from, end, near, far, near_byte, far_byte, returns);
}

// Follows the file byte by byte through the same states as LineReader, and
// over stretches of whole lines where every carriage return ends a line
// many bytes at a time.
class Scanner {
 public:
  // Without `count_lines` the quick path does not keep count of lines, and
  // line() means nothing.
  Scanner(std::string_view upper_number, bool count_lines)
      : count_lines_(count_lines),
        number_(upper_number.begin(), upper_number.end()),
        fallback_(number_.size()) {
    quick_ = !number_.empty() && number_.size() <= kLongestQuickNumber;
    for (unsigned char c : number_) {
      // A carriage return in the number can only match one taken as data,
      // and NUL, Ctrl-Z or a lower-case letter can never match; all of them
      // need the exact rules.
      if (c == kNul || c == kReturn || c == kCtrlZ || (c >= 'a' && c <= 'z')) quick_ = false;
    }
    folded_.reserve(number_.size());
    for (unsigned char c : number_) folded_.push_back(FoldedByteFor(c));
    // Longest proper border of each prefix, for the exact path's matcher.
    for (size_t i = 1, k = 0; i < number_.size(); ++i) {
      while (k > 0 && number_[i] != number_[k]) k = fallback_[k - 1];
      if (number_[i] == number_[k]) ++k;
      fallback_[i] = k;
    }
  }

  // Takes the next bytes of the file; a Ctrl-Z among them ends the text.
  // Returns true once a line holding the number has been seen.  The byte
  // before `bytes` must be readable and must not be a carriage return.
  bool Feed(const unsigned char* bytes, size_t size) {
    size_t pos = 0;
    while (pos < size && !found_ && !ended_) {
      if (quick_ && !line_open_ && !after_return_) {
        const size_t next = QuickLines(bytes, pos, size);
        if (found_) break;
        if (next != pos) {
          pos = next;
          continue;
        }
      }
      pos = ExactBytes(bytes, pos, size);
    }
    return found_;
  }

  bool found() const { return found_; }
  bool ended() const { return ended_; }
  uint64_t line() const { return line_; }

 private:
  // The exact rules, one byte at a time, from `pos`.  With the quick path in
  // use it stops once a line has ended and the byte after its carriage
  // return has been seen to, so the quick path can take the next line.
  size_t ExactBytes(const unsigned char* bytes, size_t pos, size_t size) {
    const uint64_t entry_line = line_;
    const bool entered_after_return = after_return_;
    while (pos < size) {
      if (quick_ && !line_open_ && !after_return_ && (line_ > entry_line || entered_after_return)) {
        return pos;
      }
      const unsigned char c = bytes[pos];
      if (c == kCtrlZ) {
        ended_ = true;
        return pos;
      }
      if (c == kNul) {
        ++pos;
        continue;
      }
      if (after_return_) {
        after_return_ = false;
        if (c == kLineFeed) ++pos;
        continue;
      }
      ++pos;
      if (!line_open_) {
        line_open_ = true;
        kept_ = 0;
        matched_ = 0;
        after_data_line_feed_ = false;
      }
      if (c == kReturn && !after_data_line_feed_) {
        line_open_ = false;
        after_return_ = true;
        ++line_;
        continue;
      }
      after_data_line_feed_ = c == kLineFeed;
      if (kept_ == kMaxLineLength) {
        pos = SkipPastTheCut(bytes, pos, size);
        continue;
      }
      ++kept_;
      if (Step(FoldCase(c))) {
        found_ = true;
        return pos;
      }
    }
    return pos;
  }

  // In a line past kMaxLineLength bytes nothing more is kept, and only a
  // carriage return or Ctrl-Z can change what happens; returns the position
  // of the next one (or `size`), with the state as the bytes before it leave
  // it.
  size_t SkipPastTheCut(const unsigned char* bytes, size_t pos, size_t size) {
    const unsigned char* from = bytes + pos;
    const void* found = std::memchr(from, kReturn, size - pos);
    const size_t next_return =
        found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - bytes) : size;
    found = std::memchr(from, kCtrlZ, next_return - pos);
    const size_t next =
        found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - bytes) : next_return;
    // Whether a return is data depends only on the last byte other than NUL.
    for (size_t i = next; i > pos; --i) {
      if (bytes[i - 1] != kNul) {
        after_data_line_feed_ = bytes[i - 1] == kLineFeed;
        break;
      }
    }
    return next;
  }

  // Advances the matcher over one kept byte of the current line.
  bool Step(unsigned char c) {
    if (number_.empty()) return true;
    while (matched_ > 0 && number_[matched_] != c) matched_ = fallback_[matched_ - 1];
    if (number_[matched_] == c) ++matched_;
    return matched_ == number_.size();
  }

  // Starting at the first byte of a line (any line feed of the previous line
  // end already consumed), takes the whole lines up to the first NUL,
  // Ctrl-Z, or line feed that neither follows a carriage return nor starts
  // the stretch but comes before one, or up to the end of the bytes.  In
  // that stretch every carriage return ends a line (a carriage return is
  // data only right after a data line feed), a line feed right after one
  // belongs to it, and every other byte is kept.  Returns where the exact path must
  // go on: after the stretch's last carriage return, or `start` when the
  // stretch holds none.
  size_t QuickLines(const unsigned char* bytes, size_t start, size_t size) {
    if (!probes_chosen_) ChooseProbes(bytes + start, size - start);
    const size_t near = near_probe_;
    const size_t far = far_probe_;
    const size_t look_ahead = far > 0 ? far : 1;
    const FoldedByte near_byte = folded_[near];
    const FoldedByte far_byte = folded_[far];
    span_start_ = start;
    scanned_to_ = start;
    last_return_ = kNone;
    uint64_t returns = 0;
    size_t stop = size;  // first byte outside the stretch
    size_t chunk = start;
    for (;;) {
      size_t chunk_end;
      bool whole_chunk;  // with all its look-ahead bytes there
      if (size > look_ahead) {
        chunk = (count_lines_ ? SkipPlainChunksCountingLines : SkipPlainChunksOnly)(
            bytes, chunk, size - look_ahead, near, far, near_byte, far_byte, returns);
      }
      whole_chunk = chunk + kChunk + look_ahead <= size;
      if (whole_chunk) {
        chunk_end = chunk + kChunk;
      } else {
        if (chunk >= size) break;
        chunk_end = size;
      }
      // Narrow the look down to words of eight bytes before going byte by
      // byte.
      // (Local, so the compiler knows the marks are not the bytes.)
      unsigned char marks[kChunk];
      if (whole_chunk) Mark<kChunk>(bytes + chunk, near, far, near_byte, far_byte, marks);
      for (size_t part = chunk; part < chunk_end && stop == size; part += kWord) {
        const size_t part_end = std::min(part + kWord, chunk_end);
        if (whole_chunk && !HasZeroByte(LoadWord(marks + (part - chunk)))) {
          if (count_lines_)
            returns += static_cast<uint64_t>(CountByte(LoadWord(bytes + part), kReturn));
          continue;
        }
        for (size_t i = part; i < part_end; ++i) {
          const unsigned char c = bytes[i];
          // (A line feed that ends the bytes is in the last, unfinished
          // line, which the exact path takes over anyway.)
          if (c == kNul || c == kCtrlZ ||
              (c == kLineFeed && i + 1 < size && bytes[i + 1] == kReturn &&
               (i == start || bytes[i - 1] != kReturn))) {
            stop = i;
            break;
          }
          if (c == kReturn) {
            ++returns;
          } else if (i + far < size && (bytes[i + near] | near_byte.mask) == near_byte.value &&
                     (bytes[i + far] | far_byte.mask) == far_byte.value &&
                     MatchesAt(bytes, i, size)) {
            line_ += returns;
            found_ = true;
            return i;
          }
        }
      }
      if (stop != size) break;
      chunk = chunk_end;
    }
    size_t last_return = stop;
    while (last_return > start && bytes[last_return - 1] != kReturn) --last_return;
    if (last_return == start) return start;
    line_ += returns;
    after_return_ = true;
    return last_return;
  }

  // Picks the two bytes of the number that the quick path looks for first:
  // the pair seen together least often in a sample of the file, farther
  // apart on a tie (numbers of the same layout share their punctuation).
  void ChooseProbes(const unsigned char* sample, size_t size) {
    probes_chosen_ = true;
    const size_t length = number_.size();
    size = std::min(size, kProbeSample);
    // Only the rarest few positions are paired up, to keep this quick.
    std::array<size_t, 256> seen{};
    for (size_t i = 0; i < size; ++i) ++seen[FoldCase(sample[i])];
    std::vector<size_t> positions(length);
    for (size_t j = 0; j < length; ++j) positions[j] = j;
    std::stable_sort(positions.begin(), positions.end(),
                     [&](size_t x, size_t y) { return seen[number_[x]] < seen[number_[y]]; });
    positions.resize(std::min(length, kProbeCandidates));
    near_probe_ = 0;
    far_probe_ = length - 1;
    size_t best_count = static_cast<size_t>(-1);
    for (size_t x = 0; x < positions.size(); ++x) {
      for (size_t y = x + 1; y < positions.size(); ++y) {
        const size_t near = std::min(positions[x], positions[y]);
        const size_t far = std::max(positions[x], positions[y]);
        const FoldedByte near_byte = folded_[near];
        const FoldedByte far_byte = folded_[far];
        const size_t count = CountPairs(sample, size, near, far, near_byte, far_byte);
        if (count < best_count || (count == best_count && far - near > far_probe_ - near_probe_)) {
          best_count = count;
          near_probe_ = near;
          far_probe_ = far;
        }
      }
    }
  }

  // True when a match of the number starting at `at` lies within one line of
  // the current stretch, inside the part of that line a reader keeps.
  bool MatchesAt(const unsigned char* bytes, size_t at, size_t size) {
    const size_t length = number_.size();
    if (at + length > size) return false;
    for (size_t j = 0; j < length; ++j) {
      if ((bytes[at + j] | folded_[j].mask) != folded_[j].value) return false;
    }
    // The number holds no carriage return, so the match is inside one line;
    // it must not begin with the line feed of the previous line's end.
    if (at > span_start_ && bytes[at] == kLineFeed && bytes[at - 1] == kReturn) return false;
    if (at + length - span_start_ <= kMaxLineLength) return true;
    return at + length - LineStart(bytes, at) <= kMaxLineLength;
  }

  // First kept byte of the line holding `at`.  Calls come in rising order of
  // `at` within a stretch, so each byte is looked at once.
  size_t LineStart(const unsigned char* bytes, size_t at) {
    for (size_t i = at; i > scanned_to_; --i) {
      if (bytes[i - 1] == kReturn) {
        last_return_ = i - 1;
        break;
      }
    }
    scanned_to_ = at;
    if (last_return_ == kNone) return span_start_;
    const size_t after = last_return_ + 1;
    return bytes[after] == kLineFeed ? after + 1 : after;
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  const bool count_lines_;
  std::vector<unsigned char> number_;
  std::vector<FoldedByte> folded_;
  std::vector<size_t> fallback_;
  bool quick_ = false;
  bool probes_chosen_ = false;
  size_t near_probe_ = 0;
  size_t far_probe_ = 0;

  // The reader's state between bytes.
  bool line_open_ = false;     // a line has begun and not yet ended
  bool after_return_ = false;  // a line just ended; a line feed now belongs to it
  bool after_data_line_feed_ = false;
  size_t kept_ = 0;     // bytes kept of the current line
  size_t matched_ = 0;  // bytes of the number matched at the end of them
  uint64_t line_ = 0;   // index of the current line
  bool found_ = false;
  bool ended_ = false;  // Ctrl-Z seen: nothing after it is part of the text

  // The stretch the quick path is in.
  size_t span_start_ = 0;
  size_t scanned_to_ = 0;
  size_t last_return_ = kNone;
};

Scanner ScanFile(File& file, std::string_view upper_number, bool count_lines) {
  file.Seek(0);
  Scanner scanner(upper_number, count_lines);
  // The system copies into a buffer that starts on a page boundary several
  // times faster than into one that does not.  The byte before the block is
  // there for the scanner to look back at.
  std::vector<char> storage(kBlockSize + 2 * kPageSize, '\0');
  void* aligned = storage.data() + 1;
  size_t space = storage.size() - 1;
  char* const block = static_cast<char*>(std::align(kPageSize, kBlockSize, aligned, space));
  for (;;) {
    const size_t size = file.Read(block, kBlockSize);
    if (size == 0) break;
    scanner.Feed(reinterpret_cast<const unsigned char*>(block), size);
    if (scanner.found() || scanner.ended()) break;
  }
  return scanner;
}

}  // namespace

NumberScanResult ScanForNumber(File& file, std::string_view upper_number) {
  const Scanner scanner = ScanFile(file, upper_number, true);
  return {scanner.found(), scanner.found() ? scanner.line() : 0};
}

bool FileHoldsNumber(File& file, std::string_view upper_number) {
  return ScanFile(file, upper_number, false).found();
}

}  // namespace dupward
