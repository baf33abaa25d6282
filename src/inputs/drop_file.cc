#include "inputs/drop_file.h"

#include <string>

#include "io/text_file.h"
#include "platform/failure.h"

namespace dupward {

DropFile ReadDropFile(Env& env, std::string_view name) {
  DropFile drop;
  LineReader reader(env, name);
  for (size_t i = 0; i < drop.lines.size(); ++i) {
    reader.ReadLine(drop.lines[i]);
    // A CR taken as data means a stray LF has joined two of the BBS's lines,
    // and every later field would be read from the line above its own: the
    // password would then stand where the name or number is expected.
    if (reader.LastLineJoined()) {
      throw Failure("line " + std::to_string(i + 1) + " of " + std::string(name) +
                    " holds two lines joined by a stray line feed");
    }
  }
  reader.Close();
  return drop;
}

}  // namespace dupward
