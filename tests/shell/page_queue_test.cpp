/*
 * Tests PageQueue, which holds events and calls bound for the page and hands them out in batches.
 * A run's log lines may be dropped once more than kept_lines of them wait, with one "… N earlier
 * lines not shown" line in their place; every other event and every call stays, in order. A batch
 * is bounded by event count and bytes, and a queued call ends the batch before it.
 */
#include "platform/page_queue.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zorv::platform {
namespace {

Json log_line(const std::string& project, const std::string& line) {
  return {{"project_path", project}, {"line", line}, {"phase", "log"}};
}

void push(PageQueue& q, const std::string& name, const Json& payload) {
  // The third argument is the run a line belongs to, or nothing for events that must stay.
  q.push_event(name, payload.dump(), log_line_run(name, payload));
}

// One take, as the page would see it: the calls made, then the events as "name line".
std::vector<std::string> take(PageQueue& q) {
  // names holds the event names as comma-separated JSON strings and payloads holds one JSON
  // document per line, so each name pairs with the next payload line.
  auto next = q.take();
  for (auto& c : next.calls) c();
  std::vector<std::string> out;
  if (next.events.count == 0) return out;
  const Json names = Json::parse("[" + next.events.names + "]");
  std::istringstream payloads(next.events.payloads);
  std::string line;
  for (const auto& name : names) {
    std::getline(payloads, line);
    const Json p = Json::parse(line);
    out.push_back(name.get<std::string>() + " " + (p.contains("line") ? p["line"].get<std::string>() : p.dump()));
  }
  EXPECT_EQ(out.size(), next.events.count);
  return out;
}

TEST(PageQueue, OnlyLogLinesOfARunMayBeDropped) {
  EXPECT_EQ(log_line_run("flutter_run_log", log_line("/p", "x")), "/p");
  // A stopped mark has a phase other than log, so it is never a droppable line.
  EXPECT_FALSE(log_line_run("flutter_run_log", {{"project_path", "/p"}, {"line", ""}, {"phase", "stopped"}}));
  EXPECT_FALSE(log_line_run("device_setup_progress", log_line("/p", "x")));
  EXPECT_FALSE(log_line_run("flutter_run_log", Json::array()));
}

TEST(PageQueue, LinesBeyondWhatThePageKeepsGoAndThePageHearsHowMany) {
  PageQueue q({.kept_lines = 3, .batch_events = 100, .batch_bytes = 1 << 20});
  std::vector<std::string> called;
  push(q, "other", {{"line", "A"}});
  for (int i = 1; i <= 5; i++) push(q, "flutter_run_log", log_line("/p", "p" + std::to_string(i)));
  q.push_call([&] { called.push_back("reply"); });
  push(q, "flutter_run_log", log_line("/q", "q1"));
  push(q, "flutter_run_log", {{"project_path", "/p"}, {"line", ""}, {"phase", "stopped"}});
  push(q, "other", {{"line", "B"}});
  push(q, "flutter_run_log", log_line("/p", "p6"));
  // p1..p3 dropped: three of /p's lines wait after them. Other events, the other run's line, the
  // stopped mark and the reply all stay, in order.
  EXPECT_EQ(q.waiting_events(), 7u);
  EXPECT_EQ(take(q), (std::vector<std::string>{"other A", "flutter_run_log \u2026 3 earlier lines not shown",
                                                       "flutter_run_log p4", "flutter_run_log p5"}));
  // The reply was queued after p5, so the first batch ends there and the call runs only with the
  // next take.
  EXPECT_TRUE(called.empty());
  EXPECT_EQ(take(q), (std::vector<std::string>{"flutter_run_log q1", "flutter_run_log ", "other B", "flutter_run_log p6"}));
  EXPECT_EQ(called, std::vector<std::string>{"reply"});
  EXPECT_TRUE(q.empty());
  // Lines taken no longer count against the run.
  for (int i = 7; i <= 9; i++) push(q, "flutter_run_log", log_line("/p", "p" + std::to_string(i)));
  // The earlier lines have been taken, so p7 to p9 fit within kept_lines of 3 and none is replaced
  // by a notice.
  EXPECT_EQ(take(q).size(), 3u);
}

TEST(PageQueue, AFloodHeldBehindAnEventKeepsOnlyTheRingsWorth) {
  PageQueue q({.kept_lines = 50'000, .batch_events = 512, .batch_bytes = 256 * 1024});
  push(q, "other", {{"line", "first"}});
  for (int i = 0; i < 200'000; i++) push(q, "flutter_run_log", log_line("/p", "line " + std::to_string(i)));
  // One "other" event plus the last 50,000 of 200,000 lines, so 150,000 lines were dropped.
  EXPECT_EQ(q.waiting_events(), 50'001u);
  std::vector<std::string> seen;
  while (!q.empty()) {
    auto got = take(q);
    ASSERT_FALSE(got.empty());
    ASSERT_LE(got.size(), 512u);
    seen.insert(seen.end(), got.begin(), got.end());
  }
  // The notice adds one more entry to the 50,001 events.
  ASSERT_EQ(seen.size(), 50'002u);
  EXPECT_EQ(seen[0], "other first");
  EXPECT_EQ(seen[1], "flutter_run_log \u2026 150000 earlier lines not shown");
  EXPECT_EQ(seen[2], "flutter_run_log line 150000");
  EXPECT_EQ(seen.back(), "flutter_run_log line 199999");
}

// Lines that wait for the window's thread together (a tool printing faster than it drains) hold only
// what the page keeps; the page hears of the rest in their place, whether dropped on the way or here.
TEST(PageQueue, AFloodWaitingForTheWindowsThreadKeepsOnlyTheRingsWorth) {
  PageQueue q({.kept_lines = 50'000, .batch_events = 512, .batch_bytes = 256 * 1024});
  push(q, "flutter_run_log", log_line("/p", "line 0"));
  // add keeps only the last 50,000 of the 200,000 lines and counts the other 150,000 as skipped.
  WaitingLines waiting{"/p", {}, 0};
  for (int i = 1; i <= 200'000; i++) waiting.add(log_line("/p", "line " + std::to_string(i)).dump());
  EXPECT_EQ(waiting.jsons.size(), 50'000u);
  // std::exchange hands the skipped count to the first push only and resets it to 0, so it is
  // reported once.
  for (auto& json : waiting.jsons) q.push_event("flutter_run_log", std::move(json), waiting.run, std::exchange(waiting.skipped, 0));
  std::vector<std::string> seen;
  while (!q.empty()) {
    auto got = take(q);
    ASSERT_FALSE(got.empty());
    seen.insert(seen.end(), got.begin(), got.end());
  }
  ASSERT_EQ(seen.size(), 50'001u);
  EXPECT_EQ(seen[0], "flutter_run_log \u2026 150001 earlier lines not shown");
  EXPECT_EQ(seen[1], "flutter_run_log line 150001");
  EXPECT_EQ(seen.back(), "flutter_run_log line 200000");
}

TEST(PageQueue, ABatchIsBoundByCountAndBytes) {
  const std::string big(3000, 'x');
  struct Case {
    std::size_t events, bytes, pushed;
    std::string line;
    std::vector<std::size_t> batches;
  };
  // With 7000 bytes, two 3000-character lines fit and a third does not, giving 2, 2, 1 for five
  // lines. With a bound of 4 events, ten short lines give 4, 4, 2.
  const std::vector<Case> cases{
      {4, 1 << 20, 10, "short", {4, 4, 2}},
      {100, 7000, 5, big, {2, 2, 1}},
      {100, 1000, 2, big, {1, 1}},  // one event over the bound still goes, alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events);
    PageQueue q({.kept_lines = 1000, .batch_events = c.events, .batch_bytes = c.bytes});
    for (std::size_t i = 0; i < c.pushed; i++) push(q, "flutter_run_log", log_line("/p", c.line));
    std::vector<std::size_t> sizes;
    while (!q.empty()) sizes.push_back(take(q).size());
    EXPECT_EQ(sizes, c.batches);
  }
}

}  // namespace
}  // namespace zorv::platform
