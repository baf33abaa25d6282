/*
 * Copies the file's first five lines, unparsed, into the record.
 */
#include "inputs/config.h"

#include "io/text_file.h"

namespace dupward {

Config ReadConfig(Env& env) {
  Config config;
  ReadFirstLines(env, kConfigFileName, config.lines);
  return config;
}

}  // namespace dupward
