// Reads what the client of a shared GlusterFS or MooseFS mount shows of its
// settings, through Env::ReadMountFile, and judges it
// (sysop/mount_settings.h): for dupward --check, and for the run log's
// warning when a run's shared files lie on a mount set up unsafely.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inputs/config.h"
#include "platform/env.h"
#include "run/mount_settings.h"

namespace dupward {

enum class MountEngine { kOther, kGluster, kMoose };

// Which of the tested engines `file_system` is; kOther for any other.
MountEngine EngineOf(const FileSystemInfo& file_system);

// "GlusterFS", "MooseFS".
const char* EngineWords(MountEngine engine);

struct MountCheck {
  MountEngine engine = MountEngine::kOther;
  // The root of the mount, as the system names it; empty when unknown.
  std::string root;
  // Where the settings judged were read: "the client's .meta",
  // "the client's .params", "the mount options".
  std::string read_from;
  MountJudgement judgement;
};

// Reads and judges the settings of the `engine` client of the mount that
// `name` (taken as `syntax` says) lies on; `options` are the mount's options
// as the mount table gives them, judged where the client's own files cannot
// be read.  Never throws.
MountCheck CheckMount(Env& env, std::string_view name, NameSyntax syntax, MountEngine engine,
                      std::string_view options);

// For the run log: when a shared file of this run (DUPWARD.DAT and, when
// `appended` says the run got as far, the joker list, callers log and sysop
// logon screen that `config` names) lies on a GlusterFS or MooseFS mount
// whose client is seen to be set up unsafely, "warning: ..." naming each
// such mount's files and unsafe settings; nothing otherwise.  Never throws.
std::optional<std::string> SharedMountWarning(Env& env, const std::optional<Config>& config,
                                              bool appended);

}  // namespace dupward
