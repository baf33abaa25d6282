// How the scan works
//
// The scan gives exactly the answer of reading DUPWARD.DAT with LineReader
// and testing each line, but it never builds a line.  It works on the text:
// the file's bytes up to the first Ctrl-Z with every NUL dropped.  In the
// text a line ends at each carriage return except one right after a data
// line feed; a line feed right after a line-ending carriage return belongs
// to the line end; every other byte belongs to a line.  So a line holds the
// number exactly when the number stands somewhere in the text such that
//   - no line-ending carriage return is among its bytes,
//   - it does not begin with the line feed of a line end, and
//   - it ends within the first kMaxLineLength bytes of its line.
// The scan finds each place in the text where the number stands and only
// then asks these three questions; how the line ends fall is worked out
// lazily, for the stretch before that place.
//
// Blocks.  Where the file can be mapped (File::MapWindow), it is taken a
// window of kWindowSize at a time and searched in place, without a copy; one
// window is mapped at a time.  The search loop looks out for NULs and Ctrl-Z
// as it goes; at the first one, the block ends there and the rest of the
// window is copied out, a block of kBlockSize at a time, with the NULs
// packed out and the text cut at a Ctrl-Z on the way (packing them out in
// the window itself would make the system copy its pages one by one).
// Where the file cannot be mapped, it is read in blocks of kBlockSize, which
// are made text in place from their first NUL or Ctrl-Z on.
//
// Finding the number (numbers up to scan::kLongestQuickNumber bytes).  Two
// bytes of the number, the probes, are chosen on a sample of the file's
// first block: the pair of positions whose bytes stand together least often
// there.  The search loop (scan_kernels.cc) tests 128 places a step for both
// probes, and 128 bytes further on for NULs and Ctrl-Z, without a branch; a
// step where some place has both probes is narrowed down to those places
// through a bit mask, and they are compared with the whole number two at a
// time, the first six without a branch (lines of near misses give a few in
// every step).  Letters compare in both cases through a mask (FoldedByte).
// Longer numbers are matched a byte at a time with a Knuth-Morris-Pratt
// matcher, which stays linear however the number repeats itself.  The empty
// number needs no search: it is in the first line that holds a byte, that
// is, at the first byte that is neither a CR nor a LF, or at a LF right after
// a LF (a LF at the very start counts as after one).
//
// Placing a find.  Whether a carriage return ends a line depends on the
// bytes before it: in a run of alternating CRs and LFs, every byte is data
// when the run begins with a LF, and every CR ends a line when it begins with
// a CR.  To place a find, the scan searches back from its end for the last
// line-ending carriage return, no further than it has looked before.
//
// Block edges.  The scan's state carries over from block to block, so a
// block edge costs nothing, however the file's reads or windows fall:
//   - every place before `next_` has been searched;
//   - every line end before `resolved_to_` is known: the last of them, the
//     start of the line after it, and what the byte just before
//     `resolved_to_` is (so a run of CRs and LFs can go on in the next block);
//   - the bytes from min(`next_`, `resolved_to_`) on, and the one before
//     them, are still at hand.
// Those bytes (a few dozen at most) move to just before the next block's
// bytes: into the room a window has in front, or the front of the buffer a
// block is read or copied into.
//
// Line numbers serve only the tests: ScanForNumber reads the file a second
// time, up to the find, to count the line ends before it.
#include "phonedb/phone_scan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "io/text_file.h"
#include "phonedb/scan_kernels.h"

