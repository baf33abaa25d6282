#include "phonedb/scan_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "io/dos_text.h"
#include "platform/ascii.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DUPWARD_HAVE_AVX2_KERNELS 1
#include <immintrin.h>
#else
#define DUPWARD_HAVE_AVX2_KERNELS 0
#endif

namespace dupward::scan {
namespace {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kReturn = '\r';
static_assert(IsDropped(static_cast<char>(kNul)));

bool Matches(unsigned char byte, FoldedByte folded) { return (byte | folded.mask) == folded.value; }

bool NumberAt(const unsigned char* text, const Needle& needle) {
  for (size_t j = 0; j < needle.length; ++j) {
    if ((text[j] | needle.masks[j]) != needle.values[j]) return false;
  }
  return true;
}

// ---- Portable ----

size_t PortableFindNulOrEnd(const unsigned char* bytes, size_t n) {
  const void* end = std::memchr(bytes, kCtrlZ, n);
  const size_t limit =
      end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes) : n;
  const void* nul = std::memchr(bytes, kNul, limit);
  return nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - bytes) : limit;
}

// Also in place (`to` <= `from`): it writes no byte before it has read it.
size_t PortableCopyText(unsigned char* to, const unsigned char* from, size_t n, bool* ended) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(from[i]);
    if (c == kCtrlZ) {
      *ended = true;
      break;
    }
    to[kept] = from[i];
    kept += !IsDropped(c);
  }
  return kept;
}

size_t PortableDropNuls(unsigned char* bytes, size_t n, bool* ended) {
  return PortableCopyText(bytes, bytes, n, ended);
}

Search PortableFindNumber(const unsigned char* bytes, size_t from, size_t to, size_t end,
                          size_t* clean_to, const Needle& needle) {
  Search search;
  if (*clean_to < end) {
    const size_t dirty = *clean_to + PortableFindNulOrEnd(bytes + *clean_to, end - *clean_to);
    if (dirty < end) {
      // Only the places before any that would take the dirty byte in.
      const size_t before = dirty + 1 >= needle.length ? dirty + 1 - needle.length : 0;
      search.at = std::max(from, std::min(to, before));
      search.dirty = dirty;
      to = search.at;
    }
    *clean_to = dirty;
  }
  for (size_t i = from; i < to; ++i) {
    if (Matches(bytes[i + needle.near], needle.near_byte) &&
        Matches(bytes[i + needle.far], needle.far_byte) && NumberAt(bytes + i, needle)) {
      return {i, Search::kNone};
    }
  }
  if (search.dirty == Search::kNone) search.at = to;
  return search;
}

size_t PortableFindContentAmongLineEnds(const unsigned char* bytes, size_t from, size_t to) {
  ByteRole role = bytes[from - 1] == kReturn ? ByteRole::kLineEnd : ByteRole::kLineEndFeed;
  for (size_t i = from; i < to; ++i) {
    role = RoleAfter(role, static_cast<char>(bytes[i]));
    if (IsInLine(role)) return i;
  }
  return to;
}

size_t PortableFindLastReturn(const unsigned char* bytes, size_t from, size_t to) {
  for (size_t i = to; i > from; --i) {
    if (bytes[i - 1] == kReturn) return i - 1;
  }
  return to;
}

// Eight bytes at a time, as one word.
size_t PortableSkipNuls(const unsigned char* bytes, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word != 0) break;
  }
  while (i < n && bytes[i] == kNul) ++i;
  return i;
}

// The caller's walk does it all.
size_t PortableTallyCrLfLines(const unsigned char*, size_t, CrLfTally*) { return 0; }

constexpr Kernels kPortable = {PortableFindNulOrEnd,
                               PortableDropNuls,
                               PortableCopyText,
                               PortableFindNumber,
                               PortableFindContentAmongLineEnds,
                               PortableFindLastReturn,
                               PortableTallyCrLfLines,
                               PortableSkipNuls};

#if DUPWARD_HAVE_AVX2_KERNELS

// ---- AVX2 ----
// (Each function carries the target attribute, so the rest of the program
// still runs on processors without AVX2.)
#define DUPWARD_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

DUPWARD_AVX2 inline __m256i Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Asks for the two cache lines kPrefetchDistance bytes on, for a loop that
// takes 128 bytes a step: the processor's own prefetching alone leaves a
// loop this quick waiting for memory, and on the system's cache of a file
// two pages on keep it busier than one.  (A prefetch never faults, past the
// end of the data or not.)
constexpr size_t kPrefetchDistance = 8192;
DUPWARD_AVX2 inline void Prefetch(const unsigned char* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p + kPrefetchDistance), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(p + kPrefetchDistance + 64), _MM_HINT_T0);
}

DUPWARD_AVX2 inline uint32_t Bits(__m256i v) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(v));
}

// 0xFF in each byte that is a NUL or Ctrl-Z: min(c, c ^ 0x1A) is 0 just then.
DUPWARD_AVX2 inline __m256i NulOrEnd(__m256i v) {
  const __m256i folded = _mm256_min_epu8(v, _mm256_xor_si256(v, _mm256_set1_epi8(kCtrlZ)));
  return _mm256_cmpeq_epi8(folded, _mm256_setzero_si256());
}

