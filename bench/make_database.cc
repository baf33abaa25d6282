// Writes a phone database of a given shape and size for the benchmark, the
// same bytes on every machine for the same arguments.
//
// Usage: dupward_make_database SHAPE BYTES OUTPUT
//
// Shapes (none holds 555-987-6543: the records' exchanges run 200..899):
//   records         "<number> <name> Calling From <city>, <state>", CR LF
//   lf-cr-cr-lf     the same records ending LF CR CR LF, so every line holds
//                   a data line feed and a data carriage return
//   nul-every-5     the records with every fifth byte a NUL
//   random          random bytes, with no Ctrl-Z
//   near-misses     555-987-6543 with one byte changed, back to back, CR LF
//   head-then-near-misses  300 KB of records, then near misses
//   empty-lines     CR LF only
//   nuls            NUL bytes only
//   long-lines      records run together into lines of exactly 32,767 bytes
//   ctrl-z-tail     records for nine tenths of the size, then Ctrl-Z to the end

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char* const kFirstNames[] = {"JOHN",     "MARY",        "ROBERT",   "LINDA",   "JAMES",
                                   "PATRICIA", "CHRISTOPHER", "SUSAN",    "MICHAEL", "KAREN",
                                   "WILLIAM",  "ELIZABETH",   "THOMAS",   "BARBARA", "STEVEN",
                                   "JENNIFER", "RICHARD",     "MARGARET", "CHARLES", "DOROTHY"};
const char* const kInitials[] = {"A", "B", "C", "D", "E", "J", "K",
                                 "L", "M", "P", "Q", "R", "S", "T"};
const char* const kLastNames[] = {
    "CALLER",     "SMITH",      "JOHNSON",   "WILLIAMS", "BROWN",      "JONES",
    "MILLER",     "DAVIS",      "WILSON",    "ANDERSON", "TAYLOR",     "THOMAS",
    "MOORE",      "MARTINEZ",   "JACKSON",   "THOMPSON", "WHITE",      "HARRISON",
    "CLARKSON",   "LEWIS",      "ROBINSON",  "WALKER",   "YOUNGBLOOD", "ALLEN",
    "FITZGERALD", "MCALLISTER", "HENDERSON", "PETERSON", "RODRIGUEZ",  "GONZALEZ"};
const char* const kSuffixes[] = {"", " JR", " SR", " II", " III", " IV", " ESQ", " PHD"};
const char* const kPlaces[] = {
    "Springfield, IL",      "Portland, OR",        "Austin, TX",
    "Columbus, OH",         "Jacksonville, FL",    "Raleigh, NC",
    "Albuquerque, NM",      "Indianapolis, IN",    "Albany, NY",
    "Philadelphia, PA",     "San Francisco, CA",   "Fresno, CA",
    "Minneapolis, MN",      "Charlottesville, VA", "Colorado Springs, CO",
    "Fort Lauderdale, FL",  "Oklahoma City, OK",   "Salt Lake City, UT",
    "Winston-Salem, NC",    "Poughkeepsie, NY",    "Boise, ID",
    "Murfreesboro, TN",     "Spokane, WA",         "Lexington, KY",
    "Rancho Cucamonga, CA", "Elizabethtown, KY",   "Mechanicsburg, PA",
    "Bloomfield Hills, MI", "Schenectady, NY",     "Chattanooga, TN",
    "Thousand Oaks, CA",    "Hendersonville, NC",  "Panama City Beach, FL"};

constexpr char kNumber[] = "555-987-6543";
constexpr size_t kHeadBytes = 300 * 1000;
constexpr size_t kLongLine = 32767;

template <typename T, size_t N>
const char* Pick(const T (&table)[N], uint64_t r) {
  return table[r % N];
}

class Maker {
 public:
  explicit Maker(std::FILE* out) : out_(out) {}

