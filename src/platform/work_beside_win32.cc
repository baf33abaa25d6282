#include "platform/work_beside.h"

#include <windows.h>

#include <utility>

namespace dupward {

// Never started early: the work reads a file another handle holds locked
// meanwhile, and a read of a range another handle has locked fails.
struct WorkBeside::Thread {};

WorkBeside::WorkBeside(std::function<void()> work) : work_(std::move(work)) {}

WorkBeside::~WorkBeside() = default;

void WorkBeside::Finish() {
  if (finished_) return;
  finished_ = true;
  work_();
}

// (Never called here, as no work is started early; the shortest Sleep.)
void WorkBeside::Pause() { Sleep(1); }

}  // namespace dupward
