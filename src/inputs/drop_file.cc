#include "inputs/drop_file.h"

#include "io/text_file.h"

namespace dupward {

DropFile ReadDropFile(Env& env, std::string_view name) {
  DropFile drop;
  LineReader reader(env, name);
  for (std::string& line : drop.lines) reader.ReadLine(line);
  reader.Close();
  return drop;
}

}  // namespace dupward
