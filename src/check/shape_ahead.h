// A file's shape (check/text_shape.h) read while the caller goes on with
// something else: --check reads DUPWARD.DAT's for its findings while the
// call is rehearsed, so the check takes about as long as the longer of the
// two readings rather than both.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "check/text_shape.h"
#include "platform/env.h"
#include "platform/work_beside.h"

namespace dupward {

class ShapeAhead {
 public:
  // Opens `name` and starts reading its shape beside the caller
  // (platform/work_beside.h), where the file may be read while another
  // handle holds its lock; elsewhere, and when the file cannot be opened
  // now, it is opened and read in Take, as it would be without this.
  ShapeAhead(Env& env, std::string_view name);

  // Waits for the reading; returns the open file and its shape, and throws
  // Failure as opening or reading it throws.  Called once.
  std::unique_ptr<File> Take(TextShape& shape);

 private:
  Env& env_;
  std::string name_;
  // What the reading uses: destroyed after it, which waits for it to end.
  std::unique_ptr<File> file_;
  TextShape shape_;
  std::optional<WorkBeside> reading_;
};

}  // namespace dupward
