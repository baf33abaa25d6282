// DupWard: keeps each telephone number down to one account on the BBS.
#include <exception>

#include "platform/env.h"
#include "run/run.h"

int main() {
  try {
    const auto env = dupward::NewSystemEnv();
    dupward::Run(*env);
  } catch (...) {
    // Run reports every failure itself; nothing may turn into a crash.
  }
  return 0;
}
