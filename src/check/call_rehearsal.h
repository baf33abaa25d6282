// dupward --check's prediction of a call: the door's own run, made on a
// DryRunEnv over the node's Env (check/dry_run_env.h), so that it reads
// what a call reads and takes the locks a call takes but writes nothing and
// starts nothing; and the words that say what that run did.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "check/dry_run_env.h"
#include "platform/env.h"
#include "run/run_log.h"

namespace dupward {

struct RehearsedCall {
  RunRecord record;
  std::vector<RehearsedWrite> writes;
  std::vector<RehearsedCommand> commands;
  // What the console showed, as plain text (colours and line ends' CRs
  // taken out).
  std::string console;
  // The failure message among its lines, when a stage failed.
  std::string shown_failure;
};

// Runs the door (run/run.h's Run) on a DryRunEnv over `env`.  Takes the locks the door takes,
// DUPWARD.DAT's among them, for as long as the door holds them.
RehearsedCall RehearseCall(Env& env);

// What --check knows besides the run, for saying what the call does.
struct CallFacts {
  // The first record that holds the caller's number, when one does.
  struct Match {
    uint64_t line = 0;
    std::string text;
  };
  std::optional<Match> match;
  // The caller's port, and whether it reaches anyone.
  int port = 1;
  bool port_reached = false;
};

// Prints "A call now: ..." with what `call` did and, on detail lines, the
// files it would have written and the commands it would have run.
void ReportCall(CheckReport& report, const RehearsedCall& call, const CallFacts& facts);

// True when the rehearsed call failed at a stage.
inline bool CallFailed(const RehearsedCall& call) { return call.record.failure.has_value(); }

// True when the rehearsed call found the caller's number in DUPWARD.DAT.
bool CallFoundTheNumber(const RehearsedCall& call);

}  // namespace dupward
