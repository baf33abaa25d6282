// The one way a failure travels: an operation that cannot be completed throws
// Failure, and run control hands it to the active error scope.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dupward {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& description) : std::runtime_error(description) {}
};

// Throws a Failure that reads "<what>: <strerror(error_number)>".
[[noreturn]] void ThrowSystemFailure(std::string_view what, int error_number);

}  // namespace dupward