DUPWARD_AVX2 size_t WideFindNulOrEnd(const unsigned char* bytes, size_t n) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = NulOrEnd(Load(bytes + i));
    const __m256i b = NulOrEnd(Load(bytes + i + 32));
    const __m256i any = _mm256_or_si256(a, b);
    if (!_mm256_testz_si256(any, any)) {
      const uint64_t bits = Bits(a) | static_cast<uint64_t>(Bits(b)) << 32;
      return i + static_cast<size_t>(__builtin_ctzll(bits));
    }
  }
  return i + PortableFindNulOrEnd(bytes + i, n - i);
}

// For each of the 256 ways NULs can stand in eight bytes, the shuffle that
// packs the other bytes to the front.
// (For the group in the upper half of sixteen bytes, the shuffles pick from
// there.)
struct PackTable {
  alignas(16) std::array<std::array<std::array<unsigned char, 8>, 256>, 2> shuffles{};
  std::array<unsigned char, 256> counts{};
  constexpr PackTable() {
    for (unsigned keep = 0; keep < 256; ++keep) {
      unsigned char count = 0;
      for (unsigned char j = 0; j < 8; ++j) {
        if (keep & (1u << j)) {
          shuffles[0][keep][count] = j;
          shuffles[1][keep][count] = static_cast<unsigned char>(j + 8);
          ++count;
        }
      }
      for (unsigned char j = count; j < 8; ++j) shuffles[0][keep][j] = shuffles[1][keep][j] = 0x80;
      counts[keep] = count;
    }
  }
};
constexpr PackTable kPack;

DUPWARD_AVX2 size_t WideDropNuls(unsigned char* bytes, size_t n, bool* ended) {
  size_t kept = 0;
  size_t i = 0;
  // Every store lands below the bytes still to be loaded: `kept` <= `i`, and
  // a store of eight bytes for the group at `i` + 8g ends at or before the
  // next group.
  for (; i + 32 <= n; i += 32) {
    const __m256i v = Load(bytes + i);
    const uint32_t ends = Bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCtrlZ)));
    if (ends != 0) break;
    const uint32_t keep = ~Bits(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
    if (keep == 0xFFFFFFFFu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + kept), v);
      kept += 32;
      continue;
    }
    for (int group = 0; group < 4; ++group) {
      const unsigned mask = (keep >> (8 * group)) & 0xFF;
      if (mask == 0) continue;
      const __m128i eight =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i + 8 * group));
      const __m128i shuffle =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.shuffles[0][mask].data()));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + kept), _mm_shuffle_epi8(eight, shuffle));
      kept += kPack.counts[mask];
    }
  }
  return kept + PortableCopyText(bytes + kept, bytes + i, n - i, ended);
}

DUPWARD_AVX2 size_t WideCopyText(unsigned char* to, const unsigned char* from, size_t n,
                                 bool* ended) {
  size_t kept = 0;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = Load(from + i);
    if (Bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCtrlZ))) != 0) break;
    const uint32_t keep = ~Bits(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + kept), v);
    if (keep == 0xFFFFFFFFu) {
      kept += 32;
      continue;
    }
    const __m128i halves[2] = {_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)};
    for (int group = 0; group < 4; ++group) {
      const unsigned mask = (keep >> (8 * group)) & 0xFF;
      const __m128i shuffle =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.shuffles[group % 2][mask].data()));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + kept),
                       _mm_shuffle_epi8(halves[group / 2], shuffle));
      kept += kPack.counts[mask];
    }
  }
  return kept + PortableCopyText(to + kept, from + i, n - i, ended);
}

DUPWARD_AVX2 inline __m256i MatchesAll(__m256i v, __m256i mask, __m256i value) {
  return _mm256_cmpeq_epi8(_mm256_or_si256(v, mask), value);
}

DUPWARD_AVX2 inline bool WideNumberAt(const unsigned char* text, const Needle& needle) {
  size_t j = 0;
  for (; j + 32 <= needle.length; j += 32) {
    const __m256i same =
        MatchesAll(Load(text + j), Load(needle.masks + j), Load(needle.values + j));
    if (Bits(same) != 0xFFFFFFFFu) return false;
  }
  if (j == needle.length) return true;
  // The padding of the needle matches anything, so the rest of the bytes
  // compare equal.
  const __m256i same = MatchesAll(Load(text + j), Load(needle.masks + j), Load(needle.values + j));
  return Bits(same) == 0xFFFFFFFFu;
}

