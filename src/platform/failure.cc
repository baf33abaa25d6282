/*
 * Builds the text of a Failure from a caller's words and an errno value.
 */
#include "platform/failure.h"

#include <cstring>

namespace dupward {

void ThrowSystemFailure(std::string_view what, int error_number) {
  std::string description(what);
  description += ": ";
  description += std::strerror(error_number);
  throw Failure(description);
}

}  // namespace dupward
