#include "run/mount_reading.h"

#include <utility>
#include <vector>

#include "phonedb/phone_database.h"

namespace dupward {
namespace {

constexpr char kGlusterGraph[] = ".meta/graphs/active/volfile";
constexpr char kGlusterCommandLine[] = ".meta/cmdline";
constexpr char kMooseParams[] = ".params";

// The text of `file`, or nothing after noting in `check` why it could not
// be read.
std::optional<std::string> Text(MountFile file, std::string_view inside, MountCheck& check) {
  if (file.text) return std::move(file.text);
  check.judgement.unread.push_back(std::string(inside) + ": " +
                                   (file.problem.empty() ? "not found" : file.problem));
  return std::nullopt;
}

MountCheck CheckGluster(Env& env, std::string_view name, NameSyntax syntax, MountFile graph) {
  // Once the root is known, the rest is read from there: the name need not
  // be looked up again on the mount (each look-up goes to the server).
  const std::string root = graph.root;
  const auto read = [&](std::string_view inside) {
    return root.empty() ? env.ReadMountFile(name, syntax, inside)
                        : env.ReadMountFile(root, NameSyntax::kSystem, inside);
  };
  MountCheck check;
  check.engine = MountEngine::kGluster;
  check.root = graph.root;
  check.read_from = "the client's .meta";
  GlusterTexts texts;
  texts.volfile = Text(std::move(graph), kGlusterGraph, check);
  if (texts.volfile) {
    for (const std::string& client : GlusterClients(*texts.volfile)) {
      const std::string inside = ".meta/graphs/active/" + client + "/options/strict-locks";
      MountFile file = read(inside);
      // The graph itself gives the option too: only when both fail is it
      // unread.
      texts.strict_locks.push_back(std::move(file.text));
    }
  }
  texts.cmdline = Text(read(kGlusterCommandLine), kGlusterCommandLine, check);
  MountJudgement judgement = JudgeGluster(texts);
  judgement.unread = std::move(check.judgement.unread);
  check.judgement = std::move(judgement);
  return check;
}

MountCheck CheckMoose(MountFile params, std::string_view options) {
  MountCheck check;
  check.engine = MountEngine::kMoose;
  check.root = params.root;
  if (params.text) {
    check.read_from = "the client's .params";
    check.judgement = JudgeMooseParams(*params.text);
    return check;
  }
  const std::string problem = params.problem.empty() ? "not found" : params.problem;
  check.read_from = "the mount options";
  check.judgement = JudgeMooseOptions(options);
  check.judgement.unread.push_back(std::string(kMooseParams) + ": " + problem);
  return check;
}

}  // namespace

MountEngine EngineOf(const FileSystemInfo& file_system) {
  if (file_system.kind != FileSystemInfo::Kind::kFuse) return MountEngine::kOther;
  if (file_system.name.find("gluster") != std::string::npos) return MountEngine::kGluster;
  // mfsmount mounts as plain "fuse" with the source "mfs#MASTER:PORT".
  if (file_system.name == "FUSE mfs" || file_system.name.find("moosefs") != std::string::npos) {
    return MountEngine::kMoose;
  }
  return MountEngine::kOther;
}

const char* EngineWords(MountEngine engine) {
  switch (engine) {
    case MountEngine::kGluster:
      return "GlusterFS";
    case MountEngine::kMoose:
      return "MooseFS";
    case MountEngine::kOther:
      break;
  }
  return "a file system in user space";
}

MountCheck CheckMount(Env& env, std::string_view name, NameSyntax syntax, MountEngine engine,
                      std::string_view options) {
  try {
    if (engine == MountEngine::kGluster) {
      return CheckGluster(env, name, syntax, env.ReadMountFile(name, syntax, kGlusterGraph));
    }
    if (engine == MountEngine::kMoose) {
      return CheckMoose(env.ReadMountFile(name, syntax, kMooseParams), options);
    }
  } catch (...) {
    // No memory for the texts: nothing judged.
  }
  return {};
}

std::optional<std::string> SharedMountWarning(Env& env, const std::optional<Config>& config,
                                              bool appended) {
  try {
    std::vector<std::pair<std::string, std::string>> files = {{kPhoneDatabaseName, "DUPWARD.DAT"}};
    if (config && appended) {
      files.emplace_back(config->joker_list_name(), "the joker list");
      files.emplace_back(config->callers_log_name(), "the callers log");
      files.emplace_back(config->sysop_screen_name(), "the sysop logon screen");
    }
    // Each mount is judged once, with the first of its files; the others
    // found on it join its words.
    struct Judged {
      std::string root;
      MountEngine engine;
      std::vector<std::string> files;
      std::string words;
    };
    std::vector<Judged> mounts;
    for (const auto& [name, words] : files) {
      if (name.empty()) continue;
      // Which file system the name lies on, and where its mount is, read
      // first without a file: the client's files are read once a mount.
      const MountFile where = env.ReadMountFile(name, NameSyntax::kDos, "");
      const MountEngine engine = EngineOf(where.file_system);
      if (engine == MountEngine::kOther) continue;
      bool seen = false;
      for (Judged& judged : mounts) {
        if (judged.root != where.root) continue;
        seen = true;
        judged.files.push_back(words);
      }
      if (seen) continue;
      const MountCheck check =
          where.root.empty()
              ? CheckMount(env, name, NameSyntax::kDos, engine, where.file_system.options)
              : CheckMount(env, where.root, NameSyntax::kSystem, engine, where.file_system.options);
      mounts.push_back({check.root, engine, {words}, check.judgement.UnsafeWords()});
    }
    std::string warning;
    for (const Judged& judged : mounts) {
      if (judged.words.empty()) continue;
      std::string files;
      for (size_t i = 0; i < judged.files.size(); ++i) {
        files += (i == 0 ? "" : i + 1 == judged.files.size() ? " and " : ", ") + judged.files[i];
      }
      warning += (warning.empty() ? "warning: " : "; ") + files +
                 (judged.files.size() == 1 ? " is" : " are") + " on a " +
                 EngineWords(judged.engine) + " mount whose client has " + judged.words;
    }
    if (warning.empty()) return std::nullopt;
    return warning +
           ": nodes on other hosts may miss what this one wrote; --check says what "
           "mends it";
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace dupward