DUPWARD_AVX2 inline __m128i LoadHalf(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Pairs of places compared with a short number before the search looks
// whether there are more.
constexpr int kPairsWithoutBranch = 3;

// The probes, set out for the search loop.
struct WideProbes {
  const unsigned char* near;  // the bytes, moved on by the probes' offsets
  const unsigned char* far;
  __m256i near_mask;
  __m256i near_value;
  __m256i far_mask;
  __m256i far_value;
};

// 0xFF at each of the 32 places from `i` where both probes stand, with the
// letters' cases folded when `kFold`.
template <bool kFold>
DUPWARD_AVX2 inline __m256i ProbeHits(const WideProbes& probes, size_t i) {
  __m256i near = Load(probes.near + i);
  __m256i far = Load(probes.far + i);
  if (kFold) {
    near = _mm256_or_si256(near, probes.near_mask);
    far = _mm256_or_si256(far, probes.far_mask);
  }
  return _mm256_and_si256(_mm256_cmpeq_epi8(near, probes.near_value),
                          _mm256_cmpeq_epi8(far, probes.far_value));
}

// The first of the places i + k for the bits k of `hits` where the number
// stands, as k, or 64 when it stands at none.
DUPWARD_AVX2 inline size_t FirstNumberAmong(const unsigned char* bytes, size_t i, uint64_t hits,
                                            const Needle& needle) {
  if (needle.length > 16) {
    for (; hits != 0; hits &= hits - 1) {
      const size_t k = static_cast<size_t>(__builtin_ctzll(hits));
      if (WideNumberAt(bytes + i + k, needle)) return k;
    }
    return 64;
  }
  // Ordinary numbers: two places at a time, one in each half of a vector,
  // and the first six places without a branch, so lines of near misses
  // (several places in 64) cost no mispredicted jumps.  A place past the
  // last hit (at 64) stands in for a missing one, and what it gives is
  // dropped.
  const __m256i masks = _mm256_broadcastsi128_si256(LoadHalf(needle.masks));
  const __m256i values = _mm256_broadcastsi128_si256(LoadHalf(needle.values));
  uint64_t found = 0;
  do {
#pragma GCC unroll 4
    for (int round = 0; round < kPairsWithoutBranch; ++round) {
      const uint64_t first_bit = _blsi_u64(hits);
      const size_t first = static_cast<size_t>(_tzcnt_u64(hits));
      hits = _blsr_u64(hits);
      const uint64_t second_bit = _blsi_u64(hits);
      const size_t second = static_cast<size_t>(_tzcnt_u64(hits));
      hits = _blsr_u64(hits);
      const __m256i two = _mm256_inserti128_si256(
          _mm256_castsi128_si256(LoadHalf(bytes + i + first)), LoadHalf(bytes + i + second), 1);
      const uint32_t same = Bits(MatchesAll(two, masks, values));
      found |=
          ((same & 0xFFFF) == 0xFFFF ? first_bit : 0) | ((same >> 16) == 0xFFFF ? second_bit : 0);
    }
  } while (hits != 0 && found == 0);
  return static_cast<size_t>(_tzcnt_u64(found));
}

// Bits of the 64 places from `i` that lie before `to`.
inline uint64_t PlacesBefore(size_t i, size_t to) {
  return to - i < 64 ? (uint64_t{1} << (to - i)) - 1 : ~uint64_t{0};
}

// The first place at or after `from` whose byte starts a cache line.  The
// search loops take the places before it in a step of their own, so that
// the look-ahead's loads fall on cache lines alone (a load across two lines
// costs two, and where the system's cache of the file is searched in place,
// blocks start wherever the bytes carried over put them).
inline size_t FirstLineStart(const unsigned char* bytes, size_t from) {
  return from + (64 - reinterpret_cast<uintptr_t>(bytes + from) % 64) % 64;
}

// The search loop, 128 places a step; with `kLookAhead` it also looks for
// NULs and Ctrl-Z in the 128 bytes after the step's places, which take in
// every byte the places' numbers can reach (a number is at most 64 bytes).
template <bool kLookAhead, bool kFold>
DUPWARD_AVX2 inline size_t WideSearch(const unsigned char* bytes, size_t from, size_t to,
                                      size_t end, size_t* clean_to, const Needle& needle,
                                      size_t* dirty) {
  WideProbes probes;
  probes.near = bytes + needle.near;
  probes.far = bytes + needle.far;
  probes.near_mask = _mm256_set1_epi8(static_cast<char>(needle.near_byte.mask));
  probes.near_value = _mm256_set1_epi8(static_cast<char>(needle.near_byte.value));
  probes.far_mask = _mm256_set1_epi8(static_cast<char>(needle.far_byte.mask));
  probes.far_value = _mm256_set1_epi8(static_cast<char>(needle.far_byte.value));
  size_t i = from;
  for (; i < to; i += 128) {
    Prefetch(bytes + i);
    const __m256i hits0 = ProbeHits<kFold>(probes, i);
    const __m256i hits1 = ProbeHits<kFold>(probes, i + 32);
    const __m256i hits2 = ProbeHits<kFold>(probes, i + 64);
    const __m256i hits3 = ProbeHits<kFold>(probes, i + 96);
    __m256i any = _mm256_or_si256(_mm256_or_si256(hits0, hits1), _mm256_or_si256(hits2, hits3));
    __m256i ahead[4];
    if (kLookAhead) {
      for (int k = 0; k < 4; ++k) {
        ahead[k] = NulOrEnd(Load(bytes + i + 128 + 32 * k));
        any = _mm256_or_si256(any, ahead[k]);
      }
    }
    if (_mm256_testz_si256(any, any)) continue;
    if (kLookAhead && i + 128 < end) {
      const __m256i seen =
          _mm256_or_si256(_mm256_or_si256(ahead[0], ahead[1]), _mm256_or_si256(ahead[2], ahead[3]));
      if (!_mm256_testz_si256(seen, seen)) {
        const uint64_t low = Bits(ahead[0]) | static_cast<uint64_t>(Bits(ahead[1])) << 32;
        const uint64_t high = Bits(ahead[2]) | static_cast<uint64_t>(Bits(ahead[3])) << 32;
        const size_t start = i + 128;
        const size_t first = low != 0    ? static_cast<size_t>(__builtin_ctzll(low))
                             : high != 0 ? 64 + static_cast<size_t>(__builtin_ctzll(high))
                                         : 128;
        if (start + first < end) {
          *dirty = start + first;
          *clean_to = *dirty;
          return i;
        }
      }
    }
    const uint64_t low =
        (Bits(hits0) | static_cast<uint64_t>(Bits(hits1)) << 32) & PlacesBefore(i, to);
    if (low != 0) {
      const size_t k = FirstNumberAmong(bytes, i, low, needle);
      if (k < 64) {
        if (kLookAhead) *clean_to = std::min(end, i + 256);
        return i + k;
      }
    }
    if (i + 64 >= to) continue;
    const uint64_t high =
        (Bits(hits2) | static_cast<uint64_t>(Bits(hits3)) << 32) & PlacesBefore(i + 64, to);
    if (high != 0) {
      const size_t k = FirstNumberAmong(bytes, i + 64, high, needle);
      if (k < 64) {
        if (kLookAhead) *clean_to = std::min(end, i + 256);
        return i + 64 + k;
      }
    }
  }
  if (kLookAhead) *clean_to = std::max(*clean_to, std::min(end, i + 128));
  return to;
}

// A set's search loop, taken on or off letters' cases and the look-ahead.
template <class Loop, bool kLookAhead>
inline size_t RunLoop(bool fold, const unsigned char* bytes, size_t from, size_t to, size_t end,
                      size_t* clean_to, const Needle& needle, size_t* dirty) {
  return fold
             ? Loop::template Run<kLookAhead, true>(bytes, from, to, end, clean_to, needle, dirty)
             : Loop::template Run<kLookAhead, false>(bytes, from, to, end, clean_to, needle, dirty);
}

// Kernels::find_number for the set whose search loop is `Loop` (WideLoop,
// CompressLoop).  (Without a target of its own: it goes into each set's
// find_number, which has one.)
template <class Loop>
inline Search FindNumberBy(const unsigned char* bytes, size_t from, size_t to, size_t end,
                           size_t* clean_to, const Needle& needle) {
  Search search;
  const bool fold = needle.near_byte.mask != 0 || needle.far_byte.mask != 0;
  if (*clean_to >= end) {
    search.at = RunLoop<Loop, false>(fold, bytes, from, to, end, clean_to, needle, &search.dirty);
    return search;
  }
  // The look-ahead starts 128 bytes on: the first 128 are looked at here.
  if (*clean_to < from + 128) {
    const size_t ahead = std::min(from + 128, end) - *clean_to;
    const size_t dirty = *clean_to + WideFindNulOrEnd(bytes + *clean_to, ahead);
    if (dirty < *clean_to + ahead) {
      *clean_to = dirty;
      return {from, dirty};
    }
    *clean_to += ahead;
  }
  const size_t aligned = FirstLineStart(bytes, from);
  if (aligned > from && aligned < to) {
    search.at =
        RunLoop<Loop, true>(fold, bytes, from, aligned, end, clean_to, needle, &search.dirty);
    if (search.at != aligned || search.dirty != Search::kNone) return search;
    from = aligned;
  }
  search.at = RunLoop<Loop, true>(fold, bytes, from, to, end, clean_to, needle, &search.dirty);
  return search;
}

struct WideLoop {
  template <bool kLookAhead, bool kFold>
  DUPWARD_AVX2 static size_t Run(const unsigned char* bytes, size_t from, size_t to, size_t end,
                                 size_t* clean_to, const Needle& needle, size_t* dirty) {
    return WideSearch<kLookAhead, kFold>(bytes, from, to, end, clean_to, needle, dirty);
  }
};

DUPWARD_AVX2 Search WideFindNumber(const unsigned char* bytes, size_t from, size_t to, size_t end,
                                   size_t* clean_to, const Needle& needle) {
  return FindNumberBy<WideLoop>(bytes, from, to, end, clean_to, needle);
}

DUPWARD_AVX2 size_t WideFindContentAmongLineEnds(const unsigned char* bytes, size_t from,
                                                 size_t to) {
  const __m256i returns = _mm256_set1_epi8(kReturn);
  const __m256i line_feeds = _mm256_set1_epi8(kLineFeed);
  for (size_t i = from; i < to; i += 32) {
    const __m256i v = Load(bytes + i);
    const __m256i line_feed = _mm256_cmpeq_epi8(v, line_feeds);
    const __m256i line_end = _mm256_or_si256(_mm256_cmpeq_epi8(v, returns), line_feed);
    const __m256i double_feed =
        _mm256_and_si256(line_feed, _mm256_cmpeq_epi8(Load(bytes + i - 1), line_feeds));
    uint32_t found = ~Bits(line_end) | Bits(double_feed);
    if (found == 0) continue;
    if (to - i < 32) found &= (uint32_t{1} << (to - i)) - 1;
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
  }
  return to;
}

DUPWARD_AVX2 size_t WideFindLastReturn(const unsigned char* bytes, size_t from, size_t to) {
  const __m256i returns = _mm256_set1_epi8(kReturn);
  size_t i = to;
  for (; i >= from + 32; i -= 32) {
    const uint32_t found = Bits(_mm256_cmpeq_epi8(Load(bytes + i - 32), returns));
    if (found != 0) return i - 1 - static_cast<size_t>(__builtin_clz(found));
  }
  const size_t last = PortableFindLastReturn(bytes, from, i);
  return last == i ? to : last;
}

// 128 bytes a step: a file's lost blocks read as NULs, often megabytes of
// them.
DUPWARD_AVX2 size_t WideSkipNuls(const unsigned char* bytes, size_t n) {
  size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    Prefetch(bytes + i);
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(Load(bytes + i), Load(bytes + i + 32)),
                        _mm256_or_si256(Load(bytes + i + 64), Load(bytes + i + 96)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  for (; i + 32 <= n; i += 32) {
    const uint32_t nuls = Bits(_mm256_cmpeq_epi8(Load(bytes + i), _mm256_setzero_si256()));
    if (nuls != 0xFFFFFFFFu) return i + static_cast<size_t>(__builtin_ctz(~nuls));
  }
  return i + PortableSkipNuls(bytes + i, n - i);
}

// The bits of the bytes among 64 that equal `c`.
DUPWARD_AVX2 inline uint64_t BitsOf(__m256i low, __m256i high, __m256i c) {
  return Bits(_mm256_cmpeq_epi8(low, c)) | static_cast<uint64_t>(Bits(_mm256_cmpeq_epi8(high, c)))
                                               << 32;
}

// Counts ordinary CR LF lines with `Masks` (WideMasks, CompressMasks), which
// gives 64 bytes' CRs and LFs and whether a NUL or Ctrl-Z stands among them.
// (Without a target of its own: it goes into each set's tally_cr_lf_lines,
// which has one.)
//
// Where no line can grow long, 256 bytes a step with a test and a jump for
// the whole step; then, and where a step of them is not ordinary, 64 bytes
// a step, following the line going on exactly.
template <class Masks>
inline size_t TallyCrLfLinesBy(const unsigned char* bytes, size_t n, CrLfTally* tally) {
  uint64_t line_ends = 0;
  uint64_t empty_lines = 0;
  const int64_t start_length = static_cast<int64_t>(tally->line_length);
  // Whether the last byte taken is a CR (its LF comes next), and whether a
  // CR next would end an empty line (the last byte taken is the LF of a
  // line end, or the line going on has no byte yet).
  uint64_t return_before = 0;
  uint64_t empty_before = start_length == 0;
  // At least the bytes of the line going on.
  int64_t longest_going_on = start_length;
  size_t i = 0;
  for (; i + 256 <= n && longest_going_on <= static_cast<int64_t>(kMaxLineLength) - 512; i += 256) {
    uint64_t crs[4];
    uint64_t lfs[4];
    bool odd = false;
    for (size_t k = 0; k < 4; ++k) odd |= Masks::Of(bytes + i + 64 * k, &crs[k], &lfs[k]);
    // Each LF right after a CR, and only there; a line is empty where its
    // CR follows the LF of another.
    uint64_t stray = 0;
    uint64_t empty = 0;
    uint64_t ends = 0;
    for (size_t k = 0; k < 4; ++k) {
      const uint64_t return_in = k == 0 ? return_before : crs[k - 1] >> 63;
      const uint64_t empty_in = k == 0 ? empty_before : lfs[k - 1] >> 63;
      stray |= lfs[k] ^ (crs[k] << 1 | return_in);
      empty += static_cast<uint64_t>(__builtin_popcountll(crs[k] & (lfs[k] << 1 | empty_in)));
      ends += static_cast<uint64_t>(__builtin_popcountll(crs[k]));
    }
    if (odd || stray != 0) break;
    line_ends += ends;
    empty_lines += empty;
    return_before = crs[3] >> 63;
    empty_before = lfs[3] >> 63;
    longest_going_on = (crs[0] | crs[1] | crs[2] | crs[3]) != 0 ? 256 : longest_going_on + 256;
  }
  // The bytes of the line going on; -1 after a CR that ends a block, whose
  // LF opens the next.
  int64_t length = -1;
  if (return_before == 0) {
    size_t after = i;
    while (after > 0 && bytes[after - 1] != kReturn) --after;
    length =
        after > 0 ? static_cast<int64_t>(i - after - 1) : start_length + static_cast<int64_t>(i);
  }
  uint64_t open_return = return_before;  // the last block taken ends with a CR
  for (; i + 64 <= n; i += 64) {
    if (i % 128 == 0) Prefetch(bytes + i);
    uint64_t crs;
    uint64_t lfs;
    // Each CR with its LF right after it (for a CR at the block's end, the
    // first byte of the next), and each LF after its CR.
    if (Masks::Of(bytes + i, &crs, &lfs) || lfs != (crs << 1 | open_return)) break;
    if (length > static_cast<int64_t>(kMaxLineLength) - 64) {
      // The line going on may grow long within this block: see where.
      if (crs == 0) {
        length += 64;
        open_return = 0;
        continue;
      }
      if (length + __builtin_ctzll(crs) > static_cast<int64_t>(kMaxLineLength)) break;
    }
    // Without a jump on whether the block holds a line end (records of 50
    // to 80 bytes leave it to chance): a line is empty where its CR follows
    // the LF of another, or stands first with nothing of its line before it.
    empty_lines += static_cast<uint64_t>(
        __builtin_popcountll(crs & (lfs << 1 | static_cast<uint64_t>(length == 0))));
    line_ends += static_cast<uint64_t>(__builtin_popcountll(crs));
    // The bytes after the LF of the last CR.
    length = crs != 0 ? 62 - (63 - __builtin_clzll(crs | 1)) : length + 64;
    open_return = crs >> 63;
  }
  tally->line_ends += line_ends;
  tally->empty_lines += empty_lines;
  tally->line_length = static_cast<uint64_t>(std::max<int64_t>(length, 0));
  tally->open_return = open_return != 0;
  return i;
}

struct WideMasks {
  // True when a NUL or Ctrl-Z stands among the 64 bytes.
  DUPWARD_AVX2 static bool Of(const unsigned char* bytes, uint64_t* crs, uint64_t* lfs) {
    const __m256i low = Load(bytes);
    const __m256i high = Load(bytes + 32);
    *crs = BitsOf(low, high, _mm256_set1_epi8(kReturn));
    *lfs = BitsOf(low, high, _mm256_set1_epi8(kLineFeed));
    const __m256i odd = _mm256_or_si256(NulOrEnd(low), NulOrEnd(high));
    return !_mm256_testz_si256(odd, odd);
  }
};

// (flatten: the masks are inlined into the loop only where its target is
// known.)
DUPWARD_AVX2 __attribute__((flatten)) size_t WideTallyCrLfLines(const unsigned char* bytes,
                                                                size_t n, CrLfTally* tally) {
  return TallyCrLfLinesBy<WideMasks>(bytes, n, tally);
}

// ---- AVX-512 ----
// Where the processor can compress the bytes of a vector by a mask (AVX-512
// VBMI2), NULs are packed out 64 bytes a step in a few instructions; the
// rest of the loops stay those of AVX2.
#define DUPWARD_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

// Also in place (`to` <= `from`): each step loads its 64 bytes before it
// stores the ones it keeps, and stores no byte past them.
DUPWARD_AVX512 size_t CompressCopyText(unsigned char* to, const unsigned char* from, size_t n,
                                       bool* ended) {
  const __m512i ctrl_z = _mm512_set1_epi8(kCtrlZ);
  size_t kept = 0;
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    if (i % 128 == 0) Prefetch(from + i);
    const __m512i v = _mm512_loadu_si512(from + i);
    if (_mm512_cmpeq_epi8_mask(v, ctrl_z) != 0) break;
    const __mmask64 keep = _mm512_test_epi8_mask(v, v);
    const unsigned count = static_cast<unsigned>(__builtin_popcountll(keep));
    // (BZHI keeps all 64 bits for a count of 64: no branch, which random
    // bytes, a NUL in about one step of five, would mispredict often.)
    const __mmask64 stored = _bzhi_u64(~uint64_t{0}, count);
    _mm512_mask_storeu_epi8(to + kept, stored, _mm512_maskz_compress_epi8(keep, v));
    kept += count;
  }
  return kept + PortableCopyText(to + kept, from + i, n - i, ended);
}

DUPWARD_AVX512 size_t CompressDropNuls(unsigned char* bytes, size_t n, bool* ended) {
  return CompressCopyText(bytes, bytes, n, ended);
}

// The search loop of AVX2 (WideSearch) in vectors of 64 bytes, whose
// comparisons give bit masks at once: half the instructions a step, which is
// what bounds the loop on a block the processor's cache holds (on the
// system's cache of the file it waits for memory either way).
// (Two comparisons into masks, one vector instruction fewer than folding
// the two bytes together as NulOrEnd does.)
DUPWARD_AVX512 inline __mmask64 NulOrEnd64(__m512i v) {
  return _mm512_testn_epi8_mask(v, v) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kCtrlZ));
}

