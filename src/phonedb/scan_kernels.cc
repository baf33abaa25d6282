#include "phonedb/scan_kernels.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DUPWARD_HAVE_AVX2_KERNELS 1
#include <immintrin.h>
#else
#define DUPWARD_HAVE_AVX2_KERNELS 0
#endif

namespace dupward::scan {
namespace {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;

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

size_t PortableDropNuls(unsigned char* bytes, size_t n, bool* ended) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = bytes[i];
    if (c == kCtrlZ) {
      *ended = true;
      break;
    }
    bytes[kept] = c;
    kept += c != kNul;
  }
  return kept;
}

size_t PortableFindNumber(const unsigned char* bytes, size_t from, size_t to,
                          const Needle& needle) {
  for (size_t i = from; i < to; ++i) {
    if (Matches(bytes[i + needle.near], needle.near_byte) &&
        Matches(bytes[i + needle.far], needle.far_byte) && NumberAt(bytes + i, needle)) {
      return i;
    }
  }
  return to;
}

size_t PortableFindContentAmongLineEnds(const unsigned char* bytes, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const unsigned char c = bytes[i];
    if ((c != kReturn && c != kLineFeed) || (c == kLineFeed && bytes[i - 1] == kLineFeed)) return i;
  }
  return to;
}

size_t PortableFindLastReturn(const unsigned char* bytes, size_t from, size_t to) {
  for (size_t i = to; i > from; --i) {
    if (bytes[i - 1] == kReturn) return i - 1;
  }
  return to;
}

constexpr Kernels kPortable = {PortableFindNulOrEnd, PortableDropNuls, PortableFindNumber,
                               PortableFindContentAmongLineEnds, PortableFindLastReturn};

#if DUPWARD_HAVE_AVX2_KERNELS

// ---- AVX2 ----
// (Each function carries the target attribute, so the rest of the program
// still runs on processors without AVX2.)
#define DUPWARD_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

DUPWARD_AVX2 inline __m256i Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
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
struct PackTable {
  alignas(16) std::array<std::array<unsigned char, 8>, 256> shuffles{};
  std::array<unsigned char, 256> counts{};
  constexpr PackTable() {
    for (unsigned keep = 0; keep < 256; ++keep) {
      unsigned char count = 0;
      for (unsigned char j = 0; j < 8; ++j) {
        if (keep & (1u << j)) shuffles[keep][count++] = j;
      }
      for (unsigned char j = count; j < 8; ++j) shuffles[keep][j] = 0x80;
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
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.shuffles[mask].data()));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + kept), _mm_shuffle_epi8(eight, shuffle));
      kept += kPack.counts[mask];
    }
  }
  for (; i < n; ++i) {
    const unsigned char c = bytes[i];
    if (c == kCtrlZ) {
      *ended = true;
      break;
    }
    bytes[kept] = c;
    kept += c != kNul;
  }
  return kept;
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

DUPWARD_AVX2 size_t WideFindNumber(const unsigned char* bytes, size_t from, size_t to,
                                   const Needle& needle) {
  const __m256i near_mask = _mm256_set1_epi8(static_cast<char>(needle.near_byte.mask));
  const __m256i near_value = _mm256_set1_epi8(static_cast<char>(needle.near_byte.value));
  const __m256i far_mask = _mm256_set1_epi8(static_cast<char>(needle.far_byte.mask));
  const __m256i far_value = _mm256_set1_epi8(static_cast<char>(needle.far_byte.value));
  const unsigned char* near = bytes + needle.near;
  const unsigned char* far = bytes + needle.far;
  for (size_t i = from; i < to; i += 64) {
    const __m256i a = _mm256_and_si256(MatchesAll(Load(near + i), near_mask, near_value),
                                       MatchesAll(Load(far + i), far_mask, far_value));
    const __m256i b = _mm256_and_si256(MatchesAll(Load(near + i + 32), near_mask, near_value),
                                       MatchesAll(Load(far + i + 32), far_mask, far_value));
    const __m256i any = _mm256_or_si256(a, b);
    if (_mm256_testz_si256(any, any)) continue;
    uint64_t hits = Bits(a) | static_cast<uint64_t>(Bits(b)) << 32;
    if (to - i < 64) hits &= (uint64_t{1} << (to - i)) - 1;
    for (; hits != 0; hits &= hits - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(hits));
      if (WideNumberAt(bytes + at, needle)) return at;
    }
  }
  return to;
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

constexpr Kernels kWide = {WideFindNulOrEnd, WideDropNuls, WideFindNumber,
                           WideFindContentAmongLineEnds, WideFindLastReturn};

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#endif

}  // namespace

FoldedByte FoldedByteFor(unsigned char upper) {
  const bool letter = upper >= 'A' && upper <= 'Z';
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

const Kernels& BestKernels() {
  const Kernels* wide = WideKernels();
  return wide ? *wide : kPortable;
}

}  // namespace dupward::scan