  uint64_t Next() {
    // xorshift64*: plenty for varied test data, and fixed for every platform.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }

  // One record without its line end.
  std::string_view Record() {
    const uint64_t r = Next();
    const unsigned area = 200 + static_cast<unsigned>(r % 800);
    const unsigned exchange = 200 + static_cast<unsigned>((r >> 10) % 700);
    const unsigned subscriber = static_cast<unsigned>((r >> 20) % 10000);
    const uint64_t s = Next();
    const int n =
        std::snprintf(line_, sizeof line_, "%03u-%03u-%04u %s %s %s%s Calling From %s", area,
                      exchange, subscriber, Pick(kFirstNames, s), Pick(kInitials, s >> 8),
                      Pick(kLastNames, s >> 16), Pick(kSuffixes, s >> 40), Pick(kPlaces, s >> 24));
    return {line_, static_cast<size_t>(n)};
  }

  // The number with one byte changed.
  std::string NearMiss() {
    std::string text = kNumber;
    const uint64_t r = Next();
    char& c = text[r % text.size()];
    c = c == '-' ? static_cast<char>('0' + (r >> 8) % 10)
                 : static_cast<char>('0' + (c - '0' + 1 + (r >> 8) % 9) % 10);
    return text;
  }

  void Put(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) Fail();
    written_ += bytes.size();
  }
  uint64_t written() const { return written_; }

  [[noreturn]] static void Fail() {
    std::perror("dupward_make_database");
    std::exit(1);
  }

 private:
  std::FILE* out_;
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
  uint64_t written_ = 0;
  char line_[256];
};

bool Make(std::string_view shape, uint64_t size, Maker& maker) {
  if (shape == "records" || shape == "lf-cr-cr-lf") {
    const std::string_view end = shape == "records" ? "\r\n" : "\n\r\r\n";
    while (maker.written() < size) {
      maker.Put(maker.Record());
      maker.Put(end);
    }
  } else if (shape == "nul-every-5") {
    std::string text;
    while (maker.written() < size) {
      text.clear();
      for (int i = 0; i < 64; ++i) {
        text += maker.Record();
        text += "\r\n";
      }
      std::string spread;
      for (size_t i = 0; i < text.size(); ++i) {
        if (i % 4 == 0) spread += '\0';
        spread += text[i];
      }
      maker.Put(spread);
    }
  } else if (shape == "random") {
    char block[4096];
    while (maker.written() < size) {
      for (size_t i = 0; i < sizeof block; i += 8) {
        const uint64_t r = maker.Next();
        std::memcpy(block + i, &r, 8);
      }
      for (char& c : block) {
        if (c == '\x1a') c = '\x1b';
      }
      maker.Put({block, sizeof block});
    }
  } else if (shape == "near-misses" || shape == "head-then-near-misses") {
    if (shape == "head-then-near-misses") {
      while (maker.written() < kHeadBytes) {
        maker.Put(maker.Record());
        maker.Put("\r\n");
      }
    }
    while (maker.written() < size) {
      maker.Put(maker.NearMiss());
      maker.Put("\r\n");
    }
  } else if (shape == "empty-lines" || shape == "nuls") {
    const std::string block = shape == "nuls" ? std::string(1 << 16, '\0') : [] {
      std::string lines;
      for (int i = 0; i < 1 << 15; ++i) lines += "\r\n";
      return lines;
    }();
    while (maker.written() < size) maker.Put(block);
  } else if (shape == "ctrl-z-tail") {
    // Records for nine tenths of the size, then Ctrl-Z to the end, as a
    // transfer that pads a file leaves it: the entry goes before the run.
    while (maker.written() < size / 10 * 9) {
      maker.Put(maker.Record());
      maker.Put("\r\n");
    }
    const std::string block(1 << 16, '\x1a');
    while (maker.written() + block.size() <= size) maker.Put(block);
    if (maker.written() < size)
      maker.Put(std::string_view(block).substr(0, size - maker.written()));
  } else if (shape == "long-lines") {
    std::string line;
    while (maker.written() < size) {
      line.clear();
      while (line.size() < kLongLine) {
        line += maker.Record();
        line += ' ';
      }
      line.resize(kLongLine);
      line += "\r\n";
      maker.Put(line);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SHAPE BYTES OUTPUT\n", argv[0]);
    return 2;
  }
  const uint64_t size = std::strtoull(argv[2], nullptr, 10);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) Maker::Fail();
  Maker maker(out);
  if (!Make(argv[1], size, maker)) {
    std::fprintf(stderr, "dupward_make_database: unknown shape %s\n", argv[1]);
    return 2;
  }
  if (std::fclose(out) != 0) Maker::Fail();
  return 0;
}