template <bool kFold>
DUPWARD_AVX512 inline __mmask64 ProbeHits64(const unsigned char* near, const unsigned char* far,
                                            __m512i near_mask, __m512i near_value, __m512i far_mask,
                                            __m512i far_value) {
  __m512i n = _mm512_loadu_si512(near);
  __m512i f = _mm512_loadu_si512(far);
  if (kFold) {
    n = _mm512_or_si512(n, near_mask);
    f = _mm512_or_si512(f, far_mask);
  }
  return _mm512_cmpeq_epi8_mask(n, near_value) & _mm512_cmpeq_epi8_mask(f, far_value);
}

// Byte patterns for FirstNumberAmong64.
struct PickTable {
  alignas(64) std::array<unsigned char, 64> places{};  // 0, 1, .., 63
  // For each of four lanes of 16 bytes: the lane's number, and 0 .. 15.
  alignas(64) std::array<unsigned char, 64> lanes{};
  alignas(64) std::array<unsigned char, 64> offsets{};
  constexpr PickTable() {
    for (unsigned j = 0; j < 64; ++j) {
      places[j] = static_cast<unsigned char>(j);
      lanes[j] = static_cast<unsigned char>(j / 16);
      offsets[j] = static_cast<unsigned char>(j % 16);
    }
  }
};
constexpr PickTable kPick;

