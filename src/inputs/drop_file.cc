#include "inputs/drop_file.h"

#include "io/text_file.h"

namespace dupward {

DropFile ReadDropFile(Env& env, std::string_view name) {
  DropFile drop;
  ReadFirstLines(env, name, drop.lines);
  return drop;
}

}  // namespace dupward
