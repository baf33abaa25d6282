#include "inputs/drop_file.h"

#include <optional>
#include <span>
#include <string>

#include "inputs/drop_layout.h"
#include "io/text_file.h"
#include "platform/failure.h"

namespace dupward {
namespace {

// A line read out of place moves every later field to another line: the
// password would then stand where the name or number is expected, and be
// written to the database, the logs and the sysop's screen.  So the BBS's
// lines must be told apart for certain, which they are only when every line
// end among them is of the one kind the BBS writes and no LF stands loose.
class DropFileLines {
 public:
  explicit DropFileLines(std::string_view name) : name_(name) {}

  void operator()(size_t number, const LineReader& reader) {
    if (reader.LastLineHeldDataFeed()) {
      Refuse(number, "holds a LF that is not part of a CR LF");
    }
    const ByteRole end = reader.LastRole();
    if (end != ByteRole::kLineEnd && end != ByteRole::kLineEndFeed) return;  // the text ended
    if (!first_end_) {
      first_end_ = end;
      return;
    }
    if (end != *first_end_) {
      Refuse(number, "ends in " + Words(end) + " where line 1 ends in " + Words(*first_end_));
    }
  }

 private:
  static std::string Words(ByteRole end) {
    return end == ByteRole::kLineEnd ? "a bare CR" : "CR LF";
  }

  [[noreturn]] void Refuse(size_t number, const std::string& what) const {
    throw Failure("line " + std::to_string(number) + " of " + name_ + " " + what +
                  ", so the BBS's lines cannot be told apart");
  }

  std::string name_;
  std::optional<ByteRole> first_end_;
};

}  // namespace

DropFile ReadDropFile(Env& env, std::string_view name) {
  if (const std::optional<OtherDropLayout> other = OtherLayoutByName(name)) {
    throw Failure(OtherLayoutRefusal(name, *other));
  }
  DropFile drop;
  size_t read = 0;
  DropFileLines told_apart(name);
  try {
    ReadFirstLines(env, name, drop.lines, [&](size_t number, const LineReader& reader) {
      read = number;
      told_apart(number, reader);
    });
  } catch (const Failure&) {
    // Another BBS's file is named as such rather than by its lines.
    const std::span<const std::string> lines(drop.lines.data(), read);
    if (const std::optional<OtherDropLayout> other = OtherLayoutByLines(lines)) {
      throw Failure(OtherLayoutRefusal(name, *other));
    }
    throw;
  }
  if (const std::optional<OtherDropLayout> other = OtherLayoutByLines(drop.lines)) {
    throw Failure(OtherLayoutRefusal(name, *other));
  }
  // Extra empty lines after line 1 or 2 move the password (line 3) down
  // onto the number, the location, the port or line 19.  No account has an
  // empty name; a BBS may leave the password out, but then line 4 still
  // holds what it holds.
  if (drop.caller_name().empty()) {
    throw Failure("line 2 of " + std::string(name) +
                  ", the caller's name, is empty: no account has none, so the BBS's lines have "
                  "moved and the caller's fields would be read from others");
  }
  if (drop.line(3).empty() && drop.line(4).empty()) {
    throw Failure("lines 3 and 4 of " + std::string(name) +
                  " are both empty: the BBS's lines have moved down, and the caller's fields "
                  "would be read from others");
  }
  return drop;
}

}  // namespace dupward