// The needle's first 16 bytes in each lane of a vector, for
// FirstNumberAmong64.
struct ShortNeedle64 {
  __m512i masks;
  __m512i values;
};

DUPWARD_AVX512 inline ShortNeedle64 ShortNeedleOf(const Needle& needle) {
  return {_mm512_maskz_broadcast_i32x4(0xFFFF, LoadHalf(needle.masks)),
          _mm512_maskz_broadcast_i32x4(0xFFFF, LoadHalf(needle.values))};
}

// The verdicts on the hits `first` .. `first` + 3, whose offsets stand in
// the first bytes of `places`, among the bytes `low` and `high`: each in
// the low bit of two.  `lanes` holds `first` .. `first` + 3, each in the
// 16 bytes of its lane.
DUPWARD_AVX512 inline unsigned FourPlaces(__m512i lanes, __m512i places, __m512i low, __m512i high,
                                          const ShortNeedle64& short_needle) {
  const __m512i offsets = _mm512_load_si512(kPick.offsets.data());
  // (Masked forms throughout: GCC 12 warns of the plain ones.)
  const __m512i starts = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, lanes, places);
  const __m512i picked = _mm512_permutex2var_epi8(low, _mm512_add_epi8(starts, offsets), high);
  const unsigned same = static_cast<unsigned>(
      _mm512_cmpeq_epi64_mask(_mm512_or_si512(picked, short_needle.masks), short_needle.values));
  return same & (same >> 1);
}

