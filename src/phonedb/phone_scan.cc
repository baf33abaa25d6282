// How the scan works
//
// The scan gives exactly the answer of reading DUPWARD.DAT with LineReader
// and testing each line, but it never builds a line.  It works on the text:
// the file's bytes up to the first Ctrl-Z with every NUL dropped, whose bytes
// fall into lines by the roles io/dos_text.h gives them.  So a line holds the
// number exactly when the number stands somewhere in the text such that
//   - no line-ending carriage return is among its bytes,
//   - it does not begin with the line feed of a line end, and
//   - it ends within the first kMaxLineLength bytes of its line.
// The scan finds each place in the text where the number stands and only
// then asks these three questions; how the line ends fall is worked out
// lazily, for the stretch before that place.
//
// Blocks.  Where the file can be mapped (File::MapWindow), it is taken a
// window of kScanWindowSize at a time and searched in place, without a copy; one
// window is mapped at a time.  The search loop looks out for NULs and Ctrl-Z
// as it goes; at the first one, the block ends there and the rest of the
// window is copied out, a block of kBlockSize at a time, with the NULs
// packed out and the text cut at a Ctrl-Z on the way (packing them out in
// the window itself would make the system copy its pages one by one).
// Where the file cannot be mapped, it is read in blocks of kBlockSize, which
// are made text in place from their first NUL or Ctrl-Z on.  So is the
// stretch after a window the system was slow to map (MappedWindow::slow: it
// holds that part of the file in small pages, whose mapping costs more than
// a copy into a block the processor's cache holds); the stretch doubles with
// each slow window in a row, up to kLongestReadStretch, and the next window
// is mapped where it ends.
//
// Finding the number (numbers up to scan::kLongestProbedNumber bytes).  Two
// bytes of the number, the probes, are chosen on a sample of the file's
// first block: the pair of positions whose bytes stand together least often
// there.  The search loop (scan_kernels.cc) tests 128 places a step for both
// probes, and 128 bytes further on for NULs and Ctrl-Z, without a branch; a
// step where some place has both probes is narrowed down to those places
// through a bit mask, and they are compared with the whole number two at a
// time, the first six without a branch (with AVX-512, four at a time, the
// first eight without a branch: lines of near misses give a few in every
// step).  Letters compare in both cases through a mask (FoldedByte).
// Longer numbers are matched a byte at a time with a Knuth-Morris-Pratt
// matcher, which stays linear however the number repeats itself.  The empty
// number needs no search: it is in the first line that holds a byte, at the
// first byte of the text whose role is in a line.
//
// Placing a find.  Whether a carriage return ends a line depends on the
// bytes before it, but only back to the start of the run of CRs and LFs it
// stands in, or to the second of two equal bytes in that run (a CR after a
// CR ends a line, a LF after a LF is data, whatever came before them).  To
// place a find, the scan searches back from its end for the last carriage
// return, walks the rules forward from where that run starts to learn whether
// it ends a line, and goes on back while it does not, no further than it has
// looked before.
//
// Block edges.  The scan's state carries over from block to block, so a
// block edge costs nothing, however the file's reads or windows fall:
//   - every place before `searched_to_` has been searched;
//   - every line end before `resolved_to_` is known: the last of them, the
//     start of the line after it, and the role of the byte just before
//     `resolved_to_` (so a run of CRs and LFs can go on in the next block);
//   - the bytes from min(`searched_to_`, `resolved_to_`) on, and the one
//     before them, are still at hand.
// Those bytes (a few dozen at most) move to just before the next block's
// bytes: into the room a window has in front, or the front of the buffer a
// block is read or copied into.
//
// Where a Ctrl-Z ends the text, the scan notes the stretch of the file whose
// bytes it was taking as it met it, and reads that stretch again at the end
// for the Ctrl-Z's offset: the place of an entry depends on it, and the
// file's bytes before it need not be read a second time to find it.
//
// The search tells where it found the number, as a position in the text;
// ReadFoundLine (phonedb/found_line.h) reads the file a second time, up to
// there, for the line's number and text.
#include "phonedb/phone_scan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "io/dos_text.h"
#include "phonedb/scan_kernels.h"
#include "platform/ascii.h"

