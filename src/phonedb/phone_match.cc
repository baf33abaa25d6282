/*
 * Decides a match by plain substring search.
 */
#include "phonedb/phone_match.h"

namespace dupward {

bool LineHoldsNumber(std::string_view upper_line, std::string_view upper_number) {
  // Without this, an empty number would match at position 0.
  if (upper_line.empty()) return false;
  return upper_line.find(upper_number) != std::string_view::npos;
}

}  // namespace dupward
