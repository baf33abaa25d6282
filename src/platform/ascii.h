// ASCII letter case, the only case DupWard knows: DOS names compare with a..z
// and A..Z taken as the same letters, and the phone lookup folds a..z to A..Z.
// No other byte has a case (no code page, no locale).
#pragma once

#include <string>
#include <string_view>

namespace dupward {

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

// `c` with a..z turned into A..Z; every other byte as it is.
constexpr char AsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with AsciiUpper applied to every byte.
inline std::string UpperCaseAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace dupward
