// The duplicate test: does a database line hold the caller's number?
#pragma once

#include <string>
#include <string_view>

namespace dupward {

// `text` with a..z turned into A..Z and every other byte unchanged.
std::string UpperCaseAscii(std::string_view text);

// True when `upper_line` (already upper-cased) contains `upper_number`.  An
// empty line never matches; an empty number matches every other line.
bool LineHoldsNumber(std::string_view upper_line, std::string_view upper_number);

}  // namespace dupward
