#include "support/app_fixture.h"

#include <stdexcept>

namespace zorv::testing {

void RecordingSink::emit(std::string_view name, const Json& payload) {
  {
    std::lock_guard l(mutex_);
    events_.push_back({std::string(name), payload});
  }
  cv_.notify_all();
}

std::vector<RecordedEvent> RecordingSink::events() const {
  std::lock_guard l(mutex_);
  return events_;
}

std::vector<RecordedEvent> RecordingSink::named(std::string_view name) const {
  std::lock_guard l(mutex_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

bool RecordingSink::wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock l(mutex_);
  return cv_.wait_for(l, timeout, [&] { return pred(events_); });
}

void RecordingSink::clear() {
  std::lock_guard l(mutex_);
  events_.clear();
}

void poison_db_lock(AppState& state) {
  try {
    auto guard = lock_db(state);
    if (!guard) return;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

Deployment test_deployment() {
  Deployment d;
  d.app_identifier = "test.zorv.desktop";
  d.inhouse_api_key = "zorv-0123456789abcdef0123456789abcdef";
  d.inhouse_base_url = "https://inhouse.invalid/v1";
  d.default_provider_key = "sk-fedcba9876543210fedcba9876543210";
  d.default_provider_base_url = "https://default-provider.invalid";
  return d;
}

AppFixture::AppFixture(Deployment d) {
  auto r = setup_app(SetupOptions{std::move(d), dir_.path(), &sink_});
  if (!r) throw std::runtime_error(r.error());
  ctx_ = std::move(*r);
  table_ = build_command_table();
  dispatcher_ = std::make_unique<Dispatcher>(*ctx_, table_);
}

AppFixture::~AppFixture() {
  dispatcher_.reset();
  ctx_.reset();
}

std::optional<Reply> submit_and_wait(Dispatcher& dispatcher, Invoke invoke, std::chrono::milliseconds timeout) {
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Reply> reply;
  };
  auto slot = std::make_shared<Slot>();
  invoke.respond = [slot](Reply r) {
    std::lock_guard l(slot->m);
    slot->reply = std::move(r);
    slot->cv.notify_all();
  };
  dispatcher.submit(std::move(invoke));
  std::unique_lock l(slot->m);
  slot->cv.wait_for(l, timeout, [&] { return slot->reply.has_value(); });
  return slot->reply;
}

Reply AppFixture::call(const std::string& name, Json args, std::chrono::milliseconds timeout) {
  Invoke inv;
  inv.name = name;
  inv.payload = std::move(args);
  auto reply = submit_and_wait(*dispatcher_, std::move(inv), timeout);
  if (!reply) throw std::runtime_error("no reply from " + name);
  return *reply;
}

}  // namespace zorv::testing