namespace dupward {
namespace {

using scan::FoldedByte;
using scan::Kernels;
using scan::kLongestProbedNumber;
using scan::kReadAhead;

constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kReturn = '\r';

// Otherwise it is read in blocks: small enough that a block is still in the
// processor's cache when it is searched, big enough to keep the system calls
// few (a system copying out of small pages copies 256 KiB a call about 4 %
// faster than 128 KiB).
constexpr size_t kBlockSize = 256 * 1024;
constexpr size_t kPageSize = 4096;
// Room in front of each block for the bytes carried over from the last one
// (at most kLongestProbedNumber + 3).
constexpr size_t kCarryRoom = 128;
// The room a window needs around its bytes: for those carried over, and for
// the search loops' reading ahead.
constexpr size_t kMargin = std::max(kCarryRoom, kReadAhead);

// How much of the file, and how many of the number's rarest bytes, go into
// choosing the probes.
constexpr size_t kProbeSample = 32 * 1024;
constexpr size_t kProbeCandidates = 8;

unsigned char FoldCase(unsigned char c) {
  return static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
}

bool IsLineEndByte(unsigned char c) { return c == kReturn || c == kLineFeed; }

// Whether the role of a byte `c` that comes right after `before` is the same
// whatever role the byte before `before` has: then the rules can be walked
// from `c` on without looking further back.
constexpr bool RoleIsSetBy(char before, char c) {
  const ByteRole settled = RoleAfter(RoleAfter(kRoleBeforeText, before), c);
  for (const ByteRole earlier : {ByteRole::kContent, ByteRole::kLineEnd, ByteRole::kLineEndFeed,
                                 ByteRole::kDataFeed, ByteRole::kDataReturn}) {
    if (RoleAfter(RoleAfter(earlier, before), c) != settled) return false;
  }
  return true;
}
// What placing a find relies on (see the overview).
static_assert(RoleIsSetBy('x', '\r') && RoleIsSetBy('x', '\n') && RoleIsSetBy('\r', '\r') &&
              RoleIsSetBy('\n', '\n'));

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
    for (const char c : upper_number) {
      // A line never holds a NUL, a Ctrl-Z or (upper-cased) a small letter.
      if (IsDropped(c) || c == kCtrlZ || IsAsciiLower(c)) possible = false;
    }
    if (number_.empty()) {
      method_ = Method::kFirstLineWithContent;
    } else if (!possible) {
      method_ = Method::kNoLineCanHoldIt;
    } else if (number_.size() <= kLongestProbedNumber) {
      method_ = Method::kProbes;
    } else {
      method_ = Method::kMatcher;
      // Longest proper border of each prefix.
      prefix_borders_.assign(number_.size(), 0);
      for (size_t i = 1, k = 0; i < number_.size(); ++i) {
        while (k > 0 && number_[i] != number_[k]) k = prefix_borders_[k - 1];
        if (number_[i] == number_[k]) ++k;
        prefix_borders_[i] = k;
      }
    }
  }

