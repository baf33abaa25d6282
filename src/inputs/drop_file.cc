#include "inputs/drop_file.h"

#include "io/text_file.h"

namespace dupward {

DropFile ReadDropFile(Env& env, std::string_view name) {
  DropFile drop;
  // A CR taken as data means a stray LF has joined two of the BBS's lines,
  // and every later field would be read from the line above its own: the
  // password would then stand where the name or number is expected.
  ReadFirstLines(env, name, drop.lines, JoinedLines::kRefuse);
  return drop;
}

}  // namespace dupward
