#include "phonedb/phone_match.h"

namespace dupward {

std::string UpperCaseAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool LineHoldsNumber(std::string_view upper_line, std::string_view upper_number) {
  if (upper_line.empty()) return false;
  return upper_line.find(upper_number) != std::string_view::npos;
}

}  // namespace dupward
