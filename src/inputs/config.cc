#include "inputs/config.h"

#include "io/text_file.h"

namespace dupward {

Config ReadConfig(Env& env) {
  Config config;
  LineReader reader(env, kConfigFileName);
  for (std::string& line : config.lines) reader.ReadLine(line);
  reader.Close();
  return config;
}

}  // namespace dupward