namespace dupward {
namespace {

using scan::FoldedByte;
using scan::Kernels;
using scan::kLongestQuickNumber;
using scan::kReadAhead;

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;

// The file is mapped a window at a time where it can be (the search then
// reads the system's cache of the file without a copy).  One window is
// mapped at a time, so memory stays small; two of the system's large pages
// to a window keep the mapping work small.
constexpr size_t kWindowSize = 2 * kMapWindowAlignment;
// Otherwise it is read in blocks: small enough that a block is still in the
// processor's cache when it is searched, big enough to keep the system calls
// few.
constexpr size_t kBlockSize = 128 * 1024;
constexpr size_t kPageSize = 4096;
// Room in front of each block for the bytes carried over from the last one
// (at most kLongestQuickNumber + 3).
constexpr size_t kCarryRoom = 128;
// The room a window needs around its bytes: for those carried over, and for
// the search loops' reading ahead.
constexpr size_t kMargin = std::max(kCarryRoom, kReadAhead);

// How much of the file, and how many of the number's rarest bytes, go into
// choosing the probes.
constexpr size_t kProbeSample = 32 * 1024;
constexpr size_t kProbeCandidates = 8;

unsigned char FoldCase(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool IsLineEndByte(unsigned char c) { return c == kReturn || c == kLineFeed; }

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

class Scanner {
 public:
  Scanner(const Kernels& kernels, std::string_view upper_number)
      : kernels_(kernels), number_(upper_number.begin(), upper_number.end()) {
    bool possible = number_.size() <= kMaxLineLength;
    for (unsigned char c : number_) {
      // A line never holds a NUL, a Ctrl-Z or (upper-cased) a small letter.
      if (c == kNul || c == kCtrlZ || (c >= 'a' && c <= 'z')) possible = false;
    }
    if (number_.empty()) {
      way_ = Way::kFirstByte;
    } else if (!possible) {
      way_ = Way::kNever;
    } else if (number_.size() <= kLongestQuickNumber) {
      way_ = Way::kQuick;
    } else {
      way_ = Way::kMatcher;
      // Longest proper border of each prefix.
      fallback_.assign(number_.size(), 0);
      for (size_t i = 1, k = 0; i < number_.size(); ++i) {
        while (k > 0 && number_[i] != number_[k]) k = fallback_[k - 1];
        if (number_[i] == number_[k]) ++k;
        fallback_[i] = k;
      }
    }
  }

  // Reads `file` from its start; true when a line holds the number.
  bool Run(File& file) {
    file.Seek(0);
    // The bytes carried over from the last block (see the overview); at the
    // start, the byte before the text: none for the line rules, but a LF for
    // the empty number's search, which takes a LF at the start as data.
    const unsigned char before_text = way_ == Way::kFirstByte ? kLineFeed : kNul;
    const unsigned char* carried_from = &before_text;
    size_t carried = 1;
    int64_t text_start = 0;  // the text position of the block's first byte
    uint64_t offset = 0;     // the file offset of the next window or read
    bool mapping = true;
    std::unique_ptr<MappedWindow> window;
    std::vector<unsigned char> storage;  // for blocks read or copied
    for (;;) {
      unsigned char* block = nullptr;
      size_t got = 0;
      bool is_text = false;  // the block's bytes are text already
      if (!copying_ && mapping && !ended_) {
        std::unique_ptr<MappedWindow> next = file.MapWindow(offset, kWindowSize, kMargin);
        if (next) {
          block = next->data();
          got = next->size();
          std::memmove(block - carried, carried_from, carried);
          if (window) window->Release();
          window = std::move(next);
          offset += kWindowSize;
          in_window_ = true;
          window_used_ = 0;
          // A window short of its size ends at the end of the file.
          no_more_ = got < kWindowSize;
        } else {
          mapping = false;
          file.Seek(offset);
        }
      }
      if (block == nullptr) {
        block = ReadBlock(storage);
        std::memmove(block - carried, carried_from, carried);
        in_window_ = false;
        if (copying_) {
          // The rest of a window that holds NULs or a Ctrl-Z, made text a
          // block at a time.
          const size_t taken = std::min(kBlockSize, window->size() - window_used_);
          got = kernels_.copy_text(block, window->data() + window_used_, taken, &ended_);
          window_used_ += taken;
          copying_ = window_used_ < window->size() && !ended_;
          no_more_ = !copying_ && window->size() < kWindowSize;
          is_text = true;
        } else {
          if (window) window->Release();
          window.reset();
          got = ended_ ? 0 : file.Read(reinterpret_cast<char*>(block), kBlockSize);
          no_more_ = got == 0;
        }
      }
      buffer_ = block - kCarryRoom;
      origin_ = text_start - static_cast<int64_t>(kCarryRoom);
      const size_t begin = kCarryRoom - carried + 1;  // the first byte kept from before
      end_ = kCarryRoom + got;
      data_end_ = Position(end_);
      clean_to_ = is_text ? end_ : kCarryRoom;
      // The search loop makes the text as it goes; the other ways take it
      // made.
      if (way_ != Way::kQuick) MakeText();
      switch (way_) {
        case Way::kQuick:
          QuickRound(begin);
          break;
        case Way::kMatcher:
          MatcherRound(no_more_ || ended_);
          break;
        case Way::kFirstByte:
          FirstByteRound();
          break;
        case Way::kNever:
          next_ = data_end_;
          break;
      }
      if (found_ || no_more_ || ended_) {
        // (Before the window goes: the last bytes are still needed.)
        if (!found_) ending_ = Ending();
        if (window) window->Release();
        return found_;
      }

      // What the next block needs (see the overview).
      int64_t keep_from = next_;
      if (way_ == Way::kQuick || way_ == Way::kMatcher) {
        Resolve(std::min(next_, data_end_ - 1));
        keep_from = std::min(next_, resolved_to_);
      }
      const size_t from = Index(keep_from) - 1;
      carried_from = buffer_ + from;
      carried = end_ - from;
      text_start = data_end_;
    }
  }

  // The text position of a byte of the first line that holds the number,
  // once Run has found it.
  uint64_t found_at() const { return static_cast<uint64_t>(found_at_); }

  // How the text ends, once Run has been through it without a find.
  std::optional<TextEnding> ending() const { return ending_; }

 private:
  enum class Way {
    kQuick,      // the search loop, then placing each find
    kMatcher,    // a long number: byte by byte, then placing each find
    kFirstByte,  // the empty number
    kNever,      // a number no line can hold
  };

  // What the byte just before resolved_to_ is to the line rules.
  enum class Kind { kOther, kEndingReturn, kDataReturn, kTakenLineFeed, kDataLineFeed };

  enum class Place { kInLine, kAcrossLineEnd, kPastTheCut };

  // Text positions and buffer indexes.
  int64_t Position(size_t index) const { return origin_ + static_cast<int64_t>(index); }
  size_t Index(int64_t position) const { return static_cast<size_t>(position - origin_); }
  unsigned char Byte(int64_t position) const { return buffer_[Index(position)]; }

  void Found(int64_t position) {
    found_ = true;
    found_at_ = position;
  }

  // The block to read into, in `storage`, which it sets up the first time.
  static unsigned char* ReadBlock(std::vector<unsigned char>& storage) {
    if (storage.empty()) storage.assign(kPageSize + kCarryRoom + kBlockSize + kReadAhead, 0);
    // The system copies into a block that starts on a page boundary several
    // times faster than into one that does not.
    const uintptr_t start = reinterpret_cast<uintptr_t>(storage.data()) + kCarryRoom;
    return storage.data() + kCarryRoom + (kPageSize - start % kPageSize) % kPageSize;
  }

  // Makes the bytes of the buffer from clean_to_ on text: packs out the
  // NULs and cuts the text at a Ctrl-Z.
  void MakeText() {
    if (clean_to_ < end_) {
      const size_t first =
          clean_to_ + kernels_.find_nul_or_end(buffer_ + clean_to_, end_ - clean_to_);
      if (first < end_ && in_window_) {
        // Packing NULs out in place would make the system copy the window's
        // pages one by one: this block ends here, and the rest of the window
        // is copied out in blocks and made text there.
        window_used_ = first - kCarryRoom;
        copying_ = true;
        no_more_ = false;
        end_ = first;
      } else if (first < end_) {
        end_ = first + kernels_.drop_nuls(buffer_ + first, end_ - first, &ended_);
      }
    }
    clean_to_ = end_;
    data_end_ = Position(end_);
  }

  void QuickRound(size_t begin) {
    const size_t length = number_.size();
    if (!probes_chosen_) {
      // (A sample that still holds NULs serves as well.)
      ChooseProbes(buffer_ + begin, end_ - begin);
      probes_chosen_ = true;
    }
    // Until the search has been through all the text there is; a NUL or
    // Ctrl-Z it meets changes the text, and so where it ends.
    for (bool again = true; again;) {
      again = false;
      // Short of the end, the byte after a find must be there to place it.
      const bool last = no_more_ || ended_;
      const int64_t limit = data_end_ - static_cast<int64_t>(length) + (last ? 1 : 0);
      while (next_ < limit) {
        const size_t to = Index(limit);
        const scan::Search search =
            kernels_.find_number(buffer_, Index(next_), to, end_, &clean_to_, needle_);
        if (search.dirty != scan::Search::kNone) {
          clean_to_ = search.dirty;
          MakeText();
          next_ = Position(search.at);
          again = true;
          break;
        }
        if (search.at == to) {
          next_ = limit;
          break;
        }
        const int64_t position = Position(search.at);
        const Place place = PlaceOf(position);
        if (place == Place::kInLine) {
          Found(position);
          return;
        }
        if (place == Place::kAcrossLineEnd) {
          next_ = position + 1;
        } else {
          MakeText();
          next_ = AfterNextReturn(position + static_cast<int64_t>(length));
          again = true;
          break;
        }
      }
      if (clean_to_ < end_) {
        MakeText();
        again = true;
      }
    }
  }

  void MatcherRound(bool last) {
    const size_t length = number_.size();
    const int64_t stop = data_end_ - (last ? 0 : 1);
    for (int64_t position = next_; position < stop; ++position) {
      const unsigned char c = FoldCase(Byte(position));
      while (matched_ > 0 && number_[matched_] != c) matched_ = fallback_[matched_ - 1];
      if (number_[matched_] == c) ++matched_;
      if (matched_ < length) continue;
      matched_ = fallback_[matched_ - 1];
      const int64_t start = position + 1 - static_cast<int64_t>(length);
      switch (PlaceOf(start)) {
        case Place::kInLine:
          Found(start);
          return;
        case Place::kAcrossLineEnd:
          break;
        case Place::kPastTheCut:
          // Nothing up to the next CR can be in a line's kept part, and a
          // match across it would be either in the same line or across its
          // end.
          position = AfterNextReturn(position + 1) - 1;
          matched_ = 0;
          break;
      }
    }
    next_ = std::max(next_, stop);
  }

  void FirstByteRound() {
    const size_t at = kernels_.find_content_among_line_ends(buffer_, Index(next_), end_);
    if (at < end_) {
      Found(Position(at));
      return;
    }
    next_ = data_end_;
  }

  // The position after the first CR at or after `from`, or the end of the
  // data when there is none.
  int64_t AfterNextReturn(int64_t from) const {
    const size_t index = Index(from);
    const void* found = std::memchr(buffer_ + index, kReturn, end_ - index);
    if (!found) return data_end_;
    return Position(static_cast<size_t>(static_cast<const unsigned char*>(found) - buffer_)) + 1;
  }

  // Where the number standing at `start` falls.  Calls come in rising order
  // of `start`.
  Place PlaceOf(int64_t start) {
    const int64_t end = start + static_cast<int64_t>(number_.size());
    Resolve(end);
    if (last_line_end_ >= start) return Place::kAcrossLineEnd;
    if (line_start_ > start) return Place::kAcrossLineEnd;  // begins with the LF of a line end
    if (end - line_start_ > static_cast<int64_t>(kMaxLineLength)) return Place::kPastTheCut;
    return Place::kInLine;
  }

  // Whether the CR or LF at `position` (at or after resolved_to_) is data,
  // from the run of alternating CRs and LFs it stands in; sets `run_start`
  // to where that run begins, or resolved_to_ if it began before.
  bool IsData(int64_t position, int64_t& run_start) const {
    int64_t j = position;
    while (j > resolved_to_ && IsLineEndByte(Byte(j - 1)) && Byte(j - 1) != Byte(j)) --j;
    run_start = j;
    const unsigned char first = Byte(j);
    if (j == resolved_to_) {
      const bool goes_on =
          first == kLineFeed
              ? boundary_ == Kind::kEndingReturn || boundary_ == Kind::kDataReturn
              : boundary_ == Kind::kTakenLineFeed || boundary_ == Kind::kDataLineFeed;
      if (goes_on) return boundary_ == Kind::kDataReturn || boundary_ == Kind::kDataLineFeed;
    }
    return first == kLineFeed;
  }

  // Learns the line ends before `to` (<= the end of the data).
  void Resolve(int64_t to) {
    if (to <= resolved_to_) return;
    int64_t before = to;
    while (before > resolved_to_) {
      const size_t index = kernels_.find_last_return(buffer_, Index(resolved_to_), Index(before));
      if (index == Index(before)) break;
      const int64_t position = Position(index);
      int64_t run_start;
      if (!IsData(position, run_start)) {
        last_line_end_ = position;
        const bool takes_line_feed = position + 1 < data_end_ && Byte(position + 1) == kLineFeed;
        line_start_ = position + 1 + (takes_line_feed ? 1 : 0);
        break;
      }
      before = run_start;
    }
    Kind kind = Kind::kOther;
    const unsigned char c = Byte(to - 1);
    if (IsLineEndByte(c)) {
      int64_t run_start;
      const bool data = IsData(to - 1, run_start);
      if (c == kReturn) {
        kind = data ? Kind::kDataReturn : Kind::kEndingReturn;
      } else {
        kind = data ? Kind::kDataLineFeed : Kind::kTakenLineFeed;
      }
    }
    boundary_ = kind;
    resolved_to_ = to;
  }

  // How the text ends, the search having been through all of it.
  std::optional<TextEnding> Ending() {
    switch (way_) {
      case Way::kFirstByte:
        // No line holds a byte, so every line there is has ended.
        return TextEnding::kLineEnded;
      case Way::kNever:
        return std::nullopt;
      case Way::kQuick:
      case Way::kMatcher:
        break;
    }
    if (data_end_ == 0) return TextEnding::kLineEnded;
    Resolve(data_end_);
    switch (boundary_) {
      case Kind::kEndingReturn:
      case Kind::kTakenLineFeed:
        return TextEnding::kLineEnded;
      case Kind::kDataLineFeed:
        return TextEnding::kAfterDataLineFeed;
      case Kind::kOther:
      case Kind::kDataReturn:
        break;
    }
    return TextEnding::kInsideLine;
  }

  // Picks the probes: the pair of the number's bytes seen together least
  // often in a sample of the file, farther apart on a tie (numbers of the
  // same layout share their punctuation).
  void ChooseProbes(const unsigned char* sample, size_t size) {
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
    size_t best_near = 0;
    size_t best_far = length - 1;
    size_t best_count = static_cast<size_t>(-1);
    for (size_t x = 0; x < positions.size(); ++x) {
      for (size_t y = x + 1; y < positions.size(); ++y) {
        const size_t near = std::min(positions[x], positions[y]);
        const size_t far = std::max(positions[x], positions[y]);
        const size_t count = CountPairs(sample, size, near, far, scan::FoldedByteFor(number_[near]),
                                        scan::FoldedByteFor(number_[far]));
        if (count < best_count || (count == best_count && far - near > best_far - best_near)) {
          best_count = count;
          best_near = near;
          best_far = far;
        }
      }
    }
    const std::string_view number(reinterpret_cast<const char*>(number_.data()), length);
    needle_ = scan::MakeNeedle(number, best_near, best_far);
  }

  const Kernels& kernels_;
  std::vector<unsigned char> number_;
  Way way_ = Way::kNever;
  std::vector<size_t> fallback_;  // the matcher's
  size_t matched_ = 0;            // bytes of the number the matcher has in hand
  bool probes_chosen_ = false;
  scan::Needle needle_;

  unsigned char* buffer_ = nullptr;
  int64_t origin_ = 0;    // the text position of buffer index 0
  size_t end_ = 0;        // the index after the last byte in the buffer
  int64_t data_end_ = 0;  // and its text position
  size_t clean_to_ = 0;   // the bytes before this index are text
  bool ended_ = false;    // a Ctrl-Z has been met
  bool no_more_ = false;  // no bytes follow the ones in the buffer
  // Where the bytes come from: a window searched in place, or (copying_)
  // the rest of the window copied out, window_used_ bytes of it so far.
  bool in_window_ = false;
  bool copying_ = false;
  size_t window_used_ = 0;

  int64_t next_ = 0;  // every place before it has been searched
  int64_t resolved_to_ = 0;
  int64_t last_line_end_ = -1;  // the last line-ending CR before resolved_to_, or -1
  int64_t line_start_ = 0;      // the first byte of the line after it
  Kind boundary_ = Kind::kOther;

  bool found_ = false;
  int64_t found_at_ = 0;
  std::optional<TextEnding> ending_;
};

// The number of lines that end before the text position `position`.
uint64_t LinesBefore(File& file, uint64_t position) {
  file.Seek(0);
  std::vector<char> block(64 * 1024);
  uint64_t lines = 0;
  uint64_t at = 0;
  bool after_line_end = false;
  bool after_data_line_feed = false;
  for (;;) {
    const size_t got = file.Read(block.data(), block.size());
    for (size_t i = 0; i < got; ++i) {
      const unsigned char c = static_cast<unsigned char>(block[i]);
      if (c == kNul) continue;
      if (at == position) return lines;
      ++at;
      const bool ends_line = c == kReturn && !after_data_line_feed;
      after_data_line_feed = c == kLineFeed && !after_line_end;
      after_line_end = ends_line;
      lines += ends_line ? 1 : 0;
    }
    if (got == 0) return lines;
  }
}

}  // namespace

namespace scan {

NumberScanResult ScanForNumberWith(const Kernels& kernels, File& file,
                                   std::string_view upper_number) {
  Scanner scanner(kernels, upper_number);
  if (!scanner.Run(file)) return {false, 0, scanner.ending()};
  return {true, LinesBefore(file, scanner.found_at()), std::nullopt};
}

}  // namespace scan

NumberScanResult ScanForNumber(File& file, std::string_view upper_number) {
  return scan::ScanForNumberWith(scan::BestKernels(), file, upper_number);
}

bool FileHoldsNumber(File& file, std::string_view upper_number) {
  return Scanner(scan::BestKernels(), upper_number).Run(file);
}

NumberSearch SearchForNumber(File& file, std::string_view upper_number) {
  Scanner scanner(scan::BestKernels(), upper_number);
  const bool found = scanner.Run(file);
  return {found, found ? std::nullopt : scanner.ending()};
}

}  // namespace dupward