// FirstNumberAmong for AVX-512: a number of at most 16 bytes is compared at
// four places a vector, their bytes picked out of the 128 from `i` by one
// permutation, and the first eight places without a branch (lines of near
// misses give four or five in 64).  A place past the last hit stands in for
// a missing one, and what it gives is dropped.
DUPWARD_AVX512 inline size_t FirstNumberAmong64(const unsigned char* bytes, size_t i, uint64_t hits,
                                                const Needle& needle,
                                                const ShortNeedle64& short_needle) {
  if (needle.length > 16) return FirstNumberAmong(bytes, i, hits, needle);
  const __m512i low = _mm512_loadu_si512(bytes + i);
  const __m512i high = _mm512_loadu_si512(bytes + i + 64);
  // The offsets of the hits, in order, in the first bytes.
  const __m512i places = _mm512_maskz_compress_epi8(hits, _mm512_load_si512(kPick.places.data()));
  const unsigned count = static_cast<unsigned>(__builtin_popcountll(hits));
  __m512i lanes = _mm512_load_si512(kPick.lanes.data());
  const __m512i four = _mm512_set1_epi8(4);
  for (unsigned first = 0; first < count; first += 8) {
    const __m512i next = _mm512_add_epi8(lanes, four);
    const unsigned verdicts = FourPlaces(lanes, places, low, high, short_needle) |
                              FourPlaces(next, places, low, high, short_needle) << 8;
    // Only the places there are (2 * (count - first) is at most 128).
    const unsigned found = _bzhi_u32(verdicts & 0x5555u, 2 * (count - first));
    if (found != 0) {
      const unsigned hit = first + static_cast<unsigned>(__builtin_ctz(found)) / 2;
      return static_cast<size_t>(_tzcnt_u64(_pdep_u64(uint64_t{1} << hit, hits)));
    }
    lanes = _mm512_add_epi8(next, four);
  }
  return 64;
}

