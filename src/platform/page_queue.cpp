/*
 * Queues page events and calls in seq order, tracking each run's log lines in lines_. Past
 * kept_lines a run's oldest line becomes a dropped placeholder, and its count passes to the run's
 * next line as skipped. Placeholders leave at the front or in a bulk erase. take returns the
 * leading calls, then events up to the count and byte limits, with a skipped notice before a line
 * carrying a count.
 */
#include "platform/page_queue.h"

#include <algorithm>

#include <fmt/format.h>

namespace zorv::platform {

namespace {

// Compact dump; invalid UTF-8 is replaced instead of throwing.
std::string json_text(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Said where dropped lines would have been; the page counts them without keeping a line for them.
std::string skipped_notice(const std::string& run, std::size_t n) {
  return json_text(Json{{"project_path", run},
                        {"line", fmt::format("\u2026 {} earlier lines not shown", n)},
                        {"phase", "skipped"},
                        {"skipped", n}});
}

}  // namespace

std::optional<std::string> log_line_run(std::string_view event, const Json& payload) {
  // Only flutter_run_log events with phase "log" and a string project_path count as lines of a
  // run.
  if (event != "flutter_run_log" || !payload.is_object()) return std::nullopt;
  auto phase = payload.find("phase");
  auto path = payload.find("project_path");
  if (phase == payload.end() || *phase != "log" || path == payload.end() || !path->is_string()) return std::nullopt;
  return path->get<std::string>();
}

PageQueue::Entry* PageQueue::find(std::uint64_t seq) {
  // Binary search holds because seqs only grow and removals keep entries in seq order.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), seq, [](const Entry& e, std::uint64_t s) { return e.seq < s; });
  return it != entries_.end() && it->seq == seq ? &*it : nullptr;
}

void WaitingLines::add(std::string json, std::size_t kept) {
  jsons.push_back(std::move(json));
  // Keeps the newest `kept`, counting each one pushed out.
  if (jsons.size() <= kept) return;
  jsons.pop_front();
  ++skipped;
}

void PageQueue::push_event(std::string_view name, std::string json, std::optional<std::string> run,
                           std::size_t skipped) {
  // A skipped count only applies to a run's line.
  Entry e{next_seq_++, std::string(name), std::move(json), {}, run.value_or(std::string()), run ? skipped : 0, false};
  entries_.push_back(std::move(e));
  ++live_;
  if (!run) return;
  auto& waiting = lines_[*run];
  waiting.push_back(entries_.back().seq);
  if (waiting.size() > limits_.kept_lines) drop_oldest_line(*run);
}

void PageQueue::push_call(std::function<void()> call) {
  entries_.push_back(Entry{next_seq_++, {}, {}, std::move(call), {}, 0, false});
  ++live_;
  ++calls_;
}

void PageQueue::drop_oldest_line(const std::string& run) {
  auto& waiting = lines_[run];
  Entry* oldest = find(waiting.front());
  waiting.pop_front();
  Entry* next = find(waiting.front());
  // The next line inherits the dropped one's count plus one; e.g. oldest with 3 skipped adds 4.
  next->skipped += oldest->skipped + 1;
  *oldest = Entry{oldest->seq, {}, {}, {}, {}, 0, true};
  --live_;
  ++dropped_;
  pop_dropped_front();
  // Dropped entries behind other events wait for the front to reach them; past half the queue they go at once.
  if (dropped_ > 1024 && dropped_ > entries_.size() / 2) {
    std::erase_if(entries_, [](const Entry& e) { return e.dropped; });
    dropped_ = 0;
  }
}

void PageQueue::pop_dropped_front() {
  while (!entries_.empty() && entries_.front().dropped) {
    entries_.pop_front();
    --dropped_;
  }
}

PageQueue::Next PageQueue::take() {
  Next next;
  pop_dropped_front();
  // Calls at the front run before any event; the first event stops this loop.
  while (!entries_.empty() && entries_.front().call) {
    next.calls.push_back(std::move(entries_.front().call));
    entries_.pop_front();
    --live_;
    --calls_;
    pop_dropped_front();
  }
  Batch& b = next.events;
  auto add = [&b](const std::string& name, const std::string& json) {
    if (b.count > 0) {
      b.names += ',';
      // Names become comma-separated JSON strings, payloads newline-separated.
      b.payloads += '\n';
    }
    b.names += json_text(Json(name));
    b.payloads += json;
    ++b.count;
  };
  while (!entries_.empty() && !entries_.front().call && b.count < limits_.batch_events &&
         (b.count == 0 || b.payloads.size() + entries_.front().json.size() < limits_.batch_bytes)) {
    Entry e = std::move(entries_.front());
    entries_.pop_front();
    --live_;
    if (!e.run.empty()) {
      auto it = lines_.find(e.run);
      // Lines leave in seq order, so this one is the front of its run's list.
      it->second.pop_front();
      if (it->second.empty()) lines_.erase(it);
      // The notice goes out under the same event name, just before the line.
      if (e.skipped > 0) add(e.name, skipped_notice(e.run, e.skipped));
    }
    add(e.name, e.json);
    pop_dropped_front();
  }
  return next;
}

}  // namespace zorv::platform
