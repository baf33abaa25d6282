#include "check/shape_ahead.h"

#include <utility>

#include "platform/failure.h"

namespace dupward {

ShapeAhead::ShapeAhead(Env& env, std::string_view name) : env_(env), name_(name) {
  try {
    file_ = env.Open(name, OpenMode::kRead);
  } catch (const Failure&) {
    return;  // Take says why
  }
  if (!file_->ReadableWhileLocked()) {
    file_.reset();
    return;
  }
  reading_.emplace([this] { shape_ = ShapeOf(*file_); });
}

std::unique_ptr<File> ShapeAhead::Take(TextShape& shape) {
  if (!reading_) {
    std::unique_ptr<File> file = env_.Open(name_, OpenMode::kRead);
    shape = ShapeOf(*file);
    return file;
  }
  reading_->Finish();
  shape = shape_;
  return std::move(file_);
}

}  // namespace dupward
