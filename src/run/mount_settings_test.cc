/*
 * Checks the judging of GlusterFS and MooseFS client settings on texts built in memory, so no
 * mount is needed. Small builders write a graph, a command line or a parameter list in the form
 * the judges parse, and tables pair such texts with the exact wording expected of the unsafe
 * settings. The GlusterFS table holds input texts that its test judges, while the MooseFS table
 * holds judgements already made when the table is built. Further checks cover the wording for safe
 * settings, the mending commands and the names taken from a graph.
 */
#include "run/mount_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dupward {
namespace {

// A client graph as GlusterFS 10 shows it, trimmed to what is judged: the
// client translator, then the caching translators `performance` adds.
std::string Graph(const std::string& strict_locks, const std::vector<std::string>& performance) {
  // An empty `strict_locks` leaves the option line out altogether, which is how a case reaches the
  // client's default instead of a stated "off".
  std::string graph =
      "volume board-client-0\n"
      "    type protocol/client\n"
      "    option remote-host 10.0.0.1\n" +
      (strict_locks.empty() ? "" : "    option strict-locks " + strict_locks + "\n") +
      "end-volume\n\n"
      "volume board-dht\n"
      "    type cluster/distribute\n"
      "    subvolumes board-client-0\n"
      "end-volume\n\n";
  // `below` is the volume the next one stacks on: with {"read-ahead", "io-cache"} the chain runs
  // board-dht, board-read-ahead, board-io-cache, board. The judge goes by the type lines and takes
  // no notice of this order.
  std::string below = "board-dht";
  for (const std::string& kind : performance) {
    graph += "volume board-" + kind + "\n    type performance/" + kind + "\n    subvolumes " +
             below + "\nend-volume\n\n";
    below = "board-" + kind;
  }
  return graph + "volume board\n    type debug/io-stats\n    subvolumes " + below +
         "\nend-volume\n";
}

// .meta/cmdline: the command line as a JSON object.
std::string CommandLine(const std::string& options) {
  // The spaces around `options` matter: a flag counts only when a space or a quote stands before
  // it, and its value ends at the next space or quote.
  return "{ \n  \"Cmdlinestr\": \"glusterfs --volfile-server=10.0.0.1 --volfile-id=board " +
         options + " /mnt/board\"\n}\n";
}

// Must stay above kGlusterCases, whose initialiser reads it: globals of one source file are built
// in the order they are defined.
const std::string kRecipe =
    "--attribute-timeout=0 --entry-timeout=0 --negative-timeout=0 --fopen-keep-cache=off";

// `unsafe` must match in full, order included, while `mends` may name just some of the mends
// expected.
struct GlusterCase {
  const char* what;
  GlusterTexts texts;
  // The unsafe settings, as the run log's warning names them.
  std::string unsafe;
  // Mends that must be among the findings' (for the unsafe ones).
  std::vector<std::string> mends;
};

// Some results rest on the judge's tables. md-cache is reported under its user name,
// stat-prefetch; open-behind and io-threads are not caching translators there, so they are never
// reported. With no options given, negative-timeout is missing from the unsafe list because its
// default is 0, while the other two timeouts default to 1. "0.000" counts as zero and "0.5" does
// not. In the last case --entry-timeout stands twice, as 1 and then as 0 from kRecipe, and the
// first one found wins.
const GlusterCase kGlusterCases[] = {
    {"the README's settings (open-behind stays)",
     {Graph("on", {"open-behind", "io-threads"}), {"on\n"}, CommandLine(kRecipe)},
     "",
     {}},
    {"GlusterFS 10's defaults",
     {Graph("off", {"write-behind", "open-behind", "quick-read", "md-cache", "io-threads"}),
      {"off\n"},
      CommandLine("")},
     "write-behind on, quick-read on, stat-prefetch on, strict-locks off, attribute-timeout 1 "
     "(the client's default), entry-timeout 1 (the client's default), "
     "fopen-keep-cache on (the client's default)",
     {"gluster volume set board performance.write-behind off",
      "gluster volume set board performance.quick-read off",
      "gluster volume set board performance.stat-prefetch off",
      "gluster volume set board client.strict-locks on", "mount with --attribute-timeout=0",
      "mount with --entry-timeout=0", "mount with --fopen-keep-cache=off"}},
    {"read-ahead and io-cache turned on",
     {Graph("on", {"read-ahead", "io-cache"}), {"on"}, CommandLine(kRecipe)},
     "read-ahead on, io-cache on",
     {"gluster volume set board performance.read-ahead off",
      "gluster volume set board performance.io-cache off"}},
    {"a timeout of half a second, and the keep-cache switch bare",
     {Graph("on", {}),
      {"on"},
      CommandLine("--attribute-timeout=0.5 --entry-timeout=0.000 --negative-timeout=2 "
                  "--fopen-keep-cache")},
     "attribute-timeout 0.5, negative-timeout 2, fopen-keep-cache on",
     {"mount with --negative-timeout=0"}},
    {"options given as separate words",
     {Graph("on", {}),
      {"on"},
      CommandLine("--attribute-timeout 0 --entry-timeout 1 --negative-timeout 0 "
                  "--fopen-keep-cache=no")},
     "entry-timeout 1",
     {}},
    // The folder of the client translator is what the client runs with
    // now; the graph may lag behind a change.
    {"strict-locks from the client's folder over the graph's",
     {Graph("on", {}), {"off"}, CommandLine(kRecipe)},
     "strict-locks off",
     {}},
    {"strict-locks from the graph when the client's folder cannot be read",
     {Graph("off", {}), {std::nullopt}, CommandLine(kRecipe)},
     "strict-locks off",
     {}},
    {"strict-locks neither in the graph nor read",
     {Graph("", {}), {std::nullopt}, CommandLine(kRecipe)},
     "strict-locks off (the client's default)",
     {}},
    {"a command line that could not be read leaves the timeouts unjudged",
     {Graph("on", {"write-behind"}), {"on"}, std::nullopt},
     "write-behind on",
     {}},
    {"a graph that could not be read leaves the translators unjudged",
     {std::nullopt, {}, CommandLine("--entry-timeout=1 " + kRecipe)},
     "entry-timeout 1",
     {}},
};

TEST(MountSettings, JudgesAGlusterClientByItsGraphAndCommandLine) {
  for (const GlusterCase& test : kGlusterCases) {
    const MountJudgement judgement = JudgeGluster(test.texts);
    EXPECT_EQ(judgement.UnsafeWords(), test.unsafe) << test.what;
    std::vector<std::string> mends;
    for (const MountSetting& setting : judgement.settings) {
      // The judge fills in `why` and `mend` for safe settings too, so without this skip an
      // expected mend would be found even where its setting was judged safe.
      if (setting.safe) continue;
      mends.push_back(setting.mend);
      EXPECT_FALSE(setting.why.empty()) << test.what << ": " << setting.name;
    }
    for (const std::string& mend : test.mends) {
      EXPECT_NE(std::find(mends.begin(), mends.end(), mend), mends.end())
          << test.what << ": " << mend;
    }
  }
}

// Every caching translator is listed once a graph is given, "off" when absent from it. The newline
// after "on" is trimmed before comparing, and values given on the command line carry no "(the
// client's default)".
TEST(MountSettings, SaysWhatItSawOnASafeGlusterClient) {
  const MountJudgement judgement =
      JudgeGluster({Graph("on", {"open-behind"}), {"on\n"}, CommandLine(kRecipe)});
  EXPECT_EQ(judgement.SeenWords(),
            "write-behind off, quick-read off, stat-prefetch off, read-ahead off, io-cache off, "
            "nl-cache off, strict-locks on, attribute-timeout 0, entry-timeout 0, "
            "negative-timeout 0, fopen-keep-cache off");
}

TEST(MountSettings, FindsTheClientTranslatorsAndTheVolume) {
  std::string two_bricks = Graph("on", {});
  // Appended after the first client, so it comes second in GlusterClients, and the second
  // strict-locks text below belongs to it.
  two_bricks += "volume board-client-1\n    type protocol/client\nend-volume\n";
  EXPECT_EQ(GlusterClients(two_bricks),
            (std::vector<std::string>{"board-client-0", "board-client-1"}));
  EXPECT_EQ(GlusterVolume(two_bricks), "board");
  EXPECT_EQ(GlusterVolume("volume x\n    type meta\nend-volume\n"), "VOLUME");
  // Either client with strict-locks off lets a reconnection drop a lock.
  EXPECT_EQ(JudgeGluster({two_bricks, {"on", "off"}, std::nullopt}).UnsafeWords(),
            "strict-locks off");
}

// .params as MooseFS 3.0's client lists it, trimmed.
std::string Params(const std::string& cache_mode, const std::string& attributes,
                   const std::string& bsd_locks = "(not defined)") {
  // mfsxattrcacheto and mfssymlinkcacheto are not zero on purpose: they are not among the judged
  // settings and must not be taken for mfsattrcacheto.
  return "mfsmaster: 10.0.0.1\nmfsport: 9421\nmfsnobsdlocks: " + bsd_locks +
         "\nmfscachemode: " + cache_mode + "\nmfsattrcacheto: " + attributes +
         "\nmfsxattrcacheto: 30.000\nmfsentrycacheto: 0.000\nmfsdirentrycacheto: 0.000\n"
         "mfsnegentrycacheto: 0.000\nmfssymlinkcacheto: 300.000\n";
}

// Holding the finished judgement lets one loop check results of both JudgeMooseParams and
// JudgeMooseOptions.
struct MooseCase {
  const char* what;
  MountJudgement judgement;
  std::string unsafe;
};

// A parameter list that lacks a setting is judged by the client's default, so "mfsport: 9421"
// alone yields the three whose defaults are unsafe. Mount options that lack one leave it unjudged,
// and a bare mfsnobsdlocks among them reads as "defined".
const MooseCase kMooseCases[] = {
    {"the README's settings", JudgeMooseParams(Params("DIRECT", "0.000")), ""},
    {"MooseFS's own cache mode and attribute cache", JudgeMooseParams(Params("AUTO", "1.000")),
     "mfscachemode AUTO, mfsattrcacheto 1.000"},
    // As a client mounted without -o mfscachemode shows it.
    {"the cache mode not given", JudgeMooseParams(Params("(not defined)", "0.000")),
     "mfscachemode AUTO (the client's default)"},
    {"flock kept on the host", JudgeMooseParams(Params("DIRECT", "0.000", "defined")),
     "mfsnobsdlocks defined"},
    {"a .params without the settings: the client's defaults", JudgeMooseParams("mfsport: 9421\n"),
     "mfscachemode AUTO (the client's default), mfsattrcacheto 1 (the client's default), "
     "mfsdirentrycacheto 1 (the client's default)"},
    {"mount options that show some of the settings",
     JudgeMooseOptions("rw,nosuid,mfscachemode=YES,mfsattrcacheto=0,mfsnobsdlocks"),
     "mfscachemode YES, mfsnobsdlocks defined"},
};

TEST(MountSettings, JudgesAMooseClientByItsParametersOrMountOptions) {
  for (const MooseCase& test : kMooseCases) {
    EXPECT_EQ(test.judgement.UnsafeWords(), test.unsafe) << test.what;
  }
  const MountJudgement safe = JudgeMooseParams(Params("DIRECT", "0.000"));
  EXPECT_EQ(safe.SeenWords(),
            "mfscachemode DIRECT, mfsattrcacheto 0.000, mfsentrycacheto 0.000, "
            "mfsdirentrycacheto 0.000, mfsnegentrycacheto 0.000, mfsnobsdlocks (not defined)");
  // Compared whole, unlike the GlusterFS mends: "NO", "2" and "defined" make exactly three
  // settings unsafe, in table order. The last mend has no "-o" because the option has to be left
  // out, not given.
  std::vector<std::string> mends;
  for (const MountSetting& setting : JudgeMooseParams(Params("NO", "2", "defined")).settings) {
    if (!setting.safe) mends.push_back(setting.mend);
  }
  EXPECT_EQ(mends, (std::vector<std::string>{"mount with -o mfscachemode=DIRECT",
                                             "mount with -o mfsattrcacheto=0",
                                             "mount without mfsnobsdlocks"}));
  // Options that show none of the client's settings judge nothing.
  EXPECT_TRUE(JudgeMooseOptions("rw,nosuid,nodev,relatime,user_id=0,allow_other").settings.empty());
}

}  // namespace
}  // namespace dupward
