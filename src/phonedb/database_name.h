// The phone database's fixed name, in the folder the door runs in.
#pragma once

namespace dupward {

inline constexpr char kPhoneDatabaseName[] = "DUPWARD.DAT";

}  // namespace dupward
