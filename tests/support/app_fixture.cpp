/*
 * Builds a real application context on a temporary data folder with the recording sink, then the
 * command table and a dispatcher over both. call and submit wrap a name and arguments in an Invoke
 * whose respond callback carries the reply back: call waits for it through submit_and_wait, and
 * submit hands it to a promise.
 */
#include "support/app_fixture.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace zorv::testing {

AppFixture::AppFixture(Deployment d) {
  auto r = setup_app(SetupOptions{std::move(d), dir_.path(), &sink_});
  // A failed setup throws, so no fixture exists without a context.
  if (!r) throw std::runtime_error(r.error().text);
  ctx_ = std::move(*r);
  table_ = build_command_table();
  dispatcher_ = std::make_unique<Dispatcher>(*ctx_, table_);
}

AppFixture::~AppFixture() {
  // The dispatcher was built over *ctx_ and table_, so it is destroyed before the context.
  dispatcher_.reset();
  ctx_.reset();
}

std::optional<Reply> submit_and_wait(Dispatcher& dispatcher, Invoke invoke, std::chrono::milliseconds timeout) {
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Reply> reply;
  };
  // The slot is shared with the callback, so a reply that arrives after the timeout still writes
  // into live memory.
  auto slot = std::make_shared<Slot>();
  invoke.respond = [slot](Reply r) {
    std::lock_guard l(slot->m);
    slot->reply = std::move(r);
    slot->cv.notify_all();
  };
  dispatcher.submit(std::move(invoke));
  std::unique_lock l(slot->m);
  slot->cv.wait_for(l, timeout, [&] { return slot->reply.has_value(); });
  // A reply written as text carries its value too, read back as the page reads it; `text` keeps the bytes.
  if (slot->reply && slot->reply->is_text()) slot->reply->value = Json::parse(slot->reply->text, nullptr, false);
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

std::future<Reply> AppFixture::submit(const std::string& name, Json args) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto reply = promise->get_future();
  Invoke inv;
  inv.name = name;
  inv.payload = std::move(args);
  inv.respond = [promise](Reply r) { promise->set_value(std::move(r)); };
  dispatcher_->submit(std::move(inv));
  return reply;
}

}  // namespace zorv::testing
