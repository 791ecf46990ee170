#pragma once
// What waits to go to the page: events and calls (replies among them) in the order they were posted,
// handed over one batch at a time. A tool's log can outrun the page, so its lines are held no longer
// than the page would keep them: once more lines of one run wait than the page's log keeps, the
// oldest are dropped and the page hears how many (at the place they would have been). Nothing else is
// ever dropped or reordered. Not thread-safe: the window's thread owns it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"

namespace zorv::platform {

// The lines the page keeps of one run's log.
inline constexpr std::size_t kPageLogLines = 50'000;

// The run a log line belongs to when it is a line that may be dropped (a `flutter_run_log` line),
// nothing for every other event.
std::optional<std::string> log_line_run(std::string_view event, const Json& payload);

// Lines of one run's log on their way to the window's thread, which later lines of the run join while
// nothing was posted after them. Only as many as the page keeps are held, the oldest dropped and
// counted, so a tool whose output outruns the window's thread costs no more memory than the page's log.
struct WaitingLines {
  std::string run;
  std::deque<std::string> jsons;
  std::size_t skipped = 0;  // dropped before the first of jsons
  void add(std::string json, std::size_t kept = kPageLogLines);
};

class PageQueue {
 public:
  struct Limits {
    std::size_t kept_lines = kPageLogLines;  // per run
    std::size_t batch_events = 512;
    std::size_t batch_bytes = 256 * 1024;  // of payloads; a larger single event still goes alone
  };
  // Events for one hand-over: names as the items of a JSON array, payloads one compact JSON text a line.
  struct Batch {
    std::string names;
    std::string payloads;
    std::size_t count = 0;
  };

  PageQueue() : PageQueue(Limits{}) {}
  explicit PageQueue(Limits limits) : limits_(limits) {}

  // run: from log_line_run, for a line that may be dropped; skipped: lines of its run dropped just
  // before it on the way here.
  void push_event(std::string_view name, std::string json, std::optional<std::string> run = std::nullopt,
                  std::size_t skipped = 0);
  void push_call(std::function<void()> call);
  bool empty() const { return live_ == 0; }
  // Events waiting (notices of dropped lines not counted).
  std::size_t waiting_events() const { return live_ - calls_; }

  // The calls at the front, in order, and then the next batch of events (empty when a call or
  // nothing follows).
  struct Next {
    std::vector<std::function<void()>> calls;
    Batch events;
  };
  Next take();

 private:
  struct Entry {
    std::uint64_t seq = 0;
    std::string name;
    std::string json;
    std::function<void()> call;
    std::string run;           // set for a line that may be dropped
    std::size_t skipped = 0;   // lines of its run dropped just before it
    bool dropped = false;
  };
  Entry* find(std::uint64_t seq);
  void drop_oldest_line(const std::string& run);
  void pop_dropped_front();

  Limits limits_;
  std::deque<Entry> entries_;  // seq ascending
  std::uint64_t next_seq_ = 0;
  std::size_t live_ = 0;
  std::size_t calls_ = 0;
  std::size_t dropped_ = 0;  // dropped entries still in entries_
  // The waiting lines of each run, oldest first, by seq.
  std::unordered_map<std::string, std::deque<std::uint64_t>> lines_;
};

}  // namespace zorv::platform
