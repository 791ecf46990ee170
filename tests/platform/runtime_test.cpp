#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <string>

#include "platform/lock.h"
#include "platform/runtime.h"

namespace zorv::platform {
namespace {

using namespace std::chrono_literals;

TEST(OneShot, DeliversOneValueAcrossThreads) {
  Runtime rt;
  auto [tx, rx] = OneShot<std::string>::make();
  rt.spawn([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("hello")); });
  std::optional<std::string> got;
  EXPECT_EQ(rx.recv(got, nullptr, 5s), RecvStatus::Value);
  EXPECT_EQ(got, "hello");
}

TEST(OneShot, SenderSeesReceiverGone) {
  auto [tx, rx] = OneShot<int>::make();
  EXPECT_TRUE(tx.receiver_alive());
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.receiver_alive());
  EXPECT_FALSE(tx.send(1));
}

TEST(OneShot, SecondSendIsRefused) {
  auto [tx, rx] = OneShot<int>::make();
  EXPECT_TRUE(tx.send(1));
  EXPECT_FALSE(tx.send(2));
  std::optional<int> got;
  EXPECT_EQ(rx.recv(got), RecvStatus::Value);
  EXPECT_EQ(got, 1);
}

TEST(OneShot, ReceiverSeesSenderDroppedWithoutValue) {
  auto [tx, rx] = OneShot<int>::make();
  Runtime rt;
  rt.spawn([tx = std::move(tx)]() mutable { std::this_thread::sleep_for(20ms); });
  std::optional<int> got;
  EXPECT_EQ(rx.recv(got, nullptr, 5s), RecvStatus::Closed);
  EXPECT_FALSE(got);
}

TEST(OneShot, CancelAndTimeOutEndTheWait) {
  auto [tx, rx] = OneShot<int>::make();
  std::optional<int> got;
  EXPECT_EQ(rx.recv(got, nullptr, 30ms, 5ms), RecvStatus::TimedOut);

  auto cancel = new_cancel_flag();
  Runtime rt;
  rt.spawn([cancel] {
    std::this_thread::sleep_for(20ms);
    cancel->store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv(got, cancel, std::nullopt, 10ms), RecvStatus::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // no deadline: only the cancel ends it
  EXPECT_TRUE(tx.receiver_alive());
}

TEST(Runtime, WaitIdleCoversTasksAndTheBlockingPool) {
  Runtime rt(2);
  std::latch release(1);
  std::atomic_int done{0};
  for (int i = 0; i < 3; ++i)
    rt.spawn([&] {
      release.wait();
      ++done;
    });
  auto blocking = rt.spawn_blocking([&] {
    release.wait();
    return 42;
  });
  EXPECT_EQ(rt.active(), 4u);
  EXPECT_FALSE(rt.wait_idle(20ms));
  release.count_down();
  EXPECT_TRUE(rt.wait_idle(10s));
  EXPECT_EQ(done.load(), 3);
  EXPECT_EQ(blocking.get(), 42);
  EXPECT_EQ(rt.active(), 0u);
}

TEST(Runtime, SpawningWhileTasksFinishNeverBlocks) {
  // Finished tasks are reaped by later spawns; a spawn must not wait on a task that is finishing.
  Runtime rt;
  std::atomic_int count{0};
  for (int i = 0; i < 300; ++i) rt.spawn([&] { ++count; });
  EXPECT_TRUE(rt.wait_idle(30s));
  EXPECT_EQ(count.load(), 300);
}

TEST(Runtime, TaskThatThrowsStillCountsAsFinished) {
  Runtime rt;
  rt.spawn([] { throw std::runtime_error("task failed"); });
  EXPECT_TRUE(rt.wait_idle(10s));
}

TEST(Poisonable, HolderUnwindingByExceptionPoisonsTheLock) {
  Poisonable<int> value(1);
  {
    auto g = value.lock();
    ASSERT_TRUE(g);
    **g = 2;
  }
  EXPECT_FALSE(value.is_poisoned());
  try {
    auto g = value.lock();
    **g = 3;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(value.is_poisoned());
  EXPECT_FALSE(value.lock());
}

}  // namespace
}  // namespace zorv::platform
