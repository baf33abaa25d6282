#include "phonedb/found_line.h"

#include "io/text_file.h"
#include "platform/failure.h"

namespace dupward {

FoundLine ReadFoundLine(File& file, const NumberSearch& search) {
  if (!search.found) throw Failure("no line holds the number");
  LineReader reader(file);
  FoundLine line;
  while (!reader.AtEnd()) {
    reader.ReadLine(line.text);
    ++line.number;
    if (reader.TextOffset() > search.found_at) return line;
  }
  throw Failure("the text ends before the place where the number was found");
}

}  // namespace dupward
