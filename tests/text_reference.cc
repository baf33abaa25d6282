#include "text_reference.h"

namespace dupward::reference {
namespace {

constexpr char kEndOfFile = 0x1A;
constexpr size_t kLongestLine = 32767;
constexpr size_t kLastBytes = 128;

// The bytes a reader sees: up to the first end-of-file mark, without NULs.
std::string Visible(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    if (c == kEndOfFile) break;
    if (c != 0) text.push_back(c);
  }
  return text;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Where the end-of-file mark before a SAUCE record that ends `bytes`
// stands: the record is the last 128 bytes and begins "SAUCE00"; its byte
// 104 counts the 64-byte comment lines, which stand before it after "COMNT";
// the mark comes right before those, or before the record when it counts
// none.  Nothing when the bytes do not end so.
std::optional<size_t> MarkBeforeSauce(std::string_view bytes) {
  if (bytes.size() < 128) return std::nullopt;
  const size_t record = bytes.size() - 128;
  if (bytes.substr(record, 7) != "SAUCE00") return std::nullopt;
  const size_t lines = static_cast<unsigned char>(bytes[record + 104]);
  size_t mark_after = record;
  if (lines > 0) {
    const size_t comments = 5 + 64 * lines;
    if (record < comments) return std::nullopt;
    mark_after = record - comments;
    if (bytes.substr(mark_after, 5) != "COMNT") return std::nullopt;
  }
  if (mark_after == 0 || bytes[mark_after - 1] != kEndOfFile) return std::nullopt;
  return mark_after - 1;
}

}  // namespace

std::vector<Line> ReadLines(std::string_view bytes) {
  const std::string text = Visible(bytes);
  std::vector<Line> lines;
  size_t i = 0;
  while (i < text.size()) {
    std::string line;
    std::string ending;
    while (i < text.size()) {
      const char c = text[i];
      ++i;
      // A CR right after a LF that stayed in the line is data too.
      const bool data = c != '\r' || (!line.empty() && line.back() == '\n');
      if (data) {
        line.push_back(c);
        continue;
      }
      const bool feed = i < text.size() && text[i] == '\n';
      if (feed) ++i;
      ending = feed ? "\r\n" : "\r";
      break;
    }
    Line read;
    read.ending = ending;
    // Every LF that ends no line is in the line.
    read.data_feed = line.find('\n') != std::string::npos;
    read.cut = line.size() > kLongestLine;
    read.text = line.substr(0, kLongestLine);
    lines.push_back(read);
  }
  return lines;
}

std::vector<Line> WithoutEndings(std::vector<Line> lines) {
  for (Line& line : lines) line.ending.clear();
  return lines;
}

std::string LineEndAfterText(std::string_view bytes) {
  const std::string text = Visible(bytes);
  const size_t lines = ReadLines(text).size();
  // The shortest that makes a reader see the entry as a line of its own.
  for (const char* line_end : {"", "\r\n", "\r\r\n"}) {
    const std::vector<Line> after = ReadLines(text + line_end + "ENTRY\r\n");
    if (after.size() == lines + 1 && after.back().text == "ENTRY") return line_end;
  }
  return "no line end works";
}

Entry PlaceEntry(std::string_view bytes) {
  Entry entry;
  entry.position = bytes.size();
  const std::optional<size_t> sauce_mark = MarkBeforeSauce(bytes);
  if (sauce_mark) {
    entry.position = *sauce_mark;
  } else {
    const size_t look_from = bytes.size() > kLastBytes ? bytes.size() - kLastBytes : 0;
    for (size_t i = look_from; i < bytes.size(); ++i) {
      if (bytes[i] == kEndOfFile) {
        entry.position = i;
        break;
      }
    }
  }
  // Back to the first mark of a run of them that ends there.
  if (entry.position < bytes.size()) {
    while (entry.position > 0 && bytes[entry.position - 1] == kEndOfFile) --entry.position;
  }
  // The record, and all before it from the place on, go after the entry.
  if (sauce_mark) entry.kept_last = bytes.substr(entry.position);
  // A mark before the place ends the text there: the entry goes at it; and
  // when anything but marks follows the place, all from the place on goes
  // after the entry, unless that is more than 64 KiB.
  bool keeps_the_rest = false;
  const size_t first_mark = bytes.find(kEndOfFile);
  if (first_mark < entry.position) {
    entry.position = first_mark;
    keeps_the_rest = true;
  } else if (!sauce_mark && entry.position < bytes.size() &&
             bytes.find_first_not_of(kEndOfFile, entry.position) != std::string_view::npos) {
    keeps_the_rest = true;
  }
  if (keeps_the_rest) {
    entry.kept_last = bytes.substr(entry.position);
    entry.refused = entry.kept_last.size() > 64 * 1024;
  }
  // Judged from what stands before the place, after the last mark there.
  std::string_view before = bytes.substr(0, entry.position);
  const size_t mark = before.rfind(kEndOfFile);
  if (mark != std::string_view::npos) before.remove_prefix(mark + 1);
  entry.line_end = LineEndAfterText(before);
  return entry;
}

std::string UpperCase(std::string_view text) {
  std::string upper;
  for (const char c : text) upper.push_back(Upper(c));
  return upper;
}

bool LineHolds(std::string_view line, std::string_view upper_number) {
  if (line.empty()) return false;
  for (size_t start = 0; start + upper_number.size() <= line.size(); ++start) {
    size_t same = 0;
    while (same < upper_number.size() && Upper(line[start + same]) == upper_number[same]) ++same;
    if (same == upper_number.size()) return true;
  }
  return false;
}

std::optional<size_t> FirstLineHolding(std::string_view bytes, std::string_view upper_number) {
  const std::vector<Line> lines = ReadLines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (LineHolds(lines[i].text, upper_number)) return i;
  }
  return std::nullopt;
}

}  // namespace dupward::reference
