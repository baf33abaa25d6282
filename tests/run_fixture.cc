/*
 * Builds the input files for a run as byte strings and turns the run's output into a form that
 * tests can compare. The builders only return bytes, and the caller decides where to write them.
 * ColouredLines and MaskClock each make one pass over finished output, the first turning escape
 * sequences into a colour per line, the second hiding clock readings.
 */
#include "run_fixture.h"

#include <string_view>

namespace dupward {

namespace {
// ANSI numbers colours with red as 1 and blue as 4, DOS the other way round, so bits 0 and 2
// change places: 3 (yellow) becomes 6.
constexpr int kDosFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}

// The colour carries over from line to line, and a line is labelled with the colour in force at
// its end.
std::vector<std::string> ColouredLines(const std::string& bytes) {
  std::vector<std::string> lines;
  int colour = 7;
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b') {
      if (i + 1 < bytes.size() && bytes[i + 1] != '[') {
        ++i;  // ESC 7, ESC 8
        continue;
      }
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
      if (end < bytes.size() && bytes[end] == 'm') {
        // Expects one number per sequence: 31 gives 0 + 4 = 4, and 91 gives 8 + 4 = 12.
        const int sgr = std::stoi(bytes.substr(i + 2, end - i - 2));
        colour = (sgr >= 90 ? 8 : 0) + kDosFromAnsi[sgr % 10];
      }
      // Stops on the sequence's final byte, which the loop's ++i then passes.
      i = end;
    } else if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(InColour(colour, text));
      text.clear();
      ++i;
    } else {
      text += bytes[i];
    }
  }
  if (!text.empty()) lines.push_back(InColour(colour, text + "<no line end>"));
  return lines;
}

// Index i holds file line i + 1, so lines[7] is the eighth line. Lines not set from the caller
// keep their "FIELD n" filler.
std::string DropFileBytes(const Caller& caller) {
  std::array<std::string, 20> lines;
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = "FIELD " + std::to_string(i + 1);
  lines[1] = caller.name;
  lines[2] = kPassword;
  lines[7] = caller.telephone;
  lines[8] = caller.location;
  lines[11] = caller.port;
  lines[18] = caller.joker_field;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string ConfigBytes(const std::string& lockout_switch, const std::string& drop_file,
                        const std::string& joker_list, const std::string& callers_log,
                        const std::string& sysop_screen) {
  return drop_file + "\r\n" + joker_list + "\r\n" + callers_log + "\r\n" + sysop_screen + "\r\n" +
         lockout_switch + "\r\n";
}

std::string SauceEnd(unsigned comment_lines, uint32_t size_field) {
  // Cuts text that is too long as well as padding short text, so the offsets after it never move.
  auto field = [](std::string text, size_t size) {
    text.resize(size, ' ');
    return text;
  };
  std::string record = "SAUCE00" + field("DUPWARD SYSOP SCREEN", 35) + field("THE SYSOP", 20) +
                       field("NODE ONE", 20) + "19940307";
  for (int shift = 0; shift < 32; shift += 8) record += static_cast<char>(size_field >> shift);
  // Character, ANSI; 80 columns by 25 rows; the comment lines; no flags.
  record += std::string("\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00", 10);
  record += static_cast<char>(comment_lines);
  record += '\0';
  // Fills the record up: 90 bytes of text, 4 of size, 10 of type data, the count and the flags
  // make 106, and 22 more make 128.
  record += std::string(22, '\0');
  std::string comments;
  if (comment_lines > 0) {
    comments = "COMNT";
    for (unsigned i = 0; i < comment_lines; ++i) {
      comments += field("Comment line " + std::to_string(i + 1) + " drawn for the alert", 64);
    }
  }
  return "\x1a" + comments + record;
}

namespace {

// True when `text` at `at` has the shape of `pattern`, where '9' stands
// for any digit and every other character for itself.
bool HasShape(const std::string& text, size_t at, std::string_view pattern) {
  // `at` must not lie past the end, or the unsigned subtraction would wrap; MaskClock's loop keeps
  // to that.
  if (text.size() - at < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[at + i];
    if (pattern[i] == '9' ? !(c >= '0' && c <= '9') : c != pattern[i]) return false;
  }
  return true;
}

}  // namespace

std::string MaskClock(const std::string& bytes) {
  std::string masked;
  for (size_t i = 0; i < bytes.size();) {
    if (HasShape(bytes, i, "99-99-9999")) {
      masked += "<DATE>";
      i += 10;
    } else if (HasShape(bytes, i, "99:99:99")) {
      masked += "<TIME>";
      i += 8;
    } else {
      masked += bytes[i++];
    }
  }
  return masked;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace dupward
