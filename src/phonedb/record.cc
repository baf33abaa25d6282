#include "phonedb/record.h"

#include "io/text_file.h"
#include "phonedb/phone_match.h"

namespace dupward {

void ForEachRecord(File& file, const std::function<void(const Record&)>& visit) {
  LineReader reader(file);
  Record record;
  // Lines lie back to back: NULs before a line count as its bytes.
  uint64_t begin = 0;
  while (!reader.AtEnd()) {
    reader.ReadLine(record.text);
    ++record.line;
    record.begin = begin;
    record.end = reader.Offset();
    record.cut = reader.LineWasCut();
    record.last_role = reader.LastRole();
    visit(record);
    begin = record.end;
  }
}

bool RecordMatches(const Record& record, std::string_view upper_number) {
  return LineHoldsNumber(UpperCaseAscii(record.text), upper_number);
}

}  // namespace dupward
