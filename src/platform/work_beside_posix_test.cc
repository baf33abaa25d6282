#include "platform/work_beside.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <thread>

#include "platform/failure.h"

namespace dupward {
namespace {

// Runs `body` with this thread (and what it starts) on one processor only.
template <typename Body>
void OnOneProcessor(Body body) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  body();
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

bool SeveralProcessors() {
  cpu_set_t all;
  return ::sched_getaffinity(0, sizeof all, &all) == 0 && CPU_COUNT(&all) >= 2;
}

// On its own thread, the work takes no signal that the caller's waits
// count on (a termination request, the SIGALRM that ends a blocking lock
// wait every slice), but still takes the SIGBUS of a mapped window; and
// what it throws reaches the caller of Finish.
TEST(WorkBesideTest, TheThreadLeavesTheCallersSignalsAloneAndItsFailureReachesFinish) {
  if (!SeveralProcessors()) GTEST_SKIP() << "one processor: no thread is started";
  sigset_t mask;
  std::thread::id worker;
  WorkBeside work([&] {
    worker = std::this_thread::get_id();
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    throw Failure("cannot read DUPWARD.DAT: Input/output error");
  });
  EXPECT_TRUE(work.beside());
  try {
    work.Finish();
    ADD_FAILURE() << "Finish did not throw";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "cannot read DUPWARD.DAT: Input/output error");
  }
  EXPECT_NE(worker, std::this_thread::get_id());
  for (const int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGALRM}) {
    EXPECT_TRUE(sigismember(&mask, signal_number)) << signal_number;
  }
  EXPECT_FALSE(sigismember(&mask, SIGBUS));
  sigset_t callers;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &callers);
  EXPECT_FALSE(sigismember(&callers, SIGALRM));
  work.Finish();  // once only
}

// With one processor the two threads would only take turns, and the
// caller would hold its lock the longer: the work waits for Finish.
TEST(WorkBesideTest, OnOneProcessorTheWorkIsDoneInFinishByTheCaller) {
  OnOneProcessor([] {
    std::thread::id worker;
    int runs = 0;
    WorkBeside work([&] {
      worker = std::this_thread::get_id();
      ++runs;
    });
    EXPECT_FALSE(work.beside());
    EXPECT_EQ(runs, 0);
    work.Finish();
    work.Finish();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(worker, std::this_thread::get_id());
  });
}

}  // namespace
}  // namespace dupward