// What the probes and the look-ahead see in the step at `i`.
struct Step64 {
  __mmask64 low_hits;   // the places i .. i + 63 where both probes stand
  __mmask64 high_hits;  // i + 64 .. i + 127
  __mmask64 ahead;      // NULs and Ctrl-Z among bytes i + 128 .. i + 255 (with kLookAhead)
  __mmask64 ahead_high;
};

template <bool kLookAhead, bool kFold>
DUPWARD_AVX512 inline Step64 StepAt(const unsigned char* bytes, size_t i, const Needle& needle,
                                    __m512i near_mask, __m512i near_value, __m512i far_mask,
                                    __m512i far_value) {
  Step64 step;
  step.low_hits = ProbeHits64<kFold>(bytes + needle.near + i, bytes + needle.far + i, near_mask,
                                     near_value, far_mask, far_value);
  step.high_hits = ProbeHits64<kFold>(bytes + needle.near + i + 64, bytes + needle.far + i + 64,
                                      near_mask, near_value, far_mask, far_value);
  step.ahead = kLookAhead ? NulOrEnd64(_mm512_loadu_si512(bytes + i + 128)) : 0;
  step.ahead_high = kLookAhead ? NulOrEnd64(_mm512_loadu_si512(bytes + i + 192)) : 0;
  return step;
}

// The search loop: the steps where neither probe pair nor (kLookAhead) a
// NUL or Ctrl-Z stands run in a loop of their own, whose few registers stay
// put; a step where something stands is looked at again outside it.  Where
// the probes stand together in a quarter of the steps or more (lines of
// near misses), the loop goes on from there `kDense`: each step is looked
// at in one go, which costs no jump out of the loop and back.
template <bool kLookAhead, bool kFold, bool kDense = false>
DUPWARD_AVX512 inline size_t CompressSearch(const unsigned char* bytes, size_t from, size_t to,
                                            size_t end, size_t* clean_to, const Needle& needle,
                                            size_t* dirty) {
  const __m512i near_mask = _mm512_set1_epi8(static_cast<char>(needle.near_byte.mask));
  const __m512i near_value = _mm512_set1_epi8(static_cast<char>(needle.near_byte.value));
  const __m512i far_mask = _mm512_set1_epi8(static_cast<char>(needle.far_byte.mask));
  const __m512i far_value = _mm512_set1_epi8(static_cast<char>(needle.far_byte.value));
  const ShortNeedle64 short_needle = ShortNeedleOf(needle);
  constexpr size_t kDenseAfter = 16;  // steps with something in them, at least
  size_t busy_steps = 0;
  size_t i = from;
  while (i < to) {
    if (kDense) {
      Prefetch(bytes + i);
    } else {
      for (; i < to; i += 128) {
        Prefetch(bytes + i);
        const Step64 step =
            StepAt<kLookAhead, kFold>(bytes, i, needle, near_mask, near_value, far_mask, far_value);
        if ((step.low_hits | step.high_hits | step.ahead | step.ahead_high) != 0) break;
      }
      if (i >= to) break;
      ++busy_steps;
      if (busy_steps >= kDenseAfter && busy_steps * 4 * 128 > i - from) {
        // (Every place before `i` has been searched, and the bytes up to
        // i + 128 are text, as the loop expects at each step.)
        return CompressSearch<kLookAhead, kFold, true>(bytes, i, to, end, clean_to, needle, dirty);
      }
    }
    const Step64 step =
        StepAt<kLookAhead, kFold>(bytes, i, needle, near_mask, near_value, far_mask, far_value);
    if (kLookAhead && i + 128 < end && (step.ahead | step.ahead_high) != 0) {
      const size_t start = i + 128;
      const size_t first = step.ahead != 0 ? static_cast<size_t>(_tzcnt_u64(step.ahead))
                                           : 64 + static_cast<size_t>(_tzcnt_u64(step.ahead_high));
      if (start + first < end) {
        *dirty = start + first;
        *clean_to = *dirty;
        return i;
      }
    }
    const uint64_t low = step.low_hits & PlacesBefore(i, to);
    if (low != 0) {
      const size_t k = FirstNumberAmong64(bytes, i, low, needle, short_needle);
      if (k < 64) {
        if (kLookAhead) *clean_to = std::min(end, i + 256);
        return i + k;
      }
    }
    if (i + 64 < to) {
      const uint64_t high = step.high_hits & PlacesBefore(i + 64, to);
      if (high != 0) {
        const size_t k = FirstNumberAmong64(bytes, i + 64, high, needle, short_needle);
        if (k < 64) {
          if (kLookAhead) *clean_to = std::min(end, i + 256);
          return i + 64 + k;
        }
      }
    }
    i += 128;
  }
  if (kLookAhead) *clean_to = std::max(*clean_to, std::min(end, i + 128));
  return to;
}

