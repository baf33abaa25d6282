// The DOS text rules and the phone match written a second time, as plainly
// as they are worded, a byte at a time and with no regard for speed: the
// reference the tests and fuzz targets hold the program's own code to.  It
// shares no code with the program, so a fault in the program's rules shows
// up as a disagreement.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace dupward::reference {

struct Line {
  std::string text;        // its first 32,767 bytes
  bool data_feed = false;  // it holds a LF that ends no line, kept or not
  bool cut = false;        // it was longer than 32,767 bytes
  std::string ending;      // "\r\n", "\r", or "" where the text ended
  bool operator==(const Line&) const = default;
};

inline void PrintTo(const Line& line, std::ostream* out) {
  *out << "{" << line.text.size() << " bytes" << (line.data_feed ? ", data LF" : "")
       << (line.cut ? ", cut" : "") << ", ended by " << line.ending.size() << " bytes}";
}

// The lines a reader gets from a file holding `bytes`.
std::vector<Line> ReadLines(std::string_view bytes);

// `lines` with every `ending` left empty: what they read as, however each
// of them ended.
std::vector<Line> WithoutEndings(std::vector<Line> lines);

// Where an entry appended to a file holding `bytes` goes, what it starts
// with, and what must follow it: the file's SAUCE record with the bytes
// before it from the place on, or everything from a Ctrl-Z that ends the
// text before that place, or nothing.  `refused` when that is too much to
// write again behind the entry.
struct Entry {
  size_t position = 0;
  std::string line_end;
  std::string kept_last;
  bool refused = false;
  bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& entry, std::ostream* out) {
  *out << "{at " << entry.position << ", after " << entry.line_end.size() << "-byte line end, "
       << entry.kept_last.size() << " bytes kept last" << (entry.refused ? ", refused" : "") << "}";
}
Entry PlaceEntry(std::string_view bytes);

// What an entry right after the whole text of a file holding `bytes` must
// start with to be a line of its own: "", CR LF or CR CR LF.
std::string LineEndAfterText(std::string_view bytes);

// `text` with a..z turned into A..Z.
std::string UpperCase(std::string_view text);

// True when `line`, upper-cased, holds `upper_number` as it is given.
bool LineHolds(std::string_view line, std::string_view upper_number);

// The index (from 0) of the first line of `bytes` that holds `upper_number`.
std::optional<size_t> FirstLineHolding(std::string_view bytes, std::string_view upper_number);

}  // namespace dupward::reference
