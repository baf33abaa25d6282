// Whether the client of a shared mount is set up so that nodes on several
// hosts each read what the others wrote, judged from what the client shows
// of itself: for GlusterFS the active graph (.meta/graphs/active/volfile),
// each protocol/client translator's strict-locks and the client's command
// line (.meta/cmdline); for MooseFS the client's parameters (.params) or,
// where those cannot be read, the mount's options.  Text in, findings out:
// nothing here reads a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dupward {

// One setting of the client, as found.
struct MountSetting {
  std::string name;  // "write-behind", "attribute-timeout", "mfscachemode"
  std::string seen;  // "on", "1 (the client's default)", "AUTO"
  bool safe = false;
  // For an unsafe one: why it matters, and the command or mount option that
  // mends it.
  std::string why;
  std::string mend;
};

struct MountJudgement {
  // Every setting judged, in a fixed order.
  std::vector<MountSetting> settings;
  // What could not be read, each with why (".meta/cmdline: Permission
  // denied"); what depends on it is not judged.
  std::vector<std::string> unread;

  // "write-behind on, attribute-timeout 1 (not given: ...)": the unsafe
  // settings, empty when none is.
  std::string UnsafeWords() const;
  // "write-behind off, ..., strict-locks on": every setting judged.
  std::string SeenWords() const;
};

// --- GlusterFS ---

// The protocol/client translators of the graph `volfile`
// ("board-client-0"): each has a folder of its own in the active graph
// whose options/strict-locks says how its locks survive a reconnection.
std::vector<std::string> GlusterClients(std::string_view volfile);

// What GlusterFS's client shows of itself: the texts of the active graph,
// of each client translator's options/strict-locks (in the order
// GlusterClients gives them; nothing for one that could not be read) and of
// the command line.  Nothing for a text that could not be read.
struct GlusterTexts {
  std::optional<std::string> volfile;
  std::vector<std::optional<std::string>> strict_locks;
  std::optional<std::string> cmdline;
};

// The volume the graph `volfile` mounts ("board"), as `gluster volume set`
// names it; "VOLUME" when the graph does not tell.
std::string GlusterVolume(std::string_view volfile);

// Judges the translators of the graph, the clients' strict-locks and the
// FUSE options of the command line.  A text that is missing leaves what it
// alone tells unjudged; `unread` is the caller's to fill in.
MountJudgement JudgeGluster(const GlusterTexts& texts);

// --- MooseFS ---

// Judges the client's parameters, as its .params lists them ("mfscachemode:
// DIRECT", one a line).
MountJudgement JudgeMooseParams(std::string_view params);

// Judges what the mount options `options` ("rw,nosuid,mfscachemode=DIRECT")
// hold of the same settings; none judged when they hold none of them.
MountJudgement JudgeMooseOptions(std::string_view options);

}  // namespace dupward