struct CompressLoop {
  template <bool kLookAhead, bool kFold>
  DUPWARD_AVX512 static size_t Run(const unsigned char* bytes, size_t from, size_t to, size_t end,
                                   size_t* clean_to, const Needle& needle, size_t* dirty) {
    return CompressSearch<kLookAhead, kFold>(bytes, from, to, end, clean_to, needle, dirty);
  }
};

DUPWARD_AVX512 Search CompressFindNumber(const unsigned char* bytes, size_t from, size_t to,
                                         size_t end, size_t* clean_to, const Needle& needle) {
  return FindNumberBy<CompressLoop>(bytes, from, to, end, clean_to, needle);
}

struct CompressMasks {
  DUPWARD_AVX512 static bool Of(const unsigned char* bytes, uint64_t* crs, uint64_t* lfs) {
    const __m512i v = _mm512_loadu_si512(bytes);
    *crs = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kReturn));
    *lfs = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kLineFeed));
    // A NUL or a Ctrl-Z: min(c, c ^ 0x1A) is 0 just then.
    const __m512i odd = _mm512_min_epu8(v, _mm512_xor_si512(v, _mm512_set1_epi8(kCtrlZ)));
    return _mm512_testn_epi8_mask(odd, odd) != 0;
  }
};

DUPWARD_AVX512 __attribute__((flatten)) size_t CompressTallyCrLfLines(const unsigned char* bytes,
                                                                      size_t n, CrLfTally* tally) {
  return TallyCrLfLinesBy<CompressMasks>(bytes, n, tally);
}

constexpr Kernels kWide = {WideFindNulOrEnd,
                           WideDropNuls,
                           WideCopyText,
                           WideFindNumber,
                           WideFindContentAmongLineEnds,
                           WideFindLastReturn,
                           WideTallyCrLfLines,
                           WideSkipNuls};

constexpr Kernels kCompressing = {WideFindNulOrEnd,
                                  CompressDropNuls,
                                  CompressCopyText,
                                  CompressFindNumber,
                                  WideFindContentAmongLineEnds,
                                  WideFindLastReturn,
                                  CompressTallyCrLfLines,
                                  WideSkipNuls};

bool ProcessorCompresses() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
}

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#endif

}  // namespace

FoldedByte FoldedByteFor(unsigned char upper) {
  const bool letter = IsAsciiLetter(static_cast<char>(upper));
  const unsigned char mask = letter ? 0x20 : 0x00;
  return {mask, static_cast<unsigned char>(upper | mask)};
}

Needle MakeNeedle(std::string_view upper_number, size_t near, size_t far) {
  Needle needle;
  needle.length = upper_number.size();
  needle.near = near;
  needle.far = far;
  std::memset(needle.masks, 0xFF, sizeof needle.masks);
  std::memset(needle.values, 0xFF, sizeof needle.values);
  for (size_t j = 0; j < upper_number.size(); ++j) {
    const FoldedByte folded = FoldedByteFor(static_cast<unsigned char>(upper_number[j]));
    needle.masks[j] = folded.mask;
    needle.values[j] = folded.value;
  }

  needle.near_byte = {needle.masks[near], needle.values[near]};
  needle.far_byte = {needle.masks[far], needle.values[far]};
  return needle;
}

const Kernels& PortableKernels() { return kPortable; }

const Kernels* WideKernels() {
#if DUPWARD_HAVE_AVX2_KERNELS
  static const bool available = ProcessorHasAvx2();
  return available ? &kWide : nullptr;
#else
  return nullptr;
#endif
}

const Kernels* CompressingKernels() {
#if DUPWARD_HAVE_AVX2_KERNELS
  static const bool available = WideKernels() != nullptr && ProcessorCompresses();
  return available ? &kCompressing : nullptr;
#else
  return nullptr;
#endif
}

const Kernels& BestKernels() { return *EveryKernels().front(); }

std::vector<const Kernels*> EveryKernels() {
  std::vector<const Kernels*> every;
  for (const Kernels* kernels : {CompressingKernels(), WideKernels()}) {
    if (kernels) every.push_back(kernels);
  }
  every.push_back(&kPortable);
  return every;
}

}  // namespace dupward::scan