  // Reads `file` from its start; true when a line holds the number.
  bool Run(File& file) {
    file.Seek(0);
    // The bytes carried over from the last block (see the overview); at the
    // start, the byte before the text: none for the line rules, but a LF for
    // the empty number's search, which takes a LF at the start as data.
    const unsigned char before_text = method_ == Method::kFirstLineWithContent ? kLineFeed : 0;
    const unsigned char* carried_from = &before_text;
    size_t carried = 1;
    int64_t text_start = 0;  // the text position of the block's first byte
    uint64_t offset = 0;     // the file offset of the next window or read
    bool mapping = true;
    // After a window the system was slow to map, the file is read up to
    // here before the next is mapped; the stretch read doubles with each
    // slow window in a row.
    uint64_t map_again_at = 0;
    uint64_t stretch = kScanWindowSize;
    bool positioned = true;  // the file's position is `offset`
    std::unique_ptr<MappedWindow> window;
    std::vector<unsigned char> storage;  // for blocks read or copied
    std::array<unsigned char, kCarryRoom> carry{};
    for (;;) {
      unsigned char* block = nullptr;
      size_t got = 0;
      bool is_text = false;  // the block's bytes are text already
      if (!copying_ && mapping && !ended_ && offset >= map_again_at) {
        // The last window goes first, so that no more than one is in
        // memory (the system maps a window's pages all at once): the bytes
        // carried over wait here.
        std::memcpy(carry.data(), carried_from, carried);
        carried_from = carry.data();
        if (window) window->Release();
        window.reset();
        std::unique_ptr<MappedWindow> next = file.MapWindow(offset, kScanWindowSize, kMargin);
        if (next) {
          block = next->data();
          got = next->size();
          std::memmove(block - carried, carried_from, carried);
          window = std::move(next);
          offset += kScanWindowSize;
          positioned = false;
          if (window->slow()) {
            map_again_at = offset + stretch;
            stretch = std::min(2 * stretch, kLongestReadStretch);
          } else {
            stretch = kScanWindowSize;
          }
          in_window_ = true;
          window_used_ = 0;
          // A window short of its size ends at the end of the file.
          no_more_ = got < kScanWindowSize;
        } else {
          mapping = false;
          file.Seek(offset);
          positioned = true;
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
          if (ended_) {
            const uint64_t from = offset - kScanWindowSize + window_used_;
            ctrl_z_stretch_ = {from, from + taken};
          }
          window_used_ += taken;
          copying_ = window_used_ < window->size() && !ended_;
          no_more_ = !copying_ && window->size() < kScanWindowSize;
          is_text = true;
        } else {
          if (window) window->Release();
          window.reset();
          if (!positioned) file.Seek(offset);
          positioned = true;
          // Up to where a window is mapped again, if one is.
          const size_t wanted =
              mapping ? static_cast<size_t>(std::min<uint64_t>(kBlockSize, map_again_at - offset))
                      : kBlockSize;
          got = ended_ ? 0 : file.Read(reinterpret_cast<char*>(block), wanted);
          read_at_ = offset;
          offset += got;
          no_more_ = got == 0;
        }
      }
      buffer_ = block - kCarryRoom;
      origin_ = text_start - static_cast<int64_t>(kCarryRoom);
      const size_t begin = kCarryRoom - carried + 1;  // the first byte kept from before
      end_ = kCarryRoom + got;
      data_end_ = Position(end_);
      clean_to_ = is_text ? end_ : kCarryRoom;
      // The search loop makes the text as it goes; the other methods take
      // it made.
      if (method_ != Method::kProbes) MakeText();
      switch (method_) {
        case Method::kProbes:
          ProbeRound(begin);
          break;
        case Method::kMatcher:
          MatcherRound(no_more_ || ended_);
          break;
        case Method::kFirstLineWithContent:
          FirstContentRound();
          break;
        case Method::kNoLineCanHoldIt:
          searched_to_ = data_end_;
          break;
      }
      if (found_ || no_more_ || ended_) {
        // (Before the window goes: the last bytes are still needed.)
        if (!found_) ending_ = Ending();
        if (window) window->Release();
        if (!found_ && ended_) FindCtrlZ(file, storage);
        return found_;
      }

      // What the next block needs (see the overview).
      int64_t keep_from = searched_to_;
      if (method_ == Method::kProbes || method_ == Method::kMatcher) {
        ResolveLineEnds(std::min(searched_to_, data_end_ - 1));
        keep_from = std::min(searched_to_, resolved_to_);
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
  // Whether a Ctrl-Z ended the text Run went through.
  bool met_ctrl_z() const { return ended_; }
  // And its offset in the file.
  std::optional<uint64_t> ctrl_z_at() const { return ctrl_z_at_; }

 private:
  // How the number is looked for.
  enum class Method {
    kProbes,                // the search loop on two probe bytes, then placing each find
    kMatcher,               // a long number: byte by byte, then placing each find
    kFirstLineWithContent,  // the empty number
    kNoLineCanHoldIt,       // a number with a NUL, a Ctrl-Z or a small letter
  };

  // Where a find falls among the lines.
  enum class Placement {
    kInALine,          // a line holds it
    kAcrossALineEnd,   // a line end is among its bytes, or it begins with one's LF
    kPastTheKeptPart,  // it ends beyond the kMaxLineLength bytes a line keeps
  };

  // A walk of the rules through a run of CRs and LFs.
  struct RunWalk {
    int64_t start = 0;                   // where the walk began
    ByteRole role = ByteRole::kContent;  // of its last byte
    int64_t last_line_end = -1;          // the last line-ending CR it met, or -1
  };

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

  // Reads the stretch in which the text's Ctrl-Z stands again, into a block
  // of `storage`, for its offset.
  void FindCtrlZ(File& file, std::vector<unsigned char>& storage) {
    unsigned char* block = ReadBlock(storage);
    file.Seek(ctrl_z_stretch_.first);
    for (uint64_t at = ctrl_z_stretch_.first; at < ctrl_z_stretch_.second;) {
      const size_t wanted =
          static_cast<size_t>(std::min<uint64_t>(kBlockSize, ctrl_z_stretch_.second - at));
      const size_t got = file.Read(reinterpret_cast<char*>(block), wanted);
      if (got == 0) return;
      if (const void* mark = std::memchr(block, kCtrlZ, got)) {
        ctrl_z_at_ = at + static_cast<uint64_t>(static_cast<const unsigned char*>(mark) - block);
        return;
      }
      at += got;
    }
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
        const size_t read_end = end_;
        end_ = first + kernels_.drop_nuls(buffer_ + first, end_ - first, &ended_);
        // (A block read holds the file's bytes as read up to `first`.)
        if (ended_) {
          ctrl_z_stretch_ = {read_at_ + (first - kCarryRoom), read_at_ + (read_end - kCarryRoom)};
        }
      }
    }
    clean_to_ = end_;
    data_end_ = Position(end_);
  }

  void ProbeRound(size_t begin) {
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
      while (searched_to_ < limit) {
        const size_t to = Index(limit);
        const scan::Search search =
            kernels_.find_number(buffer_, Index(searched_to_), to, end_, &clean_to_, needle_);
        if (search.dirty != scan::Search::kNone) {
          clean_to_ = search.dirty;
          MakeText();
          searched_to_ = Position(search.at);
          again = true;
          break;
        }
        if (search.at == to) {
          searched_to_ = limit;
          break;
        }
        const int64_t position = Position(search.at);
        const Placement placement = PlaceOf(position);
        if (placement == Placement::kInALine) {
          Found(position);
          return;
        }
        if (placement == Placement::kAcrossALineEnd) {
          searched_to_ = position + 1;
        } else {
          MakeText();
          searched_to_ = AfterNextReturn(position + static_cast<int64_t>(length));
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
    for (int64_t position = searched_to_; position < stop; ++position) {
      const unsigned char c = FoldCase(Byte(position));
      while (matched_ > 0 && number_[matched_] != c) matched_ = prefix_borders_[matched_ - 1];
      if (number_[matched_] == c) ++matched_;
      if (matched_ < length) continue;
      matched_ = prefix_borders_[matched_ - 1];
      const int64_t start = position + 1 - static_cast<int64_t>(length);
      switch (PlaceOf(start)) {
        case Placement::kInALine:
          Found(start);
          return;
        case Placement::kAcrossALineEnd:
          break;
        case Placement::kPastTheKeptPart:
          // Nothing up to the next CR can be in a line's kept part, and a
          // match across it would be either in the same line or across its
          // end.
          position = AfterNextReturn(position + 1) - 1;
          matched_ = 0;
          break;
      }
    }
    searched_to_ = std::max(searched_to_, stop);
  }

  void FirstContentRound() {
    const size_t at = kernels_.find_content_among_line_ends(buffer_, Index(searched_to_), end_);
    if (at < end_) {
      Found(Position(at));
      return;
    }
    searched_to_ = data_end_;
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
  Placement PlaceOf(int64_t start) {
    const int64_t end = start + static_cast<int64_t>(number_.size());
    ResolveLineEnds(end);
    if (last_line_end_ >= start) return Placement::kAcrossALineEnd;
    if (line_start_ > start) return Placement::kAcrossALineEnd;
    if (end - line_start_ > static_cast<int64_t>(kMaxLineLength)) {
      return Placement::kPastTheKeptPart;
    }
    return Placement::kInALine;
  }

  // Walks the rules up to the byte at `position` (at or after
  // resolved_to_), from where its role no longer depends on what came
  // before: the start of the run of CRs and LFs it stands in, the second of
  // two equal bytes in that run, or resolved_to_, whose role before is known.
  RunWalk WalkRunTo(int64_t position) const {
    RunWalk walk;
    int64_t from = position;
    while (from > resolved_to_ && IsLineEndByte(Byte(from - 1)) && Byte(from - 1) != Byte(from)) {
      --from;
    }
    walk.start = from;
    // (Before `from` stands a byte that is neither CR nor LF, or one equal
    // to the byte at `from`: any role of its kind serves; see RoleIsSetBy.)
    walk.role = from == resolved_to_
                    ? resolved_role_
                    : RoleAfter(kRoleBeforeText, static_cast<char>(Byte(from - 1)));
    for (int64_t at = from; at <= position; ++at) {
      walk.role = RoleAfter(walk.role, static_cast<char>(Byte(at)));
      if (walk.role == ByteRole::kLineEnd) walk.last_line_end = at;
    }
    return walk;
  }

  // Learns the line ends before `to` (<= the end of the data).
  void ResolveLineEnds(int64_t to) {
    if (to <= resolved_to_) return;
    int64_t before = to;
    while (before > resolved_to_) {
      const size_t index = kernels_.find_last_return(buffer_, Index(resolved_to_), Index(before));
      if (index == Index(before)) break;
      const RunWalk walk = WalkRunTo(Position(index));
      if (walk.last_line_end >= 0) {
        last_line_end_ = walk.last_line_end;
        const int64_t after = last_line_end_ + 1;
        const bool takes_line_feed =
            after < data_end_ &&
            RoleAfter(ByteRole::kLineEnd, static_cast<char>(Byte(after))) == ByteRole::kLineEndFeed;
        line_start_ = after + (takes_line_feed ? 1 : 0);
        break;
      }
      before = walk.start;
    }
    resolved_role_ = WalkRunTo(to - 1).role;
    resolved_to_ = to;
  }

  // How the text ends, the search having been through all of it.
  std::optional<TextEnding> Ending() {
    switch (method_) {
      case Method::kFirstLineWithContent:
        // No line holds a byte, so every line there is has ended.
        return TextEnding::kLineEnded;
      case Method::kNoLineCanHoldIt:
        return std::nullopt;
      case Method::kProbes:
      case Method::kMatcher:
        break;
    }
    ResolveLineEnds(data_end_);
    return EndingAfter(resolved_role_);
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
  Method method_ = Method::kNoLineCanHoldIt;
  std::vector<size_t> prefix_borders_;  // the matcher's
  size_t matched_ = 0;                  // bytes of the number the matcher has in hand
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

  int64_t searched_to_ = 0;  // every place before it has been searched
  int64_t resolved_to_ = 0;
  int64_t last_line_end_ = -1;                // the last line-ending CR before resolved_to_, or -1
  int64_t line_start_ = 0;                    // the first byte of the line after it
  ByteRole resolved_role_ = kRoleBeforeText;  // of the byte before resolved_to_

  bool found_ = false;
  int64_t found_at_ = 0;
  std::optional<TextEnding> ending_;
  // The file offset of the last block read, and the stretch of the file in
  // which the Ctrl-Z that ended the text stands.
  uint64_t read_at_ = 0;
  std::pair<uint64_t, uint64_t> ctrl_z_stretch_;
  std::optional<uint64_t> ctrl_z_at_;
};

}  // namespace

namespace scan {

NumberSearch SearchForNumberWith(const Kernels& kernels, File& file,
                                 std::string_view upper_number) {
  Scanner scanner(kernels, upper_number);
  NumberSearch search;
  search.found = scanner.Run(file);
  if (search.found) {
    search.found_at = scanner.found_at();
  } else {
    search.ending = scanner.ending();
    search.met_ctrl_z = scanner.met_ctrl_z();
    search.ctrl_z_at = scanner.ctrl_z_at();
  }
  return search;
}

}  // namespace scan

NumberSearch SearchForNumber(File& file, std::string_view upper_number) {
  return scan::SearchForNumberWith(scan::BestKernels(), file, upper_number);
}

}  // namespace dupward
