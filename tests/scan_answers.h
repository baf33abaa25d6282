// The answer to "which line of the file first holds the number?", as the
// index of that line (from 0), found two ways: by the plain reader, and by
// the phone scan with the search loops of a caller's choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "phonedb/scan_kernels.h"
#include "platform/env.h"

namespace dupward {

// Every line read with LineReader, upper-cased and tested with
// LineHoldsNumber, from the start of `file`.
std::optional<uint64_t> PlainAnswer(File& file, std::string_view upper_number);

// SearchForNumber with `kernels`, its find read back with ReadFoundLine.
std::optional<uint64_t> ScanAnswer(File& file, std::string_view upper_number,
                                   const scan::Kernels& kernels = scan::BestKernels());

}  // namespace dupward
