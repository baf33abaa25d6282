#include "inputs/drop_file.h"

#include <optional>
#include <string>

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
  DropFile drop;
  ReadFirstLines(env, name, drop.lines, DropFileLines(name));
  return drop;
}

}  // namespace dupward
