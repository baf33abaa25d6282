// Console control events as termination requests, with the handler's answer
// called directly: Wine delivers neither Ctrl-Break nor a close, logoff or
// shutdown event to a console program, and on Windows the process would end
// once the answer to the last three returns.
#include "platform/termination_win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace dupward {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Wide enough apart that a loaded machine's scheduling (a thread may wait
// its turn for a few hundred milliseconds on two busy cores) cannot move a
// moment of the test across one of the handler's.
constexpr DWORD kGrace = 300;
constexpr DWORD kHoldGrace = 1200;
// How much earlier than asked a wait may end as the steady clock measures
// it: Windows rounds timed waits and the tick count to its clock's tick
// (15.6 ms by default), and the handler waits twice.
constexpr DWORD kClockSlack = 50;

TEST(ConsoleControlRequests, CtrlCAndCtrlBreakAreHandledAtOnceAndOnlySetTheRequest) {
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    ConsoleControlRequests requests(kGrace, kHoldGrace);
    EXPECT_FALSE(requests.Requested());
    EXPECT_EQ(WaitForSingleObject(requests.arrival(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    requests.Hold();
    const auto start = Clock::now();
    EXPECT_TRUE(requests.Answer(event)) << event;
    EXPECT_LT(Clock::now() - start, milliseconds(kGrace - kClockSlack)) << event;
    EXPECT_TRUE(requests.Requested());
    EXPECT_EQ(WaitForSingleObject(requests.arrival(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  }
  ConsoleControlRequests requests(kGrace, kHoldGrace);
  EXPECT_FALSE(requests.Answer(99));
  EXPECT_FALSE(requests.Requested());
}

// How long the answer to `event` took while `holds` were open, with the
// outermost released after `release_after` (never when negative).
milliseconds AnswerTakes(DWORD event, int holds, int release_after) {
  ConsoleControlRequests requests(kGrace, kHoldGrace);
  // A release without a hold changes nothing.
  requests.Release();
  for (int i = 0; i < holds; ++i) requests.Hold();
  const auto start = Clock::now();
  std::future<bool> answer = std::async(std::launch::async, [&] { return requests.Answer(event); });
  if (release_after >= 0) {
    Sleep(static_cast<DWORD>(release_after));
    // The inner ones first: only the outermost lets the answer return.
    for (int i = 1; i < holds; ++i) requests.Release();
    EXPECT_EQ(answer.wait_for(milliseconds(50)), std::future_status::timeout);
    requests.Release();
  }
  EXPECT_TRUE(answer.get());
  EXPECT_TRUE(requests.Requested());
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(ConsoleControlRequests, AnEventThatEndsTheProcessGivesTheRunItsTimeAndAnEntryMore) {
  // No entry on its way: the run's grace, then the system may end it.
  const milliseconds unheld = AnswerTakes(CTRL_CLOSE_EVENT, 0, -1);
  EXPECT_GE(unheld, milliseconds(kGrace - kClockSlack));
  EXPECT_LT(unheld, milliseconds(kGrace + kHoldGrace / 2));
  // An entry on its way past the grace: until it is in its file.
  for (const DWORD event :
       {DWORD{CTRL_CLOSE_EVENT}, DWORD{CTRL_LOGOFF_EVENT}, DWORD{CTRL_SHUTDOWN_EVENT}}) {
    const milliseconds held = AnswerTakes(event, 2, kGrace + kHoldGrace / 4);
    EXPECT_GE(held, milliseconds(kGrace + kHoldGrace / 4)) << event;
    EXPECT_LT(held, milliseconds(kGrace + kHoldGrace * 3 / 4)) << event;
  }
  // A write that never ends does not keep the node for ever.
  const milliseconds stuck = AnswerTakes(CTRL_CLOSE_EVENT, 1, -1);
  EXPECT_GE(stuck, milliseconds(kGrace + kHoldGrace - kClockSlack));
  EXPECT_LT(stuck, milliseconds(kGrace + kHoldGrace + 1000));
}

}  // namespace
}  // namespace dupward
