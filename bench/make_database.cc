// Writes a phone database of made-up callers for the benchmark: one record
// per line, "<number> <name> Calling From <city>, <state>", CR LF, the same
// bytes on every machine for the same count.
//
// Usage: dupward_make_database COUNT OUTPUT
// Exchanges run 200..899, so a number with exchange 987 is never in it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

template <typename T, size_t N>
const char* Pick(const T (&table)[N], uint64_t r) {
  return table[r % N];
}

uint64_t Next(uint64_t& state) {
  // xorshift64*: plenty for varied test data, and fixed for every platform.
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 2685821657736338717ULL;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s COUNT OUTPUT\n", argv[0]);
    return 2;
  }
  const uint64_t count = std::strtoull(argv[1], nullptr, 10);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  char line[256];
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t r = Next(state);
    const unsigned area = 200 + static_cast<unsigned>(r % 800);
    const unsigned exchange = 200 + static_cast<unsigned>((r >> 10) % 700);
    const unsigned subscriber = static_cast<unsigned>((r >> 20) % 10000);
    const uint64_t s = Next(state);
    const int n =
        std::snprintf(line, sizeof line, "%03u-%03u-%04u %s %s %s%s Calling From %s\r\n", area,
                      exchange, subscriber, Pick(kFirstNames, s), Pick(kInitials, s >> 8),
                      Pick(kLastNames, s >> 16), Pick(kSuffixes, s >> 40), Pick(kPlaces, s >> 24));
    if (n < 0 || std::fwrite(line, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      std::perror(argv[2]);
      return 1;
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
