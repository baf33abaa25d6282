// The duplicate test: does a database line hold the caller's number?  Both
// sides are upper-cased with UpperCaseAscii (platform/ascii.h) first.
#pragma once

#include <string_view>

#include "platform/ascii.h"

namespace dupward {

// True when `upper_line` (already upper-cased) contains `upper_number`.  An
// empty line never matches; an empty number matches every other line.
bool LineHoldsNumber(std::string_view upper_line, std::string_view upper_number);

}  // namespace dupward
