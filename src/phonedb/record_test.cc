/*
 * Checks that walking the sample database gives the same line texts as the reference reader, each
 * record beginning where the one before it ended.
 */
#include "phonedb/record.h"

#include <gtest/gtest.h>

#include <vector>

#include "doubles/mem_env.h"
#include "record_shapes.h"
#include "text_reference.h"

namespace dupward {
namespace {

TEST(ForEachRecord, GivesTheDoorsLinesBackToBack) {
  MemEnv env;
  env.WriteFile("DUPWARD.DAT", kDatabase);
  const auto file = env.Open("DUPWARD.DAT", OpenMode::kRead);
  std::vector<Record> records;
  ForEachRecord(*file, [&](const Record& record) { records.push_back(record); });
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[2].text, "555-1234 NUL IN THE NUMBER Calling From X");
  EXPECT_EQ(records[5].text, "555-0000 A\nB Calling From Dayton, OH");
  const std::vector<reference::Line> lines = reference::ReadLines(kDatabase);
  // The loop below indexes lines by record number, so a differing count must stop the test here.
  ASSERT_EQ(lines.size(), records.size());
  uint64_t begin = 0;
  for (const Record& record : records) {
    EXPECT_EQ(record.text, lines[record.line - 1].text) << record.line;
    EXPECT_EQ(record.begin, begin) << record.line;
    begin = record.end;
  }
  // The last record ends at the Ctrl-Z, which belongs to no record.
  EXPECT_EQ(kDatabase[begin], '\x1a');
}

}  // namespace
}  // namespace dupward
