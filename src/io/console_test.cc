/*
 * Compares the exact bytes a console sends, on a terminal and redirected, using an in-memory
 * environment.
 */
#include "io/console.h"

#include <gtest/gtest.h>

#include "doubles/mem_env.h"

namespace dupward {
namespace {

TEST(Console, MapsTheSixteenDosColoursToAnsiForegroundsOnBlack) {
  // DOS and ANSI swap red and blue: colour 1 gives 34, colour 4 gives 31.
  const char* expected[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                              "90", "94", "92", "96", "91", "95", "93", "97"};
  for (int colour = 0; colour < 16; ++colour) {
    MemEnv env;
    env.stdout_is_terminal = true;
    Console console(env);
    console.SetColour(colour);
    EXPECT_EQ(env.stdout_bytes, std::string("\x1b[") + expected[colour] + ";40m") << colour;
  }
}

TEST(Console, ResumingAfterACommandRestoresRegionAndColour) {
  MemEnv env;
  env.stdout_is_terminal = true;
  Console console(env);
  console.Clear();
  console.SetColour(10);
  env.stdout_bytes.clear();
  console.Resume();
  // The literals are split because a hex escape takes in the hex digits after it, so \x1b7 would
  // be one escape.
  EXPECT_EQ(env.stdout_bytes,
            "\x1b"
            "7\x1b[1;24r\x1b"
            "8\x1b[92;40m");
}

TEST(Console, RedirectedLinesCarryNoEscapes) {
  MemEnv env;
  Console console(env);
  console.Clear();
  console.SetColour(12);
  console.PrintLine("ONE");
  console.Resume();
  console.Release();
  EXPECT_EQ(env.stdout_bytes, "ONE\r\n");
  // Colour 12's code stands here once: Resume sends no second one when redirected.
  EXPECT_EQ(env.terminal_bytes, "\x1b[2J\x1b[H\x1b[91;40m");
}

}  // namespace
}  // namespace dupward
